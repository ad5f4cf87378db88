# theta_ml on a count matrix: one row per feature, each the bits of a single
# estimate of that row, in every layout and at any number of threads.

m <- nb_matrix(600L)
group <- rep(c("ctrl", "low", "high"), each = 4L)

test_that("each row is the single estimate of its counts by either method, at any thread count", {
  for (method in c("mle", "library")) {
    one <- theta_ml(m, group, threads = 1L, method = method)
    expect_identical(names(one), c("theta", "dispersion", "se", "outcome"))
    expect_identical(attr(one, "method"), method)
    expect_identical(rownames(one), rownames(m))
    expect_identical(theta_ml(m, group, threads = 2L, method = method), one,
                     label = paste(method, "2 threads"))
    for (i in c(1L, 17L, 600L)) {
      single <- theta_ml(m[i, ], group, method = method)
      expect_bits(one$theta[i], single$theta, label = paste(method, "row", i))
      expect_bits(one$se[i], single$se, label = paste(method, "row", i))
      expect_identical(one$outcome[i], single$outcome, label = paste(method, "row", i))
    }
    expect_identical(theta_ml(m + 0, group, threads = 2L, method = method), one)
    expect_identical(theta_ml(m, factor(group, levels = c("ctrl", "low", "high")),
                              threads = 2L, method = method), one)
  }
})

test_that("the thread default is the option Quorvane.threads, within the environment's limit", {
  old <- options(Quorvane.threads = "four")
  on.exit(options(old))
  expect_error(theta_ml(m, group), "threads: expected a single number, found character",
               fixed = TRUE)
  options(Quorvane.threads = 1L)
  expect_identical(theta_ml(m, group, method = "library"),
                   theta_ml(m, group, threads = 2L, method = "library"))
  saved <- Sys.getenv(c("_R_CHECK_LIMIT_CORES_", "OMP_THREAD_LIMIT"), unset = NA)
  on.exit(for (k in names(saved))
    if (is.na(saved[[k]])) Sys.unsetenv(k) else do.call(Sys.setenv, as.list(saved[k])),
    add = TRUE)
  cases <- list(list(check = NA, omp = NA, limit = NA_integer_),
                list(check = "TRUE", omp = NA, limit = 2L),
                list(check = "false", omp = NA, limit = NA_integer_),
                list(check = NA, omp = "1", limit = 1L),
                list(check = "TRUE", omp = "3", limit = 2L),
                list(check = NA, omp = "none", limit = NA_integer_))
  for (case in cases) {
    for (k in c("_R_CHECK_LIMIT_CORES_", "OMP_THREAD_LIMIT")) Sys.unsetenv(k)
    if (!is.na(case$check)) Sys.setenv("_R_CHECK_LIMIT_CORES_" = case$check)
    if (!is.na(case$omp)) Sys.setenv(OMP_THREAD_LIMIT = case$omp)
    expect_identical(Quorvane:::thread_limit(), case$limit, label = paste(case$check, case$omp))
  }
  # Under a limit, a request above it (as 0, one per core) runs at the limit:
  # the same bits, as at any thread count.
  Sys.setenv(OMP_THREAD_LIMIT = "1")
  expect_identical(theta_ml(m, group, threads = 4000), theta_ml(m, group, threads = 1L))
})

test_that("a sparse matrix gives the dense matrix's bits", {
  skip_if_not_installed("Matrix")
  sparse <- m
  sparse[sparse < 3] <- 0L  # mostly zeros, and some rows entirely
  sparse[5, ] <- 0L
  dense <- theta_ml(sparse, group, threads = 2L)
  s <- Matrix::Matrix(sparse, sparse = TRUE)
  expect_s4_class(s, "dgCMatrix")
  expect_identical(theta_ml(s, group, threads = 2L), dense)
  expect_identical(dense$outcome[5], "no-information")
  expect_identical(c(dense$theta[5], dense$dispersion[5], dense$se[5]), rep(NA_real_, 3))
  # Other classes of the Matrix package go through a dgCMatrix.
  expect_identical(theta_ml(methods::as(s, "TsparseMatrix"), group, threads = 2L), dense)
})

test_that("row names are kept as given, repeated ones with the core's note as a warning", {
  small <- m[1:3, ]
  rownames(small) <- c("a", "b", "a")
  expect_warning(got <- theta_ml(small, group, threads = 1L),
                 "^1 feature name repeats, first 'a' \\(rows 1 and 3\\); every row is estimated and named as given$")
  expect_identical(rownames(got), c("a", "b", "a"))
  expect_identical(got$theta, theta_ml(unname(small), group, threads = 1L)$theta)
  expect_silent(theta_ml(m[1:3, ], group))
  expect_identical(attr(theta_ml(unname(small), group, threads = 1L), "row.names"), 1:3)
  expect_identical(nrow(theta_ml(m[0, , drop = FALSE], group)), 0L)
})

test_that("a bad count names its row and column, the first in row-major order", {
  bad <- m[1:4, ]
  bad[4, 2] <- -3L
  bad[3, 9] <- NA
  message <- "row 3 ('f3'), column 9 ('s9'): expected a whole number from 0 to 2147483647, found NA (missing)"
  expect_error(theta_ml(bad, group, threads = 2L), message, fixed = TRUE)
  expect_error(theta_ml(unname(bad), group), "row 3, column 9: expected", fixed = TRUE)
  fractional <- bad + 0
  fractional[3, 9] <- 0.5
  skip_if_not_installed("Matrix")
  expect_error(theta_ml(Matrix::Matrix(fractional, sparse = TRUE), group),
               "row 3 ('f3'), column 9 ('s9'): expected a whole number from 0 to 2147483647, found 0.5",
               fixed = TRUE)
})

test_that("the groups must fit the columns, and threads be a whole number", {
  expect_error(theta_ml(m, group[-1]),
               "the group vector has 11 labels but the matrix has 12 columns", fixed = TRUE)
  expect_error(theta_ml(m, rep(c("a", "b"), 6)), "expected exactly 3 groups, found 2", fixed = TRUE)
  expect_error(theta_ml(matrix(letters[1:12], 1), group), "a character matrix")
  for (threads in list(-1, 1.5, NA_real_, 4097, Inf))
    expect_error(theta_ml(m, group, threads = threads),
                 "threads: expected a whole number from 0 (one per core) to 4096, found ",
                 fixed = TRUE, label = format(threads))
  for (threads in list("2", 1:2, NA, NULL))
    expect_error(theta_ml(m, group, threads = threads), "threads: expected a single number",
                 label = format(threads))
})

test_that("a group vector named by sample is paired with the columns by name", {
  skip_if_not_installed("Matrix")
  sheet <- setNames(group, colnames(m))
  shuffled <- sheet[c(12:1)]
  want <- theta_ml(m[1:20, ], group, threads = 1L)
  expect_identical(theta_ml(m[1:20, ], shuffled, threads = 1L), want)
  expect_identical(theta_ml(Matrix::Matrix(m[1:20, ], sparse = TRUE), shuffled, threads = 1L), want)
  expect_identical(theta_ml(m[1:20, ], factor(shuffled), threads = 1L)$theta,
                   theta_ml(m[1:20, ], factor(group), threads = 1L)$theta)
  renamed <- shuffled
  names(renamed)[3] <- "x"
  expect_error(theta_ml(m, renamed), "paired with the columns by name.*column 10 \\('s10'\\) has none")
  twice <- sheet
  names(twice)[2] <- "s1"
  expect_error(theta_ml(m, twice), "column 2 \\('s2'\\) has none")
  expect_identical(theta_ml(unname(m[1:20, ]), shuffled, threads = 1L)$theta,
                   theta_ml(unname(m[1:20, ]), unname(shuffled), threads = 1L)$theta)
})

test_that("a logical matrix is refused alike, dense or sparse", {
  skip_if_not_installed("Matrix")
  logical <- m[1:3, ] > 5
  message <- "counts: expected a numeric matrix of counts, found a logical matrix"
  expect_error(theta_ml(logical, group), message, fixed = TRUE)
  expect_error(theta_ml(Matrix::Matrix(logical, sparse = TRUE), group), message, fixed = TRUE)
  expect_error(theta_ml(methods::as(Matrix::Matrix(logical, sparse = TRUE), "nMatrix"), group),
               message, fixed = TRUE)
})

test_that("interval = TRUE adds each row's profile interval and test, the bits of its single estimate", {
  skip_if_not_installed("Matrix")
  rows <- m[c(1:40, 600), ]
  rows[41, ] <- 0L  # no information
  for (method in c("mle", "library")) for (level in c(0.95, 0.8)) {
    got <- theta_ml(rows, group, threads = 2L, method = method, interval = TRUE, level = level)
    expect_identical(names(got), c("theta", "dispersion", "se", "outcome", "lower", "upper",
                                   "lr", "p"))
    expect_identical(got[1:4], theta_ml(rows, group, threads = 2L, method = method)[1:4])
    expect_identical(theta_ml(Matrix::Matrix(rows, sparse = TRUE), group, threads = 1L,
                              method = method, interval = TRUE, level = level), got)
    for (i in seq_len(nrow(rows))) {
      single <- theta_ml(rows[i, ], group, method = method)
      p <- summary(single, level = level)$profile
      expect_bits(unlist(got[i, c("lower", "upper", "lr", "p")]),
                  unname(p[c("lower", "upper", "lr", "p_value")]),
                  label = paste(method, level, "row", i))
    }
  }
  expect_error(theta_ml(rows, group, interval = NA), "interval: expected TRUE or FALSE")
  expect_error(theta_ml(rows, group, interval = TRUE, level = "0.9"),
               "level: expected a number between 0 and 1")
})

test_that("a dgCMatrix whose slots disagree is refused, not read out of bounds", {
  skip_if_not_installed("Matrix")
  s <- Matrix::Matrix(m[1:3, ], sparse = TRUE)
  s@i[1] <- 99L
  expect_error(theta_ml(s, group), "not a valid dgCMatrix")
})
