# The stats generics on one estimate.

fit <- theta_ml(breaks ~ tension, data = warpbreaks)

test_that("coef, vcov and nobs give theta, se^2 and the number of counts", {
  expect_identical(coef(fit), c(theta = fit$theta))
  expect_identical(vcov(fit), matrix(fit$se^2, 1, 1, dimnames = list("theta", "theta")))
  expect_identical(nobs(fit), 54L)
})

test_that("confint takes parm as stats does: theta, by name or number, and nothing else", {
  expect_identical(confint(fit, "theta"), confint(fit))
  expect_identical(confint(fit, 1L, method = "wald"), confint(fit, method = "wald"))
  for (parm in list("nonsense", 2, c("theta", "mu"), character(0), NULL))
    expect_error(confint(fit, parm), "parm: expected \"theta\" or 1 (the only parameter), found",
                 fixed = TRUE, label = format(parm))
})

test_that("anova compares the fit with the Poisson model of the same means", {
  a <- anova(fit)
  expect_s3_class(a, "anova")
  p <- summary(fit)$profile
  expect_identical(rownames(a), c("Poisson", "negative binomial"))
  expect_identical(a$theta, c(Inf, fit$theta))
  expect_identical(a$Df, c(3L, 4L))
  expect_identical(a$logLik, unname(p[c("poisson_log_likelihood", "log_likelihood")]))
  expect_identical(a$LR, c(NA, p[["lr"]]))
  expect_identical(a[["Pr(>Chi)"]], c(NA, p[["p_value"]]))
  expect_match(capture.output(print(a)), "Likelihood-ratio test of overdispersion", all = FALSE)
  expect_error(anova(fit, fit), "compared with its own Poisson model only")
})

test_that("the Wald interval is symmetric on the log scale and positive", {
  ci <- confint(fit, method = "wald")
  expect_identical(dimnames(ci), list("theta", c("2.5 %", "97.5 %")))
  z <- qnorm(0.975)
  expect_equal(unname(log(ci[1, ])), log(fit$theta) + c(-z, z) * fit$se / fit$theta)
  small <- theta_ml(c(0, 0, 0, 40, 0, 1, 0, 0, 30, 0, 0, 0), rep(c("a", "b", "c"), each = 4))
  expect_gt(2 * small$se, small$theta)  # theta - 1.96 se < 0 ...
  expect_gt(confint(small, method = "wald")[1, 1], 0)  # ... but not on the log scale
  ci90 <- confint(fit, level = 0.9, method = "wald")
  expect_identical(colnames(ci90), c("5 %", "95 %"))
  expect_true(ci90[1, 1] > ci[1, 1] && ci90[1, 2] < ci[1, 2])
  for (level in list(0, 1, 1.5, NA, "0.9", c(0.9, 0.95)))
    expect_error(confint(fit, level = level), "level: expected a number between 0 and 1",
                 label = format(level))
})

test_that("summary shows the groups, theta with its SE and the outcome", {
  s <- summary(fit)
  expect_identical(s$estimate["theta", ], c(Estimate = fit$theta, "Std. Error" = fit$se))
  expect_equal(s$estimate["dispersion", "Std. Error"], fit$se / fit$theta^2)
  out <- capture.output(print(s))
  expect_match(out, "^L +18 +36.39", all = FALSE)
  expect_match(out, "^theta +9[.]155.* 2[.]298", all = FALSE)
})
