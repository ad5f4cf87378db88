# The outcomes that are not an ordinary estimate, where glm.nb warns or stops.

test_that("under-dispersed counts give Inf: no overdispersion", {
  y <- c(3, 4, 3, 5, 5, 6, 4, 5, 4)
  g <- rep(c("a", "b", "c"), each = 3)
  fit <- theta_ml(y, g)
  expect_identical(fit$theta, Inf)
  expect_identical(fit$outcome, "no overdispersion")
  expect_true(is.nan(fit$se))
  expect_match(format(fit)[1], "no overdispersion")
  skip_if_not_installed("MASS")
  warnings <- capture_warnings(MASS::glm.nb(y ~ g))
  expect_match(warnings, "iteration limit reached", all = FALSE)
})

test_that("equal counts (variance 0) give Inf where glm.nb fails", {
  y <- rep(2, 6)
  g <- rep(1:3, each = 2)
  expect_identical(theta_ml(y, g)$theta, Inf)
  skip_if_not_installed("MASS")
  expect_error(suppressWarnings(MASS::glm.nb(y ~ factor(g))))
})

test_that("all-zero counts give Inf, and an empty factor level is an empty group", {
  expect_identical(theta_ml(integer(9), rep(1:3, 3))$theta, Inf)
  g <- factor(c("a", "a", "b", "b", "b", "a"), levels = c("a", "b", "c"))
  fit <- theta_ml(c(0, 7, 1, 9, 0, 3), g)
  expect_identical(fit$sizes, c(3L, 3L, 0L))
  expect_identical(fit$means[3], 0)
  expect_identical(fit$outcome, "estimate")
})

test_that("print shows the estimate, its standard error and the groups", {
  out <- capture.output(print(theta_ml(breaks ~ tension, data = warpbreaks)))
  expect_identical(out[1], "theta = 9.15503 (SE 2.29802)")
  expect_match(out[2], "L (n = 18, mean 36.3889)", fixed = TRUE)
})

test_that("groups are ordered by bytes (strings) or value (numbers), in any locale", {
  y <- c(3, 1, 4, 1, 5, 9, 2, 6, 5)
  expect_identical(theta_ml(y, rep(c("b", "a", "C"), each = 3))$groups, c("C", "a", "b"))
  expect_identical(theta_ml(y, rep(c(10, 2, 3), each = 3))$groups, c("2", "3", "10"))
  # The order fixes which mean goes with which size, not the estimate's meaning.
  expect_identical(theta_ml(y, rep(c("b", "a", "C"), each = 3))$theta,
                   theta_ml(y, factor(rep(c("b", "a", "C"), each = 3),
                                      levels = c("C", "a", "b")))$theta)
})
