# Every kind of input that is not count data from three groups is an error
# naming what is wrong; none gives a number.

g9 <- rep(1:3, each = 3)
y9 <- c(1, 5, 0, 2, 3, 3, 9, 0, 4)
with_count <- function(i, v) { y <- y9; y[i] <- v; y }

bad_inputs <- list(
  list("NA count", with_count(4, NA), g9, "missing value .* position 4"),
  list("NaN count", with_count(2, NaN), g9, "missing value .* position 2"),
  list("negative count", with_count(3, -1), g9, "counts\\[3\\] is -1, negative"),
  list("negative integer", as.integer(with_count(5, -2)), g9,
       "counts\\[5\\] is -2, negative"),
  list("fractional count", with_count(6, 2.5), g9,
       "counts\\[6\\] is 2.5, not a whole number"),
  list("infinite count", with_count(1, Inf), g9, "counts\\[1\\] is Inf, larger"),
  list("count above 2^31 - 1", with_count(7, 2147483648), g9,
       "counts\\[7\\] is 2147483648, larger than 2147483647"),
  list("character counts", as.character(y9), g9, "numeric vector .* 'character'"),
  list("logical counts", y9 > 0, g9, "numeric vector .* 'logical'"),
  list("factor counts", factor(y9), g9, "numeric vector .* 'factor'"),
  list("list counts", as.list(y9), g9, "numeric vector .* 'list'"),
  list("NULL counts", NULL, g9, "numeric vector .* NULL"),
  list("no counts", numeric(0), integer(0), "empty"),
  list("group too short", y9, g9[-1], "'group' has length 8 but 'counts' has length 9"),
  list("group too long", y9, c(g9, 1), "length 10 but 'counts' has length 9"),
  list("NA group", y9, replace(g9, 8, NA), "'group' has a missing value at position 8"),
  list("two groups", y9, rep(1:2, length.out = 9), "2 distinct values; expected exactly 3"),
  list("four groups", y9, c(1, 2, 3, 4, 1, 2, 3, 4, 1), "4 distinct values"),
  list("one group", y9, rep("a", 9), "1 distinct values"),
  list("four-level factor", y9, factor(g9, levels = 1:4), "factor with 4 levels"),
  list("list group", y9, as.list(g9), "vector or factor of group labels"))

test_that("bad input is an error with a clear message, never a number", {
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
})

test_that("the formula interface checks its shape and its data", {
  d <- data.frame(y = y9, g = g9, h = rev(g9))
  expect_error(theta_ml(y ~ g + h, data = d), "counts ~ group")
  d$y[2] <- NA
  expect_error(theta_ml(y ~ g, data = d), "missing value .* position 2")
})

test_that("theta_score rejects a theta that is not finite and positive", {
  for (theta in list(0, -1, Inf, NaN, NA, "1", numeric(0)))
    expect_error(theta_score(theta, y9, g9), "'theta' must be finite positive",
                 label = format(theta))
})
