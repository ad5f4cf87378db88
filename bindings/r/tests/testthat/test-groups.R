# How labels become the three groups: the order they first appear in, a
# factor's levels, or the order argument; numbers by exact value.

y9 <- c(1, 5, 0, 2, 3, 3, 9, 0, 4)

test_that("numeric labels are grouped by exact value, named by their shortest decimals", {
  third <- 0.1 + 0.2  # 0.30000000000000004, not 0.3
  fit <- theta_ml(y9, rep(c(third, 0.3, 1e-20), each = 3))
  expect_identical(fit$groups, c("0.30000000000000004", "0.3", "1e-20"))
  expect_identical(fit$sizes, c(3L, 3L, 3L))
  expect_error(theta_ml(y9, c(0.3, 0.3, third, 1, 1, 1, 2, 2, 2)),
               "group, observation 7: expected exactly 3 groups ('0.3', '0.30000000000000004', '1'), found a fourth, '2'",
               fixed = TRUE)
  # -0 is 0; whole numbers read as integers do.
  expect_identical(theta_ml(y9, rep(c(-0, 1, 2), each = 3))$groups, c("0", "1", "2"))
  expect_identical(theta_ml(y9, rep(c(0, 1, 2), each = 3)), theta_ml(y9, rep(0:2, each = 3)))
  expect_error(theta_ml(y9, c(NaN, rep(1:2, 4))), "group, observation 1: expected a group label, found NA")
})

test_that("character labels group by their text, whatever their encoding or number", {
  g <- rep(c("caf\u00e9", "b", "c"), each = 3)
  latin1 <- g
  latin1[c(2, 3)] <- iconv(latin1[c(2, 3)], "UTF-8", "latin1")
  expect_identical(Encoding(latin1[1:3]), c("UTF-8", "latin1", "latin1"))
  expect_identical(theta_ml(y9, latin1), theta_ml(y9, g))
  expect_identical(theta_ml(y9, g)$groups, c("caf\u00e9", "b", "c"))
  expect_error(theta_ml(y9, replace(g, 5, NA)), "group, observation 5: expected a group label, found NA",
               fixed = TRUE)
  # Many distinct labels: the first beyond three is named.
  expect_error(theta_ml(1:12, letters[c(1:3, 1:9)]),
               "group, observation 7: expected exactly 3 groups ('a', 'b', 'c'), found a fourth, 'd'",
               fixed = TRUE)
  expect_error(theta_ml(1:12, c(letters[1:11], NA)), "group, observation 12: expected a group label, found NA",
               fixed = TRUE)
})

test_that("order fixes the groups and their order; the core checks it", {
  g <- rep(c("a", "b", "c"), each = 3)
  fit <- theta_ml(y9, g, order = c("c", "a", "b"))
  expect_identical(fit$groups, c("c", "a", "b"))
  expect_identical(fit$means, c(13, 6, 8) / 3)
  expect_identical(theta_ml(y9, factor(g, levels = c("c", "a", "b"))), fit)
  # A group of the order may be empty; a label outside it is an error.
  empty <- theta_ml(y9[1:6], g[1:6], order = c("a", "b", "z"))
  expect_identical(empty$sizes, c(3L, 3L, 0L))
  expect_error(theta_ml(y9, g, order = c("a", "b", "z")),
               "group, observation 7: expected one of the groups 'a', 'b', 'z', found 'c'",
               fixed = TRUE)
  expect_error(theta_ml(y9, g, order = c("a", NA, "b")),
               "order, label 2: expected a group label, found NA", fixed = TRUE)
  expect_error(theta_ml(y9, g, order = list("a", "b", "c")), "order: expected a vector")
})

test_that("a factor's unused levels are named, with droplevels() as the way out", {
  g <- factor(rep(c("a", "b", "c"), each = 3), levels = c("a", "x", "b", "c"))
  expect_error(theta_ml(y9, g),
               "group: expected 3 group labels, found 4 (the factor's levels); the level 'x' has no observations: droplevels() drops unused levels",
               fixed = TRUE)
  expect_identical(theta_ml(y9, droplevels(g)), theta_ml(y9, as.character(g)))
  # Three levels, one unused: an empty group, as the levels say.
  three <- factor(rep(c("a", "b"), c(4, 5)), levels = c("a", "b", "c"))
  expect_identical(theta_ml(y9, three)$sizes, c(4L, 5L, 0L))
  expect_error(theta_ml(y9, factor(rep(c("a", "b"), c(4, 5)))),
               "group: expected 3 group labels, found 2", fixed = TRUE)
})

test_that("the formula takes subset as lm() does, dropping the levels it empties", {
  a <- theta_ml(breaks ~ tension, data = warpbreaks, subset = wool == "A")
  expect_identical(a, theta_ml(breaks ~ tension, data = warpbreaks[warpbreaks$wool == "A", ]))
  expect_identical(a$sizes, c(9L, 9L, 9L))
  sprays <- theta_ml(count ~ spray, data = InsectSprays, subset = spray %in% c("A", "B", "F"))
  expect_identical(sprays$groups, c("A", "B", "F"))
  expect_identical(sprays, theta_ml(count ~ spray, droplevels(subset(InsectSprays,
                                                                     spray %in% c("A", "B", "F")))))
  # Without subset the levels stand as they are.
  expect_error(theta_ml(count ~ spray, data = InsectSprays), "found 6")
  expect_identical(theta_ml(breaks ~ tension, data = warpbreaks, subset = 1:54, method = "library"),
                   theta_ml(breaks ~ tension, data = warpbreaks, method = "library"))
})
