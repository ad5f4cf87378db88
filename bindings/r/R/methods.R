# The stats generics on one estimate, the way they work on a MASS::glm.nb
# fit: theta is the one parameter reported (the three group means are
# estimated too, by the sample means, at every theta). The likelihood, the
# interval and the test come from the host core.

coef.quorvane_theta <- function(object, ...) c(theta = object$theta)

vcov.quorvane_theta <- function(object, ...)
  matrix(object$se^2, 1L, 1L, dimnames = list("theta", "theta"))

nobs.quorvane_theta <- function(object, ...) length(object$y)

# l(theta_hat), the full log density with the constants -ln y!, as
# logLik(MASS::glm.nb(y ~ group)) gives it: four parameters (three means
# and theta). The fit holds it, computed when first read (no interval is
# searched for), and summary() and anova() show that same number.
logLik.quorvane_theta <- function(object, ...)
  structure(likelihood_of(object)[["log_likelihood"]], df = 4L, nobs = length(object$y),
            class = "logLik")

# The likelihood a fit holds: l(theta_hat), l(Inf) and the test, each a
# single number (NA where the data say nothing about dispersion).
likelihood_of <- function(object) {
  names <- c("log_likelihood", "poisson_log_likelihood", "lr", "p_value")
  values <- object[names]
  if (!all(vapply(values, function(v) is.double(v) && length(v) == 1L, NA)))
    stop("not a fit made by theta_ml(): its log_likelihood, poisson_log_likelihood, lr or ",
         "p_value is missing or of the wrong kind", call. = FALSE)
  structure(unlist(values, use.names = FALSE), names = names)
}

# parm, as in stats: the parameters by name or number; theta is the only
# one, and any other is an error.
confint.quorvane_theta <- function(object, parm, level = 0.95, method = c("profile", "wald"),
                                   ...) {
  if (!missing(parm)) checked_parm(parm)
  method <- match.arg(method)
  ends <- if (method == "profile") profile_of(object, level)[c("lower", "upper")]
          else wald_interval(object, level)
  matrix(ends, 1L, 2L, dimnames = list("theta", interval_names(level)))
}

checked_parm <- function(parm) {
  known <- (is.character(parm) && identical(unique(parm), "theta")) ||
           (is.numeric(parm) && length(parm) > 0L && all(parm == 1))
  if (!known)
    stop("parm: expected \"theta\" or 1 (the only parameter), found ",
         if (is.null(parm)) "NULL"
         else if (is.character(parm)) paste(encodeString(parm, quote = "'"), collapse = ", ")
         else paste(format(parm), collapse = " "), call. = FALSE)
}

# The comparison with the Poisson model with the same group means, as
# anova() sets out nested fits: the likelihood-ratio test of
# overdispersion, its p against 1/2 chi2(0) + 1/2 chi2(1), since theta =
# Inf lies on the edge of the space.
anova.quorvane_theta <- function(object, ...) {
  if (...length())
    stop("anova: a quorvane_theta fit is compared with its own Poisson model only; ",
         "no other fits are taken", call. = FALSE)
  p <- likelihood_of(object)
  table <- data.frame(theta = c(Inf, object$theta), Df = c(3L, 4L),
                      logLik = unname(p[c("poisson_log_likelihood", "log_likelihood")]),
                      LR = c(NA, p[["lr"]]), "Pr(>Chi)" = c(NA, p[["p_value"]]),
                      row.names = c("Poisson", "negative binomial"), check.names = FALSE)
  structure(table, heading = c(
    "Likelihood-ratio test of overdispersion: Poisson (theta = Inf) against the negative binomial",
    paste0("(the same group means; method ", object$method,
           "; p against 1/2 chi2(0) + 1/2 chi2(1): theta = Inf is on the edge of the space)\n")),
    class = c("anova", "data.frame"))
}

# The core's interval at a level (it checks the level: a number strictly
# between 0 and 1), with the log-likelihoods and the test the fit holds:
# the core's profile gives the same bits for those, and taking them from
# the fit keeps summary(), anova() and logLik() on one number each.
# With the maximum-likelihood fit the profile comes from the counts'
# histogram, as the fit did; where the data say nothing about dispersion
# its numbers are not available (NA).
profile_of <- function(object, level) {
  held <- likelihood_of(object)
  p <- .Call(C_profile, object, checked_level(level))
  if (identical(object$method, "mle") && identical(object$outcome, "no-information"))
    p[c("lower", "upper")] <- NA_real_
  p[names(held)] <- held
  p
}

checked_level <- function(level) {
  if (!is.numeric(level) || length(level) != 1L)
    stop("level: expected a number between 0 and 1 (both excluded), found ",
         if (is.null(level)) "NULL" else paste(format(level), collapse = " "), call. = FALSE)
  as.double(level)
}

# The Wald interval on the log scale, log(theta) -/+ z * se / theta (the
# delta method: se(log theta) = se / theta), mapped back by exp(), so it
# stays positive and is skewed as the likelihood usually is. z is the
# square root of the core's chi-square cut at the level. NaN where the
# standard error is (theta not a finite positive estimate).
wald_interval <- function(object, level) {
  z <- sqrt(.Call(C_level, checked_level(level))[["cut"]])
  exp(log(object$theta) + c(-z, z) * object$se / object$theta)
}

# "2.5 %" and "97.5 %", as confint.default names the ends.
interval_names <- function(level) {
  a <- (1 - level) / 2
  paste(format(100 * c(a, 1 - a), trim = TRUE, scientific = FALSE, digits = 3), "%")
}

# ------------------------------------------------------------------ output

outcome_text <- function(x, digits) {
  switch(x$outcome,
    "estimate" = sprintf("theta = %s (SE %s)", format(x$theta, digits = digits),
                         format(x$se, digits = digits)),
    "no-overdispersion" = paste("theta = Inf: no overdispersion (the likelihood",
                                "still rises at theta = 488281.25)"),
    "boundary" = "theta = 0: boundary (the likelihood rises towards theta = 0)",
    "no-information" = paste(if (identical(x$method, "mle")) "theta = NA:" else "theta = Inf:",
                             "no information (every count is 0, or no group has two",
                             "observations: the data say nothing about dispersion)"),
    "theta = NaN: no estimate (Newton's method left the score's domain)")
}

# The interval in words, honest at its edges.
interval_text <- function(p, digits) {
  lower <- p[["lower"]]
  upper <- p[["upper"]]
  if (is.na(lower) || is.na(upper)) return("none: the likelihood does not bound theta here")
  f <- function(v) format(v, digits = digits)
  if (upper == Inf)
    sprintf("[%s, Inf): the profile never rises above the cut as theta grows, so the data do not rule out a Poisson model",
            f(lower))
  else if (lower == 0) sprintf("[0, %s]", f(upper))
  else sprintf("[%s, %s]", f(lower), f(upper))
}

# The method's name as the output shows it.
method_words <- function(method)
  if (identical(method, "library")) "the library's newton_Shape" else "maximum likelihood (mle)"

format.quorvane_theta <- function(x, digits = 6L, ...) {
  groups <- paste(sprintf("%s (n = %d, mean %s)", x$groups, x$sizes,
                          format(x$means, digits = digits)), collapse = ", ")
  c(outcome_text(x, digits), paste("method:", method_words(x$method)),
    paste("groups:", groups))
}

print.quorvane_theta <- function(x, ...) {
  cat(format(x, ...), sep = "\n")
  invisible(x)
}

summary.quorvane_theta <- function(object, level = 0.95, ...) {
  groups <- data.frame(n = object$sizes, mean = object$means, row.names = object$groups)
  estimate <- matrix(c(object$theta, object$dispersion, object$se, object$se / object$theta^2),
                     2L, 2L, dimnames = list(c("theta", "dispersion"),
                                             c("Estimate", "Std. Error")))
  structure(list(groups = groups, estimate = estimate, outcome = object$outcome,
                 method = object$method, profile = profile_of(object, level), fit = object),
            class = "summary.quorvane_theta")
}

print.summary.quorvane_theta <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
  p <- x$profile
  cat("Negative-binomial shape of three groups, maximum likelihood\n")
  cat("Method:", method_words(x$method), "\n\n")
  print(x$groups, digits = digits)
  cat("\n")
  printCoefmat(x$estimate, digits = digits, na.print = "NA")
  cat("\nOutcome:", outcome_text(x$fit, digits), "\n")
  cat(sprintf("%s%% profile-likelihood interval of theta: %s\n", format(100 * p[["level"]]),
              interval_text(p, digits)))
  cat(sprintf("Log-likelihood: %s (df = 4); Poisson, same group means: %s (df = 3)\n",
              format(p[["log_likelihood"]], digits = digits),
              format(p[["poisson_log_likelihood"]], digits = digits)))
  pv <- format.pval(p[["p_value"]], digits = digits)
  cat(sprintf("Test of overdispersion (H0: Poisson, theta = Inf): LR = %s, p %s\n",
              format(p[["lr"]], digits = digits),
              if (startsWith(pv, "<")) pv else paste("=", pv)))
  cat("  (p against 1/2 chi2(0) + 1/2 chi2(1): the null lies on the edge of the space)\n")
  invisible(x)
}

# The profile deviance 2[l(theta_hat) - l(theta)] against theta on a log
# axis, with the chi-square cut, theta_hat and the interval. An open end
# (upper = Inf, or lower = 0 at the boundary) is drawn as an arrow towards
# it, never as a bound.
plot.quorvane_theta <- function(x, level = 0.95, points = 201L, ...) {
  p <- profile_of(x, level)
  curve <- .Call(C_profile_curve, x, p[["lower"]], p[["upper"]], points)
  if (!length(curve$theta))
    stop("no profile to draw: the outcome is ", x$outcome,
         ", and the likelihood does not bound theta", call. = FALSE)
  cut <- p[["cut"]]
  shown <- is.finite(curve$deviance)
  graphics::plot(curve$theta[shown], curve$deviance[shown], type = "l", log = "x",
                 xlab = expression(theta),
                 ylab = expression(paste("profile deviance  2[", l(hat(theta)), " - ",
                                         l(theta), "]")),
                 main = "Profile likelihood of theta",
                 sub = paste(sprintf("%s (n = %d)", x$groups, x$sizes), collapse = ", "),
                 ylim = c(0, max(cut * 2, min(max(curve$deviance[shown]), cut * 4))), ...)
  graphics::abline(h = cut, lty = 2, col = "grey40")
  usr <- 10^graphics::par("usr")[1:2]
  # The legend sits at the top, between the arms of the curve; theta_hat's
  # line stops below it, so that no line crosses its text.
  legend_args <- list("top", inset = 0.02, cex = 0.8, bg = "white", box.col = NA,
                      legend = sprintf("%s%% interval: %s", format(100 * level),
                                       sub(":.*", "", interval_text(p, 4L))))
  box <- do.call(graphics::legend, c(legend_args, plot = FALSE))$rect
  if (is.finite(x$theta) && x$theta > 0)
    graphics::segments(x$theta, graphics::par("usr")[3L], x$theta, box$top - box$h, lty = 3)
  ends <- c(p[["lower"]], p[["upper"]])
  finite <- ends > 0 & is.finite(ends)
  if (any(finite)) {
    graphics::points(ends[finite], rep(cut, sum(finite)), pch = 19)
    graphics::segments(ends[finite], 0, ends[finite], cut, lty = 3)
  }
  # Where the upper end is open the deviance levels off, as theta -> Inf,
  # at the test's LR, below the cut: drawn, since it is why.
  if (ends[2L] == Inf && is.finite(p[["lr"]]) && p[["lr"]] > 0) {
    graphics::abline(h = p[["lr"]], lty = 3, col = "grey40")
    graphics::text(usr[2L], p[["lr"]], adj = c(1.02, -0.5), cex = 0.8, col = "grey30",
                   labels = sprintf("LR = %s, the limit as theta -> Inf",
                                    format(p[["lr"]], digits = 4L)))
  }
  if (ends[2L] == Inf)
    graphics::arrows(max(curve$theta[1L], ends[1L]), cut, usr[2L], cut, length = 0.1, lwd = 2)
  if (ends[1L] == 0)
    graphics::arrows(min(curve$theta[length(curve$theta)], ends[2L]), cut, usr[1L], cut,
                     length = 0.1, lwd = 2)
  do.call(graphics::legend, legend_args)
  invisible(list(theta = curve$theta, deviance = curve$deviance, cut = cut,
                 interval = ends))
}
