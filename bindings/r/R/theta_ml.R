# The R front end of the Quorvane host core: it checks the types of the R
# objects it is given and converts them; the core checks the counts and the
# groups, codes and summarises the groups, and gives theta, its standard
# error and the outcome, the same bits as the command line and Python.

theta_ml <- function(counts, ...) UseMethod("theta_ml")

theta_ml.formula <- function(counts, data = NULL, ...) {
  mf <- model.frame(counts, data = data, na.action = "na.pass")
  if (ncol(mf) != 2L)
    stop("the formula must have the form counts ~ group, with one grouping ",
         "variable on the right", call. = FALSE)
  theta_ml.default(mf[[1L]], mf[[2L]], ...)
}

# Group labels go to the glue as they are: a factor (whose levels fix the
# groups and their order), or a character, logical or numeric vector taken
# as its text, whose groups come in the order they first appear.
theta_ml.default <- function(counts, group, method = c("mle", "library"), ...) {
  if (...length()) unused_arguments(...)
  if (!is.numeric(counts))
    stop("counts: expected a numeric vector of counts, found ", describe_type(counts),
         call. = FALSE)
  not_available(.Call(C_fit_counts, counts, group, method_text(method)))
}

theta_ml.matrix <- function(counts, group, threads = getOption("Quorvane.threads", 0L),
                            method = c("mle", "library"), ...) {
  if (...length()) unused_arguments(...)
  if (!is.numeric(counts))
    stop("counts: expected a numeric matrix of counts, found a ", typeof(counts),
         " matrix", call. = FALSE)
  names <- dimnames(counts)
  method <- method_text(method)
  rows_frame(.Call(C_fit_dense, counts, group, method, checked_threads(threads),
                   utf8(names[[1L]]), utf8(names[[2L]])),
             names[[1L]], method)
}

# A sparse matrix of the Matrix package, in its compressed-column form: the
# core gathers each row from the stored entries, so the matrix is never
# made dense.
theta_ml.dgCMatrix <- function(counts, group, threads = getOption("Quorvane.threads", 0L),
                               method = c("mle", "library"), ...) {
  if (...length()) unused_arguments(...)
  names <- counts@Dimnames
  method <- method_text(method)
  rows_frame(.Call(C_fit_sparse, counts@p, counts@i, counts@x, counts@Dim, group, method,
                   checked_threads(threads), utf8(names[[1L]]), utf8(names[[2L]])),
             names[[1L]], method)
}

# Any other matrix of the Matrix package goes through a dgCMatrix (general,
# double, compressed by column), which a sparse one becomes without ever
# being dense.
theta_ml.Matrix <- function(counts, group, threads = getOption("Quorvane.threads", 0L),
                            method = c("mle", "library"), ...) {
  if (...length()) unused_arguments(...)
  m <- methods::as(methods::as(methods::as(counts, "CsparseMatrix"), "generalMatrix"),
                   "dMatrix")
  theta_ml.dgCMatrix(m, group, threads = threads, method = method)
}

theta_score <- function(theta, counts, group) {
  if (!is.numeric(theta) || length(theta) == 0L || anyNA(theta) ||
      !all(is.finite(theta) & theta > 0))
    stop("theta: expected finite positive numbers", call. = FALSE)
  if (!is.numeric(counts))
    stop("counts: expected a numeric vector of counts, found ", describe_type(counts),
         call. = FALSE)
  .Call(C_score, as.double(theta), counts, group)
}

# ---------------------------------------------------------------- conversion

# Row and column names, for messages only.
utf8 <- function(names) if (is.null(names)) NULL else enc2utf8(names)

# The method as text for the core, which names it or rejects it with the
# message of every front end. The default c("mle", "library") is "mle".
method_text <- function(method) {
  if (identical(method, c("mle", "library"))) return("mle")
  if (is.character(method) && length(method) == 1L && !is.na(method)) return(method)
  paste(format(method), collapse = " ")
}

# What the core gives as NaN where the data say nothing about dispersion
# (no-information by the maximum-likelihood fit) is not available: NA.
not_available <- function(fit) {
  if (identical(fit$method, "mle") && identical(fit$outcome, "no-information"))
    fit$theta <- fit$dispersion <- fit$se <- NA_real_
  fit
}

checked_threads <- function(threads) {
  if (!is.numeric(threads) || length(threads) != 1L || is.na(threads) || threads < 0 ||
      threads != trunc(threads) || threads > 4096)
    stop("threads: expected a whole number from 0 (one per core) to 4096, found ",
         paste(format(threads), collapse = " "), call. = FALSE)
  threads <- as.integer(threads)
  limit <- thread_limit()
  if (is.na(limit)) threads else if (threads == 0L) limit else min(threads, limit)
}

# The most threads the environment allows: 2 where R CMD check limits the
# cores (_R_CHECK_LIMIT_CORES_, as CRAN sets it), and OMP_THREAD_LIMIT where
# it is set; NA where nothing limits them.
thread_limit <- function() {
  limits <- integer()
  check <- Sys.getenv("_R_CHECK_LIMIT_CORES_", "")
  if (nzchar(check) && !identical(toupper(check), "FALSE")) limits <- c(limits, 2L)
  omp <- suppressWarnings(as.integer(Sys.getenv("OMP_THREAD_LIMIT", "")))
  if (!is.na(omp) && omp >= 1L) limits <- c(limits, omp)
  if (length(limits)) min(limits) else NA_integer_
}

# The rows' estimates as a data frame, with the matrix's row names (made
# unique, as a data frame's must be) and the method as its attribute
# "method". Rows with no information (by the MLE) have NA estimates.
rows_frame <- function(columns, row_names, method) {
  names(columns) <- c("theta", "dispersion", "se", "outcome")
  if (identical(method, "mle")) {
    none <- columns$outcome == "no-information"
    for (k in c("theta", "dispersion", "se")) columns[[k]][none] <- NA_real_
  }
  attr(columns, "row.names") <- if (is.null(row_names)) .set_row_names(length(columns[[1L]]))
                                else make.unique(as.character(row_names))
  attr(columns, "method") <- method
  class(columns) <- "data.frame"
  columns
}

unused_arguments <- function(...) {
  extra <- names(list(...))
  if (is.null(extra)) extra <- character(...length())
  extra[extra == ""] <- "(unnamed)"
  stop("unused argument(s) to theta_ml: ", paste(extra, collapse = ", "), call. = FALSE)
}

describe_type <- function(x) {
  if (is.null(x)) "NULL"
  else if (is.data.frame(x)) "a data frame (a matrix of counts takes as.matrix())"
  else paste0("an object of class '", class(x)[1L], "'")
}
