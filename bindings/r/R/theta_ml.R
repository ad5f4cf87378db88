# The R host of the Quorvane library: it checks the user's data, summarises
# it into three groups (sizes and means), calls the library through .C and
# reports the estimate with its standard error and outcome.

theta_ml <- function(counts, ...) UseMethod("theta_ml")

theta_ml.formula <- function(counts, data = NULL, ...) {
  mf <- model.frame(counts, data = data, na.action = "na.pass")
  if (ncol(mf) != 2L)
    stop("the formula must have the form counts ~ group, with one grouping ",
         "variable on the right", call. = FALSE)
  theta_ml.default(mf[[1L]], mf[[2L]], ...)
}

theta_ml.default <- function(counts, group, ...) {
  if (...length() > 0L) {
    extra <- names(list(...))
    if (is.null(extra)) extra <- character(...length())
    extra[extra == ""] <- "(unnamed)"
    stop("unused argument(s) to theta_ml: ", paste(extra, collapse = ", "),
         call. = FALSE)
  }
  y <- checked_counts(counts)
  g <- group_codes(group, length(y))
  s <- group_summary(y, g$codes)
  theta <- .C("newton_Shape", y, s$means[1L], s$means[2L], s$means[3L],
              s$sizes[1L], s$sizes[2L], s$sizes[3L], theta = double(1L),
              PACKAGE = "Quorvane")$theta
  fit <- list(theta = theta, se = standard_error(theta, y, s$means, s$sizes),
              outcome = outcome_of(theta), groups = g$labels,
              sizes = s$sizes, means = s$means)
  class(fit) <- "quorvane_theta"
  fit
}

theta_score <- function(theta, counts, group) {
  if (!is.numeric(theta) || length(theta) == 0L || anyNA(theta) ||
      !all(is.finite(theta) & theta > 0))
    stop("'theta' must be finite positive numbers", call. = FALSE)
  y <- checked_counts(counts)
  g <- group_codes(group, length(y))
  s <- group_summary(y, g$codes)
  score_at(as.double(theta), y, s$means, s$sizes)
}

# ------------------------------------------------------------------ checks

# The counts as the integer vector the library reads, or an error that says
# which entry is wrong and what was expected: non-negative whole numbers no
# larger than the largest 32-bit integer, no NA, at most 2147483647 of them.
checked_counts <- function(counts) {
  if (!is.numeric(counts))
    stop("'counts' must be a numeric vector of non-negative whole numbers, ",
         "not ", describe_type(counts), call. = FALSE)
  n <- length(counts)
  if (n == 0L)
    stop("'counts' is empty; expected the counts of three groups", call. = FALSE)
  if (n > .Machine$integer.max)
    stop("'counts' has ", format(n, big.mark = ","), " entries; at most ",
         "2147483647 observations are supported", call. = FALSE)
  if (anyNA(counts))
    stop("'counts' has a missing value (NA or NaN) at position ",
         which(is.na(counts))[1L], call. = FALSE)
  if (is.integer(counts)) {
    if (min(counts) < 0L) bad_count(counts, which(counts < 0L)[1L])
    return(as.vector(counts))
  }
  if (min(counts) < 0 || max(counts) > 2147483647 ||
      any(counts != trunc(counts)))
    bad_count(counts, which(!(counts >= 0 & counts <= 2147483647 &
                               counts == trunc(counts)))[1L])
  as.integer(counts)
}

bad_count <- function(counts, i) {
  v <- counts[[i]]
  why <- if (v < 0) "negative"
         else if (v > 2147483647) "larger than 2147483647, the largest count"
         else "not a whole number"
  stop(sprintf("'counts' must be non-negative whole numbers: counts[%d] is %s, %s",
               i, format(v, digits = 15), why), call. = FALSE)
}

# Integer codes 1..3 for the groups and their labels. A factor's groups are
# its levels, in level order (so a level with no counts is an empty group);
# otherwise the groups are the distinct values, sorted.
group_codes <- function(group, n) {
  if (!is.atomic(group) || is.null(group))
    stop("'group' must be a vector or factor of group labels, not ",
         describe_type(group), call. = FALSE)
  if (length(group) != n)
    stop(sprintf(paste("'group' has length %d but 'counts' has length %d;",
                       "expected one group label per count"),
                 length(group), n), call. = FALSE)
  if (anyNA(group))
    stop("'group' has a missing value at position ", which(is.na(group))[1L],
         call. = FALSE)
  if (is.factor(group)) {
    labels <- attr(group, "levels")
    if (length(labels) != 3L)
      stop(sprintf(paste("'group' is a factor with %d levels; expected exactly",
                         "3 (droplevels() removes unused levels)"),
                   length(labels)), call. = FALSE)
    codes <- as.integer(group)
  } else {
    labels <- unique(as.vector(group))
    if (length(labels) != 3L)
      stop(sprintf("'group' has %d distinct values; expected exactly 3 groups",
                   length(labels)), call. = FALSE)
    # The labels in byte order (strings) or numeric order, whatever the
    # locale, so the group order (which fixes the order of the score's terms,
    # and hence its last bit) is the same on every machine.
    labels <- labels[order3(labels)]
    codes <- match(group, labels)
  }
  list(codes = codes, labels = as.character(labels))
}

# The order of three distinct labels: strings by their UTF-8 bytes (in C),
# numbers by value (three comparisons), anything else by a radix sort.
order3 <- function(x) {
  if (is.character(x)) return(.Call("byte_order3", x, PACKAGE = "Quorvane"))
  if (!is.numeric(x)) return(order(x, method = "radix"))
  o <- 1:3
  if (x[2L] < x[1L]) o[1:2] <- o[2:1]
  if (x[o[3L]] < x[o[2L]]) o[2:3] <- o[3:2]
  if (x[o[2L]] < x[o[1L]]) o[1:2] <- o[2:1]
  o
}

describe_type <- function(x) {
  cls <- class(x)
  if (is.null(x)) "NULL" else paste0("an object of class '", cls[1L], "'")
}

# ---------------------------------------------------------------- summary

# Group sizes and means. The sums are of doubles, exact for any data the
# checks admit below 2^53, and each mean is one division, sum / n, as the
# command-line host computes it. An empty group has size 0 and mean 0.
group_summary <- function(y, codes) {
  sizes <- tabulate(codes, 3L)
  sums <- c(sum(as.double(y[codes == 1L])), sum(as.double(y[codes == 2L])),
            sum(as.double(y[codes == 3L])))
  means <- sums / sizes
  means[sizes == 0L] <- 0
  list(sizes = sizes, means = means)
}

score_at <- function(theta, y, means, sizes) {
  .C("score_at", score = double(length(theta)), y, theta, length(theta),
     means, sizes, length(y), PACKAGE = "Quorvane")$score
}

# The standard error of theta from the observed information -S'(theta),
# S' taken as the central difference of the score over theta -/+ h with
# h = 1e-4 * theta. The truncation error of the difference is relative
# (h/theta)^2 = 1e-8; the rounding error of S, a sum of terms of size about
# sum(y)/theta, divided by 2h stays far below that for any theta the
# estimator returns. The divisor is the difference of the two points as
# doubles, not 2h, so the spacing rounding adds no error. NaN where there is
# no finite positive estimate or the slope is not negative.
standard_error <- function(theta, y, means, sizes) {
  if (!is.finite(theta) || theta <= 0) return(NaN)
  at <- c(theta - 1e-4 * theta, theta + 1e-4 * theta)
  s <- score_at(at, y, means, sizes)
  slope <- (s[2L] - s[1L]) / (at[2L] - at[1L])
  if (is.finite(slope) && slope < 0) 1 / sqrt(-slope) else NaN
}

outcome_of <- function(theta) {
  if (is.na(theta)) "no estimate"
  else if (theta == Inf) "no overdispersion"
  else if (theta == 0) "boundary"
  else if (theta > 0 && is.finite(theta)) "estimate"
  else "no estimate"
}

# ----------------------------------------------------------------- output

format.quorvane_theta <- function(x, digits = 6L, ...) {
  groups <- paste(sprintf("%s (n = %d, mean %s)", x$groups, x$sizes,
                          format(x$means, digits = digits)), collapse = ", ")
  head <- switch(x$outcome,
    "estimate" = sprintf("theta = %s (SE %s)", format(x$theta, digits = digits),
                         format(x$se, digits = digits)),
    "no overdispersion" = paste("theta = Inf: no overdispersion (the likelihood",
                                "still rises at theta = 488281.25)"),
    "boundary" = "theta = 0: boundary (the likelihood rises towards theta = 0)",
    sprintf("theta = %s: no estimate (Newton's method left the domain)",
            format(x$theta)))
  c(head, paste("groups:", groups))
}

print.quorvane_theta <- function(x, ...) {
  cat(format(x, ...), sep = "\n")
  invisible(x)
}
