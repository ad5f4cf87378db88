# theta_ml against MASS::glm.nb, whose theta is the same maximum-likelihood
# estimate (for one grouping factor the fitted means are the group means),
# on data sets that ship with R. Measured at 9a8854e (R 4.2.2, MASS 7.3-58.2): the MLE
# within 1.5e-11 relative of glm.nb's theta on these five (the largest on
# housing by satisfaction, where glm.nb stops first), so checked to 1e-10;
# the library's newton_Shape, which stops at |S| < 1e-6, within 4.7e-7, so
# checked to 1e-6. SE.theta is taken at glm.nb's last iterate, so it is
# checked to 1e-5 only (4.4e-6 apart on housing by satisfaction).

insect_abf <- droplevels(subset(InsectSprays, spray %in% c("A", "B", "F")))
insect_cde <- droplevels(subset(InsectSprays, spray %in% c("C", "D", "E")))

test_that("theta and its standard error agree with MASS::glm.nb", {
  skip_if_not_installed("MASS")
  cases <- list(
    list("warpbreaks", breaks ~ tension, warpbreaks),
    list("InsectSprays A B F", count ~ spray, insect_abf),
    list("InsectSprays C D E", count ~ spray, insect_cde),
    list("housing by satisfaction", Freq ~ Sat, MASS::housing),
    list("housing by influence", Freq ~ Infl, MASS::housing))
  for (case in cases) for (method in c("mle", "library")) {
    label <- paste(case[[1]], method)
    ref <- MASS::glm.nb(case[[2]], data = case[[3]])
    fit <- theta_ml(case[[2]], data = case[[3]], method = method)
    expect_identical(fit$outcome, "estimate", label = label)
    expect_equal(fit$theta, ref$theta, tolerance = if (method == "mle") 1e-10 else 1e-6,
                 label = label)
    expect_equal(fit$se, ref$SE.theta, tolerance = 1e-5, label = label)
    expect_equal(sqrt(vcov(fit)[1, 1]), ref$SE.theta, tolerance = 1e-5, label = label)
    expect_identical(nobs(fit), nobs(ref), label = label)
  }
})

test_that("the formula and the vector interfaces agree, whatever the count type", {
  a <- theta_ml(breaks ~ tension, data = warpbreaks)
  b <- theta_ml(as.integer(warpbreaks$breaks), warpbreaks$tension)
  expect_identical(a, b)
  expect_identical(a$groups, c("L", "M", "H"))
  expect_identical(a$y, as.integer(warpbreaks$breaks))
  expect_identical(a$group, as.integer(warpbreaks$tension))
  # Integer counts with names, a dimension or a class, and a compact sequence,
  # give y as a plain integer vector of the counts; changing the counts
  # afterwards leaves the fit's y as it was.
  g <- rep(c("a", "b", "c"), each = 4L)
  plain <- theta_ml(0:11, g)
  for (counts in list(setNames(0:11, letters[1:12]), array(0:11, 12L),
                      structure(0:11, class = "counted")))
    expect_identical(theta_ml(counts, g), plain, label = paste(class(counts), collapse = " "))
  counts <- c(0L, 3L, 5L, 1L, 2L, 8L, 0L, 4L, 6L, 2L, 9L, 1L)
  fit <- theta_ml(counts, g)
  counts[1L] <- 50L
  expect_identical(fit$y[1L], 0L)
  expect_identical(fit, theta_ml(c(0, 3, 5, 1, 2, 8, 0, 4, 6, 2, 9, 1), g))
})

test_that("the score changes sign at the estimate", {
  fit <- theta_ml(breaks ~ tension, data = warpbreaks)
  s <- theta_score(fit$theta * c(0.5, 1, 2), warpbreaks$breaks, warpbreaks$tension)
  expect_gt(s[1], 0)
  expect_lt(abs(s[2]), 1e-6)
  expect_lt(s[3], 0)
})
