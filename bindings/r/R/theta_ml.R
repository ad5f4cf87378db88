# The R front end of the Quorvane host core: it checks the types of the R
# objects it is given and passes them on as they are; the core checks the
# counts, the groups and every option with its own rules and messages,
# codes and summarises the groups, and gives theta, its standard error and
# the outcome, the same bits as the command line and Python.

theta_ml <- function(counts, ...) UseMethod("theta_ml")

# subset works as in lm(): the rows of data it selects, and the levels of a
# factor that no selected row has are dropped (as model.frame's
# drop.unused.levels does), since they were only left empty by the subset.
# Without subset a factor's levels are the groups as they stand.
theta_ml.formula <- function(counts, data = NULL, subset, ...) {
  mf <- match.call(expand.dots = FALSE)
  mf <- mf[c(1L, match(c("counts", "data", "subset"), names(mf), 0L))]
  names(mf)[names(mf) == "counts"] <- "formula"
  mf$na.action <- "na.pass"
  mf$drop.unused.levels <- !missing(subset)
  mf[[1L]] <- quote(stats::model.frame)
  mf <- eval(mf, parent.frame())
  if (ncol(mf) != 2L)
    stop("the formula must have the form counts ~ group, with one grouping ",
         "variable on the right", call. = FALSE)
  theta_ml.default(mf[[1L]], mf[[2L]], ...)
}

# Group labels go to the glue as they are: a factor (whose levels fix the
# groups and their order), or a character, logical or numeric vector (a
# number by its exact value), whose groups come in the order they first
# appear unless `order` names them.
theta_ml.default <- function(counts, group, method = c("mle", "library"), order = NULL, ...) {
  if (...length()) unused_arguments(...)
  if (!is.numeric(counts))
    stop("counts: expected a numeric vector of counts, found ", describe_type(counts),
         call. = FALSE)
  .Call(C_fit_counts, counts, group, method, order)
}
# The default of method held in the formals as its value, the constant
# character vector c("mle", "library"), rather than as the call that makes
# it: args() and the usage show the same text, and reading it gives the
# same vector, but a fit left at the default no longer calls c() to make it,
# a cost that shows on small data, where the whole call takes microseconds.
formals(theta_ml.default)$method <- c("mle", "library")

theta_ml.matrix <- function(counts, group, threads = getOption("Quorvane.threads", 0L),
                            method = c("mle", "library"), order = NULL, interval = FALSE,
                            level = 0.95, ...) {
  if (...length()) unused_arguments(...)
  if (!is.numeric(counts))
    stop("counts: expected a numeric matrix of counts, found a ", typeof(counts),
         " matrix", call. = FALSE)
  names <- dimnames(counts)
  group <- paired_groups(group, names[[2L]])
  rows_frame(.Call(C_fit_dense, counts, group, order, method, threads, thread_limit(),
                   interval_level(interval, level, !missing(level)), utf8(names[[1L]]),
                   utf8(names[[2L]])),
             names[[1L]], method)
}

# A sparse matrix of the Matrix package, in its compressed-column form: the
# core gathers each row from the stored entries, so the matrix is never
# made dense.
theta_ml.dgCMatrix <- function(counts, group, threads = getOption("Quorvane.threads", 0L),
                               method = c("mle", "library"), order = NULL, interval = FALSE,
                               level = 0.95, ...) {
  if (...length()) unused_arguments(...)
  sparse_rows(counts, group, threads, method, order,
              interval_level(interval, level, !missing(level)))
}

# Any other numeric matrix of the Matrix package goes through a dgCMatrix
# (general, double, compressed by column), which a sparse one becomes
# without ever being dense. A logical or pattern one is refused, as a
# logical base matrix is: TRUE is not a count.
theta_ml.Matrix <- function(counts, group, threads = getOption("Quorvane.threads", 0L),
                            method = c("mle", "library"), order = NULL, interval = FALSE,
                            level = 0.95, ...) {
  if (...length()) unused_arguments(...)
  if (methods::is(counts, "lMatrix") || methods::is(counts, "nMatrix"))
    stop("counts: expected a numeric matrix of counts, found a logical matrix", call. = FALSE)
  at <- interval_level(interval, level, !missing(level))
  m <- methods::as(methods::as(methods::as(counts, "CsparseMatrix"), "generalMatrix"),
                   "dMatrix")
  sparse_rows(m, group, threads, method, order, at)
}

sparse_rows <- function(counts, group, threads, method, order, level) {
  names <- counts@Dimnames
  group <- paired_groups(group, names[[2L]])
  rows_frame(.Call(C_fit_sparse, counts@p, counts@i, counts@x, counts@Dim, group, order,
                   method, threads, thread_limit(), level, utf8(names[[1L]]),
                   utf8(names[[2L]])),
             names[[1L]], method)
}

theta_score <- function(theta, counts, group, order = NULL) {
  if (!is.numeric(theta))
    stop("theta: expected a numeric vector of values of theta, found ", describe_type(theta),
         call. = FALSE)
  if (!is.numeric(counts))
    stop("counts: expected a numeric vector of counts, found ", describe_type(counts),
         call. = FALSE)
  .Call(C_score, as.double(theta), counts, group, order)
}

# ---------------------------------------------------------------- conversion

# Row and column names, for messages only.
utf8 <- function(names) if (is.null(names)) NULL else enc2utf8(names)

# The most threads the environment allows: 2 where R CMD check limits the
# cores (_R_CHECK_LIMIT_CORES_, as CRAN sets it), and OMP_THREAD_LIMIT where
# it is set; NA where nothing limits them. A request above it (or 0, one per
# core) gets the limit.
thread_limit <- function() {
  limits <- integer()
  check <- Sys.getenv("_R_CHECK_LIMIT_CORES_", "")
  if (nzchar(check) && !identical(toupper(check), "FALSE")) limits <- c(limits, 2L)
  omp <- suppressWarnings(as.integer(Sys.getenv("OMP_THREAD_LIMIT", "")))
  if (!is.na(omp) && omp >= 1L) limits <- c(limits, omp)
  if (length(limits)) min(limits) else NA_integer_
}

# A matrix's group labels, one per column. A group vector named by sample
# (a sample sheet, in any order) is paired with the columns by name, as the
# command line pairs a design, never by position: its names must be the
# column names, each once. Unnamed labels, or a matrix without column
# names, pair by position.
paired_groups <- function(group, column_names) {
  labels <- names(group)
  if (is.null(labels) || is.null(column_names) || identical(labels, column_names)) return(group)
  at <- match(column_names, labels)
  missing <- which(is.na(at))
  if (length(missing) || anyDuplicated(labels) || length(labels) != length(column_names)) {
    why <- if (length(missing))
             sprintf("column %d (%s) has none", missing[1L],
                     encodeString(column_names[missing[1L]], quote = "'"))
           else if (anyDuplicated(labels))
             sprintf("%s is named twice", encodeString(labels[anyDuplicated(labels)], quote = "'"))
           else sprintf("%d labels for %d columns", length(labels), length(column_names))
    stop("group: a named group vector is paired with the columns by name, and its names are ",
         "not the matrix's column names: ", why, call. = FALSE)
  }
  group[at]
}

# The level of the matrix rows' profile interval, or NULL for none. A level
# given without the interval would be ignored, so it is an error.
interval_level <- function(interval, level, level_given) {
  if (!is.logical(interval) || length(interval) != 1L || is.na(interval))
    stop("interval: expected TRUE or FALSE, found ", paste(format(interval), collapse = " "),
         call. = FALSE)
  if (interval) return(checked_level(level))
  if (level_given)
    stop("level: the level of the rows' profile interval, which interval = TRUE asks for",
         call. = FALSE)
  NULL
}

# The rows' estimates as a data frame, with the matrix's row names as they
# are (the core's note, as a warning, where some repeat) and the method as
# its attribute "method".
rows_frame <- function(columns, row_names, method) {
  note <- attr(columns, "note")
  if (!is.null(note)) {
    attr(columns, "note") <- NULL
    warning(note, call. = FALSE)
  }
  attr(columns, "row.names") <- if (is.null(row_names)) .set_row_names(length(columns[[1L]]))
                                else as.character(row_names)
  attr(columns, "method") <- if (identical(method, "library")) "library" else "mle"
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
