# The outcomes that are not an ordinary estimate, where glm.nb warns or
# stops, and the groups a factor fixes.

test_that("under-dispersed counts give Inf: no overdispersion", {
  y <- c(3, 4, 3, 5, 5, 6, 4, 5, 4)
  g <- rep(c("a", "b", "c"), each = 3)
  fit <- theta_ml(y, g)
  expect_identical(fit$theta, Inf)
  expect_identical(fit$dispersion, 0)
  expect_identical(fit$outcome, "no-overdispersion")
  expect_true(is.nan(fit$se))
  expect_match(format(fit)[1], "no overdispersion")
  skip_if_not_installed("MASS")
  warnings <- capture_warnings(MASS::glm.nb(y ~ g))
  expect_match(warnings, "iteration limit reached", all = FALSE)
})

test_that("data that say nothing about dispersion give NA, the library's method Inf", {
  cases <- list(all_zero = list(y = integer(9), g = rep(1:3, 3)),
                one_per_group = list(y = c(3L, 5L, 7L), g = 1:3))
  for (name in names(cases)) {
    fit <- theta_ml(cases[[name]]$y, cases[[name]]$g)
    expect_identical(fit$outcome, "no-information", label = name)
    expect_identical(c(fit$theta, fit$dispersion, fit$se), rep(NA_real_, 3), label = name)
    expect_identical(unname(confint(fit)[1L, ]), c(NA_real_, NA_real_), label = name)
    expect_identical(unname(summary(fit)$profile[c("lr", "p_value")]), c(NA_real_, NA_real_),
                     label = name)
    expect_match(format(fit)[1], "theta = NA: no information", label = name)
    expect_error(plot(fit), "no profile to draw", label = name)
  }
  library_fit <- theta_ml(integer(9), rep(1:3, 3), method = "library")
  expect_identical(library_fit$theta, Inf)
  expect_identical(library_fit$outcome, "no-information")
})

test_that("a factor keeps its levels: order, and an empty level as an empty group", {
  g <- factor(c("a", "a", "b", "b", "b", "a"), levels = c("c", "b", "a"))
  fit <- theta_ml(c(0, 7, 1, 9, 0, 3), g)
  expect_identical(fit$groups, c("c", "b", "a"))
  expect_identical(fit$sizes, c(0L, 3L, 3L))
  expect_identical(fit$means[1], 0)
  expect_identical(fit$outcome, "estimate")
  expect_error(theta_ml(1:6, factor(rep(1:2, 3), levels = 1:4)),
               "group: expected 3 group labels, found 4", fixed = TRUE)
})

test_that("labels other than text are taken as their text, in order of appearance", {
  y <- c(3, 1, 4, 1, 5, 9, 2, 6, 5)
  expect_identical(theta_ml(y, rep(c(10, 2, 3), each = 3))$groups, c("10", "2", "3"))
  expect_identical(theta_ml(y, rep(c(10L, 2L, 3L), 3)),
                   theta_ml(y, rep(c("10", "2", "3"), 3)))
  # Text in another encoding is the same label as its UTF-8 form.
  utf8 <- rep(c("\u00e9t\u00e9", "hiver", "automne"), 3)
  latin1 <- iconv(utf8, "UTF-8", "latin1")
  expect_identical(Encoding(latin1[1]), "latin1")
  expect_identical(theta_ml(y, latin1)$theta, theta_ml(y, utf8)$theta)
  expect_identical(enc2utf8(theta_ml(y, latin1)$groups), utf8[1:3])
})

test_that("print shows the estimate, its standard error, the method and the groups", {
  out <- capture.output(print(theta_ml(breaks ~ tension, data = warpbreaks)))
  expect_identical(out[1], "theta = 9.15503 (SE 2.29802)")
  expect_identical(out[2], "method: maximum likelihood (mle)")
  expect_match(out[3], "L (n = 18, mean 36.3889)", fixed = TRUE)
  out <- capture.output(summary(theta_ml(breaks ~ tension, data = warpbreaks,
                                         method = "library")))
  expect_match(out, "Method: the library's newton_Shape", fixed = TRUE, all = FALSE)
})
