# The fixtures every front end's tests read, and the example matrix: copied
# in by configure (so a source tarball carries them), or read from the
# repository when the tests run from its working tree.
fixture_path <- function(name) {
  repository <- file.path("..", "..", "..", "..")
  for (dir in c("fixtures", file.path(repository, "tests", "fixtures"),
                file.path(repository, "examples"))) {
    path <- file.path(dir, name)
    if (file.exists(path)) return(path)
  }
  stop("fixture ", name, " not found")
}

# A tab-separated fixture as a data frame of text, UTF-8 as written; empty
# fields at the end of a line kept (strsplit() would drop the last).
read_fixture <- function(name) {
  lines <- readLines(fixture_path(name), encoding = "UTF-8")
  fields <- lapply(strsplit(paste0(lines, "\t."), "\t", fixed = TRUE), function(f) f[-length(f)])
  stopifnot(length(unique(lengths(fields))) == 1L)
  table <- as.data.frame(do.call(rbind, fields[-1L]), stringsAsFactors = FALSE)
  names(table) <- fields[[1L]]
  table
}

split_list <- function(text) strsplit(text, ",", fixed = TRUE)[[1L]]

# C99 hex floats ("0x1.4p+3"), "inf" and "nan" as doubles: R reads hex
# floats exactly, digit by digit (checked in test-fixtures.R).
as_double <- function(text) {
  x <- suppressWarnings(as.numeric(text))
  x[text == "nan"] <- NaN
  x
}

# The same double, compared bit for bit (identical() takes NaN == NaN but
# tells 0 from -0 only through 1/x).
expect_bits <- function(object, expected, label) {
  expect_identical(sprintf("%a", object), sprintf("%a", expected), label = label)
}

# A matrix of negative-binomial counts, features in rows: three groups of
# `per_group` samples, group means log-uniform in [0.5, 200], theta
# log-uniform in [0.1, 100].
nb_matrix <- function(rows, per_group = 4L, seed = 1L) {
  set.seed(seed)
  means <- exp(matrix(runif(rows * 3L, log(0.5), log(200)), rows, 3L))
  theta <- exp(runif(rows, log(0.1), log(100)))
  mu <- means[, rep(1:3, each = per_group)]
  m <- matrix(rnbinom(length(mu), size = theta, mu = mu), rows)
  dimnames(m) <- list(sprintf("f%d", seq_len(rows)), sprintf("s%d", seq_len(ncol(m))))
  m
}

# At most two threads in the tests, as CRAN allows; the default comes from
# this option (see checked_threads).
options(Quorvane.threads = 2L)
