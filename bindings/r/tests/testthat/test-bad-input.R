# R objects of the wrong type are an error naming the argument and what was
# expected; none gives a number. (Bad counts and groups in objects of the
# right type are the core's, checked against the shared fixture.)

g9 <- rep(1:3, each = 3)
y9 <- c(1, 5, 0, 2, 3, 3, 9, 0, 4)

test_that("counts and groups of the wrong type are an error", {
  bad_inputs <- list(
    list("character counts", as.character(y9), g9, "counts: expected a numeric vector .* 'character'"),
    list("logical counts", y9 > 0, g9, "counts: expected a numeric vector .* 'logical'"),
    list("factor counts", factor(y9), g9, "counts: expected a numeric vector .* 'factor'"),
    list("list counts", as.list(y9), g9, "counts: expected a numeric vector .* 'list'"),
    list("NULL counts", NULL, g9, "counts: expected a numeric vector .* NULL"),
    list("data frame counts", data.frame(y9), g9, "a data frame .*as.matrix"),
    list("no counts", numeric(0), integer(0), "counts is empty"),
    list("NA group", y9, replace(g9, 8, NA), "group, observation 8: expected a group label, found NA"),
    list("NA factor level", y9, factor(replace(g9, 2, NA)), "group, observation 2: .* found NA"),
    list("list group", y9, as.list(g9), "group: expected a vector or factor .* 'list'"),
    list("NULL group", y9, NULL, "group: expected a vector or factor .* NULL"))
  for (case in bad_inputs) {
    expect_error(theta_ml(case[[2]], case[[3]]), case[[4]], label = case[[1]])
    expect_error(theta_score(1, case[[2]], case[[3]]), case[[4]],
                 label = paste("theta_score:", case[[1]]))
  }
})

test_that("an argument theta_ml does not take is an error, not ignored", {
  expect_error(theta_ml(y9, g9, levels = c(3, 2, 1)), "unused argument.*levels")
  expect_error(theta_ml(y ~ g, data.frame(y = y9, g = g9), weights = 1),
               "unused argument.*weights")
  expect_error(theta_ml(matrix(y9, 1), g9, levels = 1), "unused argument.*levels")
  expect_error(theta_ml(matrix(y9, 1), g9, level = 0.9), "level: .*interval = TRUE")
})

test_that("the formula interface checks its shape and its data", {
  d <- data.frame(y = y9, g = g9, h = rev(g9))
  expect_error(theta_ml(y ~ g + h, data = d), "counts ~ group")
  d$y[2] <- NA
  expect_error(theta_ml(y ~ g, data = d), "counts, observation 2: .* found NA \\(missing\\)")
})

test_that("theta_score takes numbers for theta and leaves their rule to the core", {
  for (theta in list(0, -1, Inf, NaN, NA_real_, c(1, 0)))
    expect_error(theta_score(theta, y9, g9), "theta: expected a finite number greater than 0, found ",
                 fixed = TRUE, label = format(theta))
  for (theta in list("1", NA, NULL, list(1)))
    expect_error(theta_score(theta, y9, g9), "theta: expected a numeric vector",
                 label = format(theta))
  expect_identical(theta_score(numeric(0), y9, g9), numeric(0))
})
