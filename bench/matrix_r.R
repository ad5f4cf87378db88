# Times Quorvane's theta_ml() from R on a count matrix, in one R process on
# the same matrix, beside what an R user would otherwise run:
#   - `quorvane batch --threads 1` on the same matrix as a file (the whole
#     program: reading, fitting, writing), whose output theta_ml must match
#     bit for bit;
#   - glmGamPoi::overdispersion_mle(m, means, do_cox_reid_adjustment = FALSE),
#     given each row's group means (the same model: a common theta per row);
# and the cost of one estimate on 12 counts of mean 1 above the library's own
# time, which is the time per row of a matrix of 20,000 copies of those
# counts (the same checks, summary, estimate and standard error, with no R
# call around them).
#
#   Rscript bench/matrix_r.R QUORVANE [ROWS] [RUNS]
#
# QUORVANE is the command-line program (a Release build); ROWS (default
# 20000) x 12 counts come from bench/batch/generate_matrix.py (numpy, through
# Debian's /usr/bin/python3), written once to build/matrix-r/. The installed
# Quorvane package is used (R_LIBS); glmGamPoi is Debian's r-bioc-glmgampoi
# (scripts/install-deps --bench); with the Matrix package the same matrix is
# also timed as a dgCMatrix. Each time is the median of RUNS runs
# (default 5; glmGamPoi 3).
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1L) stop("usage: Rscript bench/matrix_r.R QUORVANE [ROWS] [RUNS]")
quorvane <- normalizePath(args[[1L]], mustWork = TRUE)
rows <- if (length(args) >= 2L) as.integer(args[[2L]]) else 20000L
runs <- if (length(args) >= 3L) as.integer(args[[3L]]) else 5L
suppressPackageStartupMessages(library(Quorvane))
have_glmgampoi <- requireNamespace("glmGamPoi", quietly = TRUE)

dir.create("build/matrix-r", recursive = TRUE, showWarnings = FALSE)
data <- sprintf("build/matrix-r/nb_%dx12.tsv", rows)
if (!file.exists(data) &&
    system2("/usr/bin/python3", c("bench/batch/generate_matrix.py", "--rows", rows,
                                  "--samples", 12, "-o", data)) != 0L)
  stop("the generator failed")
groups_arg <- system2("/usr/bin/python3", c("bench/batch/generate_matrix.py", "--samples", 12,
                                            "--print-groups"), stdout = TRUE)
group <- strsplit(groups_arg, ",", fixed = TRUE)[[1L]]
m <- as.matrix(read.delim(data, row.names = 1L))
stopifnot(is.integer(m), ncol(m) == 12L)

seconds <- function(expr, n = runs) {
  expr <- substitute(expr)
  env <- parent.frame()
  median(vapply(seq_len(n), function(i) system.time(eval(expr, env))[["elapsed"]], 0))
}

# theta_ml on one thread, and on every core.
fit <- theta_ml(m, group, threads = 1L)
r_one <- seconds(theta_ml(m, group, threads = 1L))
r_all <- seconds(theta_ml(m, group, threads = 0L))
# The same matrix as a Matrix dgCMatrix (the sparse path: rows gathered from
# the stored entries), where Matrix is installed.
have_matrix <- requireNamespace("Matrix", quietly = TRUE)
if (have_matrix) {
  sparse <- Matrix::Matrix(m, sparse = TRUE)
  stopifnot(identical(theta_ml(sparse, group, threads = 1L), fit))
  r_sparse <- seconds(theta_ml(sparse, group, threads = 1L))
  stored <- length(sparse@x) / length(m)
}

# The command line on the same matrix, one thread, and its bits.
out <- tempfile(fileext = ".tsv")
run_cli <- function() {
  status <- system2(quorvane, c("batch", data, "--groups", groups_arg, "--threads", "1",
                                "-o", out))
  if (status != 0L) stop("quorvane batch failed")
}
run_cli()
cli_one <- seconds(run_cli())
# R's own reader of decimals is not correctly rounded (about one 17-digit
# decimal in 10,000 comes out one ulp off), so Python's float(), which is,
# compares the command line's decimals with theta_ml's doubles in hex.
ours <- tempfile(fileext = ".tsv")
write.table(data.frame(id = rownames(fit), theta = sprintf("%a", fit$theta),
                       dispersion = sprintf("%a", fit$dispersion), se = sprintf("%a", fit$se),
                       outcome = fit$outcome),
            ours, sep = "\t", quote = FALSE, row.names = FALSE)
compare <- "
import sys
def rows(path):
    with open(path) as f:
        next(f)
        return [line.rstrip('\\n').split('\\t') for line in f]
def same(text, hex_text):
    # R prints a missing value (no information) as NA, the batch as nan.
    a = float(text)
    b = float('nan') if hex_text == 'NA' else float.fromhex(hex_text)
    return a == b or (a != a and b != b)
cli, ours = rows(sys.argv[1]), rows(sys.argv[2])
ok = len(cli) == len(ours) and all(
    c[0] == o[0] and c[4] == o[4] and all(same(c[k], o[k]) for k in (1, 2, 3))
    for c, o in zip(cli, ours))
print('same' if ok else 'different')
"
same_bits <- identical(system2("/usr/bin/python3", c("-c", shQuote(compare), out, ours),
                               stdout = TRUE), "same")

# glmGamPoi, given the group means of every row.
if (have_glmgampoi) {
  codes <- match(group, unique(group))
  sums <- sapply(1:3, function(k) rowSums(m[, codes == k, drop = FALSE]))
  means <- (sums / matrix(tabulate(codes, 3L), nrow(m), 3L, byrow = TRUE))[, codes]
  md <- m + 0
  peer <- glmGamPoi::overdispersion_mle(md, means, do_cox_reid_adjustment = FALSE)
  peer_time <- seconds(glmGamPoi::overdispersion_mle(md, means, do_cox_reid_adjustment = FALSE),
                       n = min(runs, 3L))
  both <- fit$outcome == "estimate" & is.finite(peer$estimate) & peer$estimate > 1e-6
  agreement <- median(abs(1 / peer$estimate[both] - fit$theta[both]) / fit$theta[both])
}

# One estimate on 12 counts of mean 1 (a fixed draw with an ordinary
# estimate), beside the time per row of 20,000 copies of them.
y <- c(0L, 2L, 1L, 0L, 3L, 0L, 1L, 1L, 0L, 4L, 0L, 0L)
stopifnot(mean(y) == 1, theta_ml(y, group)$outcome == "estimate")
calls <- 20000L
single <- 1e6 * seconds(for (i in seq_len(calls)) theta_ml(y, group)) / calls
copies <- matrix(y, calls, 12L, byrow = TRUE)
library_time <- 1e6 * seconds(theta_ml(copies, group, threads = 1L)) / calls

commit <- tryCatch(system2("git", c("rev-parse", "--short", "HEAD"), stdout = TRUE,
                           stderr = FALSE), error = function(e) "unknown")
cpu <- sub(".*: ", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1L])
cat(sprintf("machine: %s, %d cores; commit %s; %d rows x 12; medians of %d runs\n",
            cpu, parallel::detectCores(), commit, nrow(m), runs))
cat(sprintf("%-52s %10s\n", "what", "seconds"))
row <- function(what, s) cat(sprintf("%-52s %10.3f\n", what, s))
row("theta_ml(m, group, threads = 1)", r_one)
row("theta_ml(m, group, threads = 0) (all cores)", r_all)
if (have_matrix)
  row(sprintf("theta_ml(dgCMatrix, threads = 1) (%.0f%% stored)", 100 * stored), r_sparse)
row("quorvane batch --threads 1 (whole program)", cli_one)
if (have_glmgampoi) row("glmGamPoi::overdispersion_mle (no Cox-Reid)", peer_time)
cat(sprintf("theta_ml bits equal to quorvane batch: %s\n", same_bits))
if (have_glmgampoi)
  cat(sprintf("glmGamPoi agreement: median relative difference of theta %.1e on %d rows\n",
              agreement, sum(both)))
cat(sprintf("single estimate, 12 counts of mean 1: %.2f us a call; %.2f us a row of the matrix; %.2f us above\n",
            single, library_time, single - library_time))
cat("goals:\n")
goal <- function(text, met) cat(sprintf("  %-62s %s\n", text, if (met) "met" else "NOT met"))
goal(sprintf("theta_ml one thread within 1.3x of batch --threads 1 (%.2fx)", r_one / cli_one),
     r_one <= 1.3 * cli_one)
if (have_glmgampoi)
  goal(sprintf("theta_ml one thread >= 5x faster than glmGamPoi (%.1fx)", peer_time / r_one),
       peer_time >= 5 * r_one)
goal(sprintf("single estimate <= 6 us above the library (%.2f us)", single - library_time),
     single - library_time <= 6)
goal("the same bits as quorvane batch", same_bits)
