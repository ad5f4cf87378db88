# `quorvane batch --threads 1` by maximum likelihood and by the library's
# method, and theta_ml() at one thread from R by both, beside glmGamPoi on
# the same matrices:
#   batch  the 20,000 x 12 benchmark matrix of bench/batch/generate_matrix.py
#          (row means 0.5 to 1,000);
#   large  2,000 x 12 rows of large counts (generate_matrix.py --mean-min 1000
#          --mean-max 1000000).
#
#   Rscript bench/matrix_methods.R QUORVANE [REPS]
#
# QUORVANE is the command-line program of a Release build (its library beside
# it); the installed Quorvane package is used (R_LIBS). The matrices are
# written once to build/matrix-methods/ by Debian's /usr/bin/python3 (numpy).
#
# What each time includes: the batch is the whole program (start-up,
# reading, the fits with their standard errors, writing the TSV), wall time;
# theta_ml is the call on an integer matrix already in R; glmGamPoi is
# overdispersion_mle(m, means, do_cox_reid_adjustment = FALSE) on a double
# matrix already in R with every row's group means given (the same model, a
# common theta per row; the means computed outside the timing).
#
# REPS (default 5) interleaved repetitions: each repetition runs every tool
# on every matrix, in a random order; the medians stand. The library's
# method on the large matrix takes minutes a run and is timed once.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1L) stop("usage: Rscript bench/matrix_methods.R QUORVANE [REPS]")
quorvane <- normalizePath(args[[1L]], mustWork = TRUE)
reps <- if (length(args) >= 2L) as.integer(args[[2L]]) else 5L
suppressPackageStartupMessages(library(Quorvane))
have_glmgampoi <- requireNamespace("glmGamPoi", quietly = TRUE)
if (!have_glmgampoi) message("matrix_methods: glmGamPoi is missing (Debian: r-bioc-glmgampoi); its rows are skipped")
r_methods <- "method" %in% names(formals(Quorvane:::theta_ml.matrix))
cli_methods <- any(grepl("--method", system2(quorvane, c("batch", "--help"), stdout = TRUE)))

dir.create("build/matrix-methods", recursive = TRUE, showWarnings = FALSE)
generator <- "bench/batch/generate_matrix.py"
matrices <- list(
  batch = list(file = "build/matrix-methods/batch_20000x12.tsv", options = c("--rows", 20000)),
  large = list(file = "build/matrix-methods/large_2000x12.tsv",
               options = c("--rows", 2000, "--mean-min", 1000, "--mean-max", 1e6)))
groups_arg <- system2("/usr/bin/python3", c(generator, "--samples", 12, "--print-groups"), stdout = TRUE)
group <- strsplit(groups_arg, ",", fixed = TRUE)[[1L]]
codes <- match(group, unique(group))

elapsed <- function(expr) {
  start <- proc.time()[["elapsed"]]
  expr
  proc.time()[["elapsed"]] - start
}

tools <- list()
for (name in names(matrices)) {
  setup <- matrices[[name]]
  if (!file.exists(setup$file) &&
      system2("/usr/bin/python3", c(generator, setup$options, "--samples", 12, "-o", setup$file)) != 0L)
    stop("the generator failed")
  m <- as.matrix(read.delim(setup$file, row.names = 1L))
  stopifnot(is.integer(m), ncol(m) == 12L)
  out <- tempfile(fileext = ".tsv")
  t <- list()
  for (method in if (cli_methods) c("mle", "library") else "library") {
    extra <- if (cli_methods) c("--method", method) else character(0)
    # Each closure keeps its own file and options (the loop's variables change).
    t[[paste("batch", method)]] <- local({
      extra <- extra; file <- setup$file; out <- out
      function() if (system2(quorvane, c("batch", file, "--groups", groups_arg, "--threads", "1",
                                         extra, "-o", out)) != 0L) stop("quorvane batch failed")
    })
  }
  for (method in if (r_methods) c("mle", "library") else "library") {
    t[[paste("theta_ml", method)]] <- local({
      method <- method; m <- m
      if (r_methods) function() theta_ml(m, group, threads = 1L, method = method)
      else function() theta_ml(m, group, threads = 1L)
    })
  }
  if (have_glmgampoi) {
    sums <- sapply(1:3, function(k) rowSums(m[, codes == k, drop = FALSE]))
    means <- (sums / matrix(tabulate(codes, 3L), nrow(m), 3L, byrow = TRUE))[, codes]
    md <- m + 0
    t[["glmGamPoi"]] <- local({
      md <- md; means <- means
      function() glmGamPoi::overdispersion_mle(md, means, do_cox_reid_adjustment = FALSE)
    })
  }
  tools[[name]] <- t
}

# Interleaved repetitions; the library's method on the large matrix once.
once <- c("large batch library", "large theta_ml library")
times <- list()
set.seed(1)
for (r in seq_len(reps)) {
  jobs <- unlist(lapply(names(tools), function(mat) paste(mat, names(tools[[mat]]))))
  for (job in sample(jobs)) {
    if (r > 1L && job %in% once) next
    mat <- sub(" .*", "", job)
    tool <- sub("^[a-z]+ ", "", job)
    times[[job]] <- c(times[[job]], elapsed(tools[[mat]][[tool]]()))
  }
}

commit <- tryCatch(system2("git", c("describe", "--always", "--dirty"), stdout = TRUE, stderr = FALSE),
                   error = function(e) "unknown")
cpu <- sub(".*: ", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1L])
cat(sprintf("machine: %s, %d cores; commit %s; medians of %d interleaved repetitions (once: %s)\n",
            cpu, parallel::detectCores(), commit, reps, paste(once, collapse = ", ")))
cat(sprintf("%-30s %10s %5s\n", "matrix, tool", "seconds", "runs"))
for (job in names(times))
  cat(sprintf("%-30s %10.3f %5d\n", job, median(times[[job]]), length(times[[job]])))
s <- function(job) if (is.null(times[[job]])) NA_real_ else median(times[[job]])
cat("goals:\n")
goal <- function(text, ratio, met) cat(sprintf("  %-66s %6.2f  %s\n", text, ratio, if (isTRUE(met)) "met" else "NOT met"))
if (cli_methods) {
  if (have_glmgampoi)
    goal("large: glmGamPoi / batch --method mle --threads 1 (>= 5)",
         s("large glmGamPoi") / s("large batch mle"), s("large glmGamPoi") >= 5 * s("large batch mle"))
  goal("batch: batch --method library / --method mle, one thread (>= 1)",
       s("batch batch library") / s("batch batch mle"), s("batch batch mle") <= s("batch batch library"))
}
if (r_methods) {
  if (have_glmgampoi)
    goal("large: glmGamPoi / theta_ml(method = \"mle\", threads = 1) (>= 5)",
         s("large glmGamPoi") / s("large theta_ml mle"), s("large glmGamPoi") >= 5 * s("large theta_ml mle"))
  goal("batch: theta_ml library / mle, one thread (>= 1)",
       s("batch theta_ml library") / s("batch theta_ml mle"),
       s("batch theta_ml mle") <= s("batch theta_ml library"))
}
