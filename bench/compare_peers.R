# Times this library's estimate of theta beside R's peers on the same data.
#
#   Rscript compare_peers.R generate DIR        writes the data sets to DIR
#   Rscript compare_peers.R time DIR LIBRARY    times the R-side tools, writes DIR/r.tsv
#
# Tools: the library itself through .C on a dyn.load()ed LIBRARY, with the
# group summaries vectorised (the least a host must do); Quorvane::theta_ml
# (the R host, when the package is installed in the library path R is
# given: its checks and standard error included); MASS::theta.ml given the group
# means; glmGamPoi::overdispersion_mle without the Cox-Reid adjustment, whose
# alpha is 1/theta. A missing peer is reported, not fatal.

args <- commandArgs(trailingOnly = TRUE)
mode <- args[1]
dir <- args[2]

shapes <- expand.grid(n = c(12L, 99L, 999L), mean = c(1, 10, 100, 1000, 10000))

data_file <- function(n, mean) file.path(dir, sprintf("data_n%d_mean%g.csv", n, mean))

if (mode == "generate") {
  set.seed(20261222)
  for (i in seq_len(nrow(shapes))) {
    n <- shapes$n[i]; m <- shapes$mean[i]
    group <- rep(c("A", "B", "C"), each = n / 3)
    mu <- m * c(A = 0.8, B = 1, C = 1.2)[group]
    counts <- rnbinom(n, size = 2, mu = mu)
    write.csv(data.frame(group = group, count = counts), data_file(n, m),
              row.names = FALSE, quote = FALSE)
  }
  quit(save = "no")
}

library_path <- args[3]

# Seconds per call: calls repeated until they add up to 0.3 s (at least 3),
# the best of three such batches.
time_per_call <- function(f) {
  f()
  reps <- 1L
  repeat {
    t <- system.time(for (k in seq_len(reps)) f())[["elapsed"]]
    if (t >= 0.05 || reps >= 1e6) break
    reps <- reps * 4L
  }
  best <- Inf
  for (b in 1:3) {
    t <- system.time(for (k in seq_len(reps)) f())[["elapsed"]]
    best <- min(best, t / reps)
  }
  best
}

have_host <- requireNamespace("Quorvane", quietly = TRUE)
have_mass <- requireNamespace("MASS", quietly = TRUE)
have_ggp <- requireNamespace("glmGamPoi", quietly = TRUE)
if (!have_host)
  message("compare_peers: the Quorvane R package is not installed; only the ",
          "library through .C on ", library_path, " is timed")
dyn.load(library_path)
if (!have_mass) message("compare_peers: MASS is missing (Debian: r-cran-mass); its rows are skipped")
if (!have_ggp) message("compare_peers: glmGamPoi is missing (Debian: r-bioc-glmgampoi); its rows are skipped")

# The .C path: what a minimal host does, group summaries vectorised.
theta_dotC <- function(counts, group) {
  codes <- match(group, c("A", "B", "C"))
  y <- as.integer(counts)
  sizes <- tabulate(codes, 3L)
  means <- as.double(rowsum(as.double(y), codes, reorder = TRUE)) / sizes
  .C("newton_Shape", y, means[1], means[2], means[3], sizes[1], sizes[2], sizes[3],
     theta = double(1))$theta
}

rows <- list()
add <- function(n, m, tool, seconds, theta)
  rows[[length(rows) + 1L]] <<- data.frame(n = n, mean = m, tool = tool,
                                           seconds = seconds, theta = theta)
for (i in seq_len(nrow(shapes))) {
  n <- shapes$n[i]; m <- shapes$mean[i]
  d <- read.csv(data_file(n, m))
  y <- d$count; g <- d$group
  mu <- ave(as.double(y), g)  # each observation's group mean
  f <- function() theta_dotC(y, g)
  add(n, m, "R .C(newton_Shape)", time_per_call(f), f())
  if (have_host) {
    f <- function() Quorvane::theta_ml(y, g)$theta
    add(n, m, "R Quorvane::theta_ml", time_per_call(f), f())
  }
  if (have_mass) {
    f <- function() suppressWarnings(MASS::theta.ml(y, mu, limit = 100))
    add(n, m, "R MASS::theta.ml", time_per_call(f), as.double(f()))
  }
  if (have_ggp) {
    f <- function() glmGamPoi::overdispersion_mle(y, mean = mu, do_cox_reid_adjustment = FALSE)$estimate
    add(n, m, "R glmGamPoi::overdispersion_mle", time_per_call(f), 1 / f())
  }
}
write.table(do.call(rbind, rows), file.path(dir, "r.tsv"), sep = "\t",
            row.names = FALSE, quote = FALSE)
