# The likelihood behind an estimate: logLik, the profile-likelihood interval,
# the test of overdispersion and the picture, against MASS and glm on public
# data sets with three groups, and against R's own dnbinom.

insect_abf <- droplevels(subset(InsectSprays, spray %in% c("A", "B", "F")))
insect_cde <- droplevels(subset(InsectSprays, spray %in% c("C", "D", "E")))
data_sets <- list(
  list("warpbreaks by tension", breaks ~ tension, warpbreaks),
  list("InsectSprays A B F", count ~ spray, insect_abf),
  list("InsectSprays C D E", count ~ spray, insect_cde))

# l(theta) at the group means, summed by R's dnbinom (lgamma-based: fine at
# the moderate theta of these data, not beyond).
dnbinom_log_likelihood <- function(fit, theta)
  sum(dnbinom(fit$y, size = theta, mu = fit$means[fit$group], log = TRUE))

test_that("the LR statistic and logLik agree with MASS::glm.nb against glm(poisson)", {
  skip_if_not_installed("MASS")
  for (case in data_sets) {
    fit <- theta_ml(case[[2]], data = case[[3]])
    nb <- MASS::glm.nb(case[[2]], data = case[[3]])
    pois <- glm(case[[2]], data = case[[3]], family = poisson)
    s <- summary(fit)$profile
    expect_equal(s[["lr"]], as.numeric(2 * (logLik(nb) - logLik(pois))), tolerance = 1e-6,
                 label = case[[1]])
    expect_equal(s[["p_value"]], 0.5 * pchisq(s[["lr"]], 1, lower.tail = FALSE),
                 tolerance = 1e-10, label = case[[1]])
    expect_equal(as.numeric(logLik(fit)), as.numeric(logLik(nb)), tolerance = 1e-8,
                 label = case[[1]])
    expect_identical(attr(logLik(fit), "df"), attr(logLik(nb), "df"))
    expect_equal(s[["poisson_log_likelihood"]], as.numeric(logLik(pois)), tolerance = 1e-10,
                 label = case[[1]])
  }
})

test_that("the fit holds l(theta_hat), l(Inf) and the test: the core's profile bits, which logLik, summary and anova show", {
  g <- rep(c("a", "b", "c"), each = 4L)
  data <- list(estimate = c(0, 0, 0, 40, 0, 1, 0, 0, 30, 0, 0, 0),
               "no overdispersion" = c(3, 4, 3, 5, 5, 6, 4, 5, 4, 6, 3, 4),
               "all zero" = numeric(12),
               "one per group" = c(1, 2, 3))
  held <- c("log_likelihood", "poisson_log_likelihood", "lr", "p_value")
  fits <- list(theta_ml(breaks ~ tension, data = warpbreaks),
               theta_ml(breaks ~ tension, data = warpbreaks, method = "library"))
  for (name in names(data)) for (method in c("mle", "library"))
    fits[[length(fits) + 1L]] <- theta_ml(data[[name]], g[seq(1L, 12L, 12L / length(data[[name]]))],
                                          method = method)
  for (fit in fits) {
    label <- paste(fit$method, fit$outcome)
    values <- vapply(fit[held], identity, 0)
    # The full profile summary, interval and all, computed apart from the fit.
    profile <- .Call(Quorvane:::C_profile, fit, 0.95)[held]
    if (fit$method == "mle" && fit$outcome == "no-information") {
      expect_identical(unname(values[-2L]), rep(NA_real_, 3L), label = label)
      profile[-2L] <- NA_real_
    }
    expect_bits(unname(values), unname(profile), label = label)
    expect_identical(as.numeric(logLik(fit)), fit$log_likelihood, label = label)
    expect_identical(attr(logLik(fit), "nobs"), length(fit$y))
    expect_identical(summary(fit)$profile[held], values, label = label)
    a <- anova(fit)
    expect_identical(a$logLik, unname(values[c("poisson_log_likelihood", "log_likelihood")]),
                     label = label)
    expect_identical(c(a$LR[2L], a[["Pr(>Chi)"]][2L]), unname(values[c("lr", "p_value")]),
                     label = label)
  }
  # The interval is never searched for: logLik works where confint is not asked.
  traced <- 0L
  suppressMessages(trace(Quorvane:::profile_of, function() traced <<- traced + 1L,
                         print = FALSE, where = asNamespace("Quorvane")))
  on.exit(suppressMessages(untrace(Quorvane:::profile_of, where = asNamespace("Quorvane"))))
  logLik(fits[[1]])
  anova(fits[[1]])
  expect_identical(traced, 0L)
  edited <- fits[[1]]
  edited$lr <- "99"
  expect_error(anova(edited), "not a fit made by theta_ml(): its log_likelihood, poisson_log_likelihood, lr or p_value is missing or of the wrong kind", fixed = TRUE)
})

test_that("the held numbers, made when first read, are the same bits in any order, after saveRDS and after the counts change", {
  held <- c("log_likelihood", "poisson_log_likelihood", "lr", "p_value")
  g <- rep(c("a", "b", "c"), each = 6L)
  y <- c(0L, 3L, 1L, 7L, 2L, 0L, 5L, 9L, 4L, 12L, 6L, 2L, 1L, 0L, 2L, 3L, 1L, 8L)
  for (method in c("mle", "library")) {
    reference <- vapply(theta_ml(y, g, method = method)[held], identity, 0)
    backwards <- theta_ml(y, g, method = method)
    for (name in rev(held)) force(backwards[[name]])
    expect_identical(vapply(backwards[held], identity, 0), reference, label = method)
    # Written before any number was read: the file holds the numbers.
    file <- tempfile(fileext = ".rds")
    saveRDS(theta_ml(y, g, method = method), file)
    expect_identical(vapply(readRDS(file)[held], identity, 0), reference, label = method)
    unlink(file)
    # The fit shares the caller's integer vector; changing it afterwards
    # changes the caller's copy only.
    shared <- y + 0L
    fit <- theta_ml(shared, g, method = method)
    shared[4L] <- 1000L
    expect_identical(vapply(fit[held], identity, 0), reference, label = method)
  }
  # An integer sequence, which R holds compactly until it is expanded.
  sequence <- theta_ml(0:17, g)
  expect_identical(sequence$lr, theta_ml(as.numeric(0:17), g)$lr)
})

test_that("the profile interval's ends are where the deviance meets the chi-square cut", {
  for (case in data_sets) for (level in c(0.95, 0.8)) {
    fit <- theta_ml(case[[2]], data = case[[3]])
    ci <- confint(fit, level = level)
    expect_identical(colnames(ci), if (level == 0.95) c("2.5 %", "97.5 %") else c("10 %", "90 %"))
    expect_true(ci[1] < fit$theta && fit$theta < ci[2], label = case[[1]])
    top <- dnbinom_log_likelihood(fit, fit$theta)
    for (end in ci) {
      # An infinite end: the deviance stays below the cut all the way (its
      # limit is the test's LR; InsectSprays C, D, E at both levels).
      deviance <- 2 * (top - dnbinom_log_likelihood(fit, if (end == Inf) 1e12 else end))
      if (end == Inf) expect_lt(deviance, qchisq(level, 1), label = paste(case[[1]], level))
      else expect_equal(deviance, qchisq(level, 1), tolerance = 1e-6,
                        label = paste(case[[1]], level))
    }
  }
  fit <- theta_ml(breaks ~ tension, data = warpbreaks)
  expect_false(identical(confint(fit), confint(fit, method = "wald")))
})

test_that("the interval is honest at the edges", {
  g <- rep(c("a", "b", "c"), each = 4L)
  # A finite estimate whose data cannot rule out Poisson: the upper end is Inf.
  open <- theta_ml(c(3, 2, 7, 5, 4, 7, 1, 8, 8, 3, 4, 0), g)
  expect_identical(open$outcome, "estimate")
  ci <- confint(open)
  expect_identical(ci[1, 2], Inf)
  expect_true(ci[1, 1] > 0 && ci[1, 1] < open$theta)
  expect_lt(summary(open)$profile[["lr"]], qchisq(0.95, 1))
  # No overdispersion: [lower, Inf), and the two likelihoods are equal.
  flat <- theta_ml(c(3, 4, 3, 5, 5, 6, 4, 5, 4), rep(c("a", "b", "c"), each = 3L))
  s <- summary(flat)$profile
  expect_identical(unname(s[c("upper", "lr", "p_value")]), c(Inf, 0, 1))
  expect_gt(s[["lower"]], 0)
  expect_match(capture.output(print(summary(flat))), "\\[[0-9.]+, Inf\\)", all = FALSE)
  # Every count 0: nothing bounds theta, and there is nothing to draw.
  none <- theta_ml(integer(9), rep(1:3, 3))
  expect_identical(unname(confint(none)[1, ]), c(NA_real_, NA_real_))
  expect_error(plot(none), "no profile to draw")
  for (level in list(0, 1, 1.5, NA, "0.9", c(0.9, 0.95), NULL))
    expect_error(confint(flat, level = level), "level: expected a number between 0 and 1",
                 label = format(level))
})

test_that("summary shows the interval and the test", {
  out <- capture.output(print(summary(theta_ml(breaks ~ tension, data = warpbreaks))))
  expect_match(out, "^95% profile-likelihood interval of theta: \\[5.581, 15.04\\]", all = FALSE)
  expect_match(out, "Test of overdispersion .*: LR = 99.07, p < ", all = FALSE)
})

test_that("plot draws the profile deviance and returns its points", {
  fit <- theta_ml(breaks ~ tension, data = warpbreaks)
  pdf(NULL)
  on.exit(dev.off())
  drawn <- plot(fit)
  ci <- confint(fit)
  expect_identical(drawn$interval, unname(ci[1, ]))
  expect_true(min(drawn$theta) < ci[1] && max(drawn$theta) > ci[2])
  expect_lt(min(drawn$deviance), 0.01)
  expect_equal(drawn$cut, qchisq(0.95, 1))
  expect_silent(plot(theta_ml(c(3, 4, 3, 5, 5, 6, 4, 5, 4), rep(1:3, each = 3L))))
})
