# The cases every front end must give to the last bit, and the messages it
# must give for bad data, from the shared fixtures.

test_that("hex floats are read exactly", {
  expect_identical(as_double("0x1.4p+3"), 10)
  expect_identical(as_double("0x1.fffffffffffffp+1023"), .Machine$double.xmax)
  expect_identical(as_double("0x1.0000000000001p+0"), 1 + .Machine$double.eps)
  expect_identical(as_double("0x0.0000000000001p-1022"), 2^-1074)
})

cases <- read_fixture("front_end_cases.tsv")

# The fixture's columns of each method: theta ... p the library's, mle_theta
# ... mle_p the maximum-likelihood fit's. Where the MLE has no information its
# numbers are NA (the fixture's nan).
method_columns <- c(mle = "mle_", library = "")

expected_of <- function(case, method) {
  column <- function(name) case[[paste0(method_columns[[method]], name)]]
  names <- c("theta", "se", "lower", "upper", "lr", "p")
  values <- setNames(as_double(vapply(names, column, "")), names)
  if (method == "mle" && column("outcome") == "no-information") values[] <- NA_real_
  list(values = values, outcome = column("outcome"))
}

test_that("single estimates give the fixtures' groups, sizes, means, and by each method theta, SE, outcome, interval and test", {
  for (k in seq_len(nrow(cases))) for (method in names(method_columns)) {
    case <- cases[k, ]
    label <- paste(case$name, method)
    want <- expected_of(case, method)
    counts <- as.numeric(split_list(case$counts))
    fit <- theta_ml(counts, split_list(case$groups), method = method)
    expect_identical(fit$method, method, label = label)
    expect_identical(fit$groups, split_list(case$labels_in_order), label = label)
    expect_identical(fit$sizes, as.integer(split_list(case$sizes)), label = label)
    expect_bits(fit$means, as_double(split_list(case$means)), label = label)
    expect_bits(fit$theta, want$values[["theta"]], label = label)
    expect_bits(fit$se, want$values[["se"]], label = label)
    expect_identical(fit$outcome, want$outcome, label = label)
    ends <- confint(fit)
    expect_bits(unname(ends[1L, ]), unname(want$values[c("lower", "upper")]),
                label = paste(label, "(interval)"))
    expect_bits(c(fit$lr, fit$p_value), unname(want$values[c("lr", "p")]),
                label = paste(label, "(test)"))
    # Integer counts, a factor whose levels are the default order, and a
    # formula give the same fit.
    int_fit <- theta_ml(as.integer(counts), split_list(case$groups), method = method)
    expect_identical(int_fit, fit, label = paste(label, "(integer)"))
    f <- factor(split_list(case$groups), levels = split_list(case$labels_in_order))
    expect_identical(theta_ml(counts, f, method = method), fit, label = paste(label, "(factor)"))
    if (method == "mle")
      expect_identical(theta_ml(counts, split_list(case$groups)), fit,
                       label = paste(label, "(the default)"))
  }
})

# A row with an option gives its value to that option of every entry point
# that takes it, and the error is "<the argument's name>: " and the message.
option_calls <- list(
  theta = function(counts, groups, value)
    list(score = function() theta_score(as.numeric(value), counts, groups)),
  threads = function(counts, groups, value) {
    m <- matrix(counts, 1L)
    list(dense = function() theta_ml(m, groups, threads = as.numeric(value)),
         sparse = function() theta_ml(Matrix::Matrix(m, sparse = TRUE), groups,
                                      threads = as.numeric(value)))
  },
  level = function(counts, groups, value) {
    fit <- theta_ml(counts, groups)
    list(confint = function() confint(fit, level = as.numeric(value)),
         wald = function() confint(fit, level = as.numeric(value), method = "wald"),
         summary = function() summary(fit, level = as.numeric(value)),
         matrix = function() theta_ml(matrix(counts, 1L), groups, interval = TRUE,
                                      level = as.numeric(value)))
  },
  order = function(counts, groups, value) {
    order <- split_list(value)
    list(vector = function() theta_ml(counts, groups, order = order),
         score = function() theta_score(1, counts, groups, order = order),
         matrix = function() theta_ml(matrix(counts, 1L), groups, order = order))
  })

test_that("bad data and bad options give the core's message, from every entry point", {
  skip_if_not_installed("Matrix")
  bad <- read_fixture("bad_inputs.tsv")
  expect_true(all(bad$option %in% c("", names(option_calls))))
  for (k in seq_len(nrow(bad))) {
    case <- bad[k, ]
    counts <- suppressWarnings(as.numeric(split_list(case$counts)))
    groups <- split_list(case$groups)
    if (nzchar(case$option)) {
      calls <- option_calls[[case$option]](counts, groups, case$value)
      for (entry in names(calls))
        expect_error(calls[[entry]](), paste0(case$option, ": ", case$message), fixed = TRUE,
                     label = paste(entry, case$name))
      next
    }
    expect_error(theta_ml(counts, groups, method = case$method), case$message, fixed = TRUE,
                 label = case$name)
    if (case$method != "mle")
      expect_error(theta_ml(matrix(counts, 1L), groups, method = case$method), case$message,
                   fixed = TRUE, label = paste("matrix:", case$name))
    else
      expect_error(theta_score(1, counts, groups), case$message, fixed = TRUE,
                   label = paste("theta_score:", case$name))
  }
})

# counts_batch.tsv holds shortest round-trip decimals. R's reader of
# decimals is not correctly rounded (about one 17-digit decimal in 10,000
# comes out one ulp off); these 72 it reads exactly, as checked against
# Python's float(), so as.numeric() serves here.
test_that("every matrix layout gives the bits of quorvane batch on the example matrix, by each method", {
  counts <- read.delim(fixture_path("counts.tsv"), row.names = 1L,
                       check.names = FALSE)
  design <- read.delim(fixture_path("design.tsv"))
  batches <- list(mle = "counts_batch_mle.tsv", library = "counts_batch.tsv")
  m <- as.matrix(counts)
  group <- design$group[match(colnames(m), design$sample)]
  layouts <- list(integer = m, double = m + 0)
  if (requireNamespace("Matrix", quietly = TRUE))
    layouts$dgCMatrix <- Matrix::Matrix(m, sparse = TRUE)
  for (method in names(batches)) for (layout in names(layouts)) for (threads in 1:2) {
    expected <- read_fixture(batches[[method]])
    label <- sprintf("%s, %s, %d threads", method, layout, threads)
    got <- theta_ml(layouts[[layout]], group, threads = threads, method = method)
    expect_identical(attr(got, "method"), method, label = label)
    expect_identical(rownames(got), expected$id, label = label)
    for (column in c("theta", "dispersion", "se"))
      expect_bits(got[[column]], as_double(expected[[column]]), label = paste(label, column))
    expect_identical(got$outcome, expected$outcome, label = label)
  }
})
