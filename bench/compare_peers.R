# Times this library's estimate of theta beside R's peers on the same data.
#
#   Rscript compare_peers.R generate DIR              writes the data sets to DIR
#   Rscript compare_peers.R time DIR LIBRARY [REPS [SHAPES]]
#                                     times the R-side tools, writes DIR/r.tsv and prints the R
#                                     table; SHAPES, a regular expression, picks shapes by name
#                                     (n12_mean1, ..., n10000000_mean10, huge6)
#
# Data (a fixed seed): negative-binomial counts of three groups (thirds, the last one the rest) with
# means 0.8, 1 and 1.2 times the shape's mean and shape theta = 4, on every
# shape of n in {12, 99, 999} x mean in {1, 10, ..., 10^5}; 10^4 to 10^7
# observations of mean 10; and six counts next to 2^31 - 1 (two a group).
# The grid is also written as CSV for compare_peers.py; the long data sets
# as .rds for R alone.
#
# Tools, each on the same counts:
#   mle       Quorvane::theta_ml(y, group): the maximum-likelihood estimate of
#             the R host, from the raw counts and a factor of groups (its
#             checks, group means, standard error and outcome included);
#   library   the same with method = "library": newton_Shape, today's default
#             (where the installed package has no method argument, theta_ml
#             is the library's and is timed as such);
#   .C        newton_Shape through .C on the shared LIBRARY, group summaries
#             vectorised in R (what a minimal host does), on the grid only;
#   MASS      MASS::theta.ml(y, mu, limit = 100), given each observation's
#             group mean: its start value and Newton iterations on digamma
#             and trigamma over every observation, and its SE;
#   glmGamPoi glmGamPoi::overdispersion_mle(y, mean = mu,
#             do_cox_reid_adjustment = FALSE), given the same means: its
#             likelihood maximisation, whose estimate is 1/theta.
# The peers are given the means (computed once, outside the timing), as
# their interfaces take them; ours computes them from the groups.
#
# Timing: each tool's calls are repeated in a batch of at least 20 ms; REPS
# (default 7; 3 for the long data sets) such batches per tool, interleaved:
# every repetition times every tool on every shape, the tools of a shape in a
# random order, so a busy spell of the machine falls on all of them alike.
# Each figure is the median over the repetitions. A missing peer is
# reported, not fatal.

args <- commandArgs(trailingOnly = TRUE)
mode <- args[1]
dir <- args[2]

grid <- expand.grid(n = c(12L, 99L, 999L), mean = c(1, 10, 100, 1000, 10000, 1e5))
long <- data.frame(n = c(1e4L, 1e5L, 1e6L, 1e7L), mean = 10)
shape_name <- function(n, mean) sprintf("n%d_mean%g", n, mean)
data_file <- function(n, mean) file.path(dir, sprintf("data_%s.csv", shape_name(n, mean)))
rds_file <- function(name) file.path(dir, sprintf("data_%s.rds", name))
huge <- data.frame(group = rep(c("A", "B", "C"), each = 2L),
                   count = c(2147483647L, 2147000000L, 2146000000L, 2147483000L,
                             2145000000L, 2147483647L))

draw <- function(n, m) {
  third <- n %/% 3L
  group <- rep(c("A", "B", "C"), times = c(third, third, n - 2L * third))
  mu <- m * c(A = 0.8, B = 1, C = 1.2)[group]
  data.frame(group = group, count = rnbinom(n, size = 4, mu = mu))
}

if (mode == "generate") {
  set.seed(20261225)
  for (i in seq_len(nrow(grid))) {
    d <- draw(grid$n[i], grid$mean[i])
    write.csv(d, data_file(grid$n[i], grid$mean[i]), row.names = FALSE, quote = FALSE)
    saveRDS(d, rds_file(shape_name(grid$n[i], grid$mean[i])))
  }
  for (i in seq_len(nrow(long)))
    saveRDS(draw(long$n[i], long$mean[i]), rds_file(shape_name(long$n[i], long$mean[i])))
  saveRDS(huge, rds_file("huge6"))
  write.csv(huge, file.path(dir, "data_huge6.csv"), row.names = FALSE, quote = FALSE)
  quit(save = "no")
}

library_path <- args[3]
reps_grid <- if (length(args) >= 4L) as.integer(args[4]) else 7L
reps_long <- min(reps_grid, 3L)
pick <- if (length(args) >= 5L) args[5] else "."

have_host <- requireNamespace("Quorvane", quietly = TRUE)
have_mass <- requireNamespace("MASS", quietly = TRUE)
have_ggp <- requireNamespace("glmGamPoi", quietly = TRUE)
host_methods <- have_host && "method" %in% names(formals(Quorvane:::theta_ml.default))
if (!have_host)
  message("compare_peers: the Quorvane R package is not installed; only the ",
          "library through .C on ", library_path, " is timed")
if (have_host && !host_methods)
  message("compare_peers: the installed Quorvane has no method argument: ",
          "theta_ml is timed as the library's estimate")
if (!have_mass) message("compare_peers: MASS is missing (Debian: r-cran-mass); its rows are skipped")
if (!have_ggp) message("compare_peers: glmGamPoi is missing (Debian: r-bioc-glmgampoi); its rows are skipped")
dyn.load(library_path)

# The .C path: what a minimal host does, group summaries vectorised.
theta_dotC <- function(counts, codes) {
  y <- as.integer(counts)
  sizes <- tabulate(codes, 3L)
  means <- as.double(rowsum(as.double(y), codes, reorder = TRUE)) / sizes
  .C("newton_Shape", y, means[1], means[2], means[3], sizes[1], sizes[2], sizes[3],
     theta = double(1))$theta
}

# The tools of one data set: name -> function returning theta.
tools_for <- function(d, name) {
  y <- d$count
  g <- factor(d$group, levels = c("A", "B", "C"))
  mu <- ave(as.double(y), g)  # each observation's group mean, for the peers
  t <- list()
  if (have_host) {
    if (host_methods) {
      t$mle <- function() Quorvane::theta_ml(y, g)$theta
      # Six counts near 2^31 - 1 take the library minutes (one run through
      # the command line is in docs/performance.md); not timed here.
      if (name != "huge6") t$library <- function() Quorvane::theta_ml(y, g, method = "library")$theta
    } else if (name != "huge6") {
      t$library <- function() Quorvane::theta_ml(y, g)$theta
    }
  }
  if (name %in% shape_name(grid$n, grid$mean)) {
    codes <- as.integer(g)
    t$.C <- function() theta_dotC(y, codes)
  }
  if (have_mass) t$MASS <- function() suppressWarnings(as.double(MASS::theta.ml(y, mu, limit = 100)))
  if (have_ggp)
    t$glmGamPoi <- function()
      1 / glmGamPoi::overdispersion_mle(y, mean = mu, do_cox_reid_adjustment = FALSE)$estimate
  t
}

# Seconds of wall time (without system.time's garbage collection first,
# which with the peers' packages loaded costs more than many a batch).
elapsed <- function(expr) {
  start <- proc.time()[["elapsed"]]
  expr
  proc.time()[["elapsed"]] - start
}

# Calls per batch: doubled until a batch lasts 20 ms.
calls_for <- function(f) {
  calls <- 1L
  repeat {
    t <- elapsed(for (k in seq_len(calls)) f())
    if (t >= 0.02 || calls >= 1e6) return(calls)
    calls <- calls * 2L
  }
}

shapes <- data.frame(name = c(shape_name(grid$n, grid$mean), shape_name(long$n, long$mean), "huge6"),
                     n = c(grid$n, long$n, 6L), mean = c(grid$mean, long$mean, NA),
                     reps = c(rep(reps_grid, nrow(grid)), rep(reps_long, nrow(long)), reps_grid),
                     stringsAsFactors = FALSE)
shapes <- shapes[grepl(pick, shapes$name), ]
set.seed(1)
tools <- list(); calls <- list(); theta <- list(); times <- list()
for (s in shapes$name) {
  tools[[s]] <- tools_for(readRDS(rds_file(s)), s)
  theta[[s]] <- vapply(tools[[s]], function(f) f(), 0)  # also warms each tool up
  calls[[s]] <- vapply(tools[[s]], calls_for, 0L)
  times[[s]] <- lapply(tools[[s]], function(f) numeric(0))
}
for (r in seq_len(max(shapes$reps))) {
  for (i in seq_len(nrow(shapes))) {
    s <- shapes$name[i]
    if (r > shapes$reps[i]) next
    for (tool in sample(names(tools[[s]]))) {
      f <- tools[[s]][[tool]]
      k <- calls[[s]][[tool]]
      times[[s]][[tool]] <- c(times[[s]][[tool]],
                              elapsed(for (j in seq_len(k)) f()) / k)
    }
  }
}

rows <- do.call(rbind, lapply(seq_len(nrow(shapes)), function(i) {
  s <- shapes$name[i]
  do.call(rbind, lapply(names(tools[[s]]), function(tool)
    data.frame(n = shapes$n[i], mean = shapes$mean[i], shape = s, tool = paste("R", tool),
               seconds = median(times[[s]][[tool]]), reps = length(times[[s]][[tool]]),
               theta = theta[[s]][[tool]])))
}))
write.table(rows, file.path(dir, "r.tsv"), sep = "\t", row.names = FALSE, quote = FALSE)

# The R table: microseconds per estimate, medians; ratios > 1: mle faster.
us <- function(s, tool) {
  v <- rows$seconds[rows$shape == s & rows$tool == paste("R", tool)]
  if (length(v)) 1e6 * v else NA_real_
}
th <- function(s, tool) {
  v <- rows$theta[rows$shape == s & rows$tool == paste("R", tool)]
  if (length(v)) v else NA_real_
}
cat(sprintf("R, microseconds per estimate: medians of %d interleaved repetitions (%d for 10^4..10^7 observations)\n",
            reps_grid, reps_long))
cat(sprintf("%-18s %10s %10s %10s %10s %10s %9s %9s %9s\n", "shape", "mle", "library", ".C",
            "MASS", "glmGamPoi", "peer/mle", "lib/mle", "theta dif"))
goal_grid <- TRUE; goal_long <- TRUE; goal_today <- TRUE
for (i in seq_len(nrow(shapes))) {
  s <- shapes$name[i]
  mle <- us(s, "mle"); lib <- us(s, "library")
  peer <- suppressWarnings(min(us(s, "MASS"), us(s, "glmGamPoi"), na.rm = TRUE))
  # Largest relative difference of a peer's theta from the MLE.
  # (Where the MLE is not finite, MASS and glmGamPoi stop at some large theta.)
  dif <- abs(c(th(s, "MASS"), th(s, "glmGamPoi")) / th(s, "mle") - 1)
  dif <- if (is.finite(th(s, "mle")) && any(is.finite(dif))) max(dif[is.finite(dif)]) else NA
  note <- ""
  if (!is.na(mle) && is.finite(peer)) {
    if (i <= nrow(grid) && peer / mle < 5) { goal_grid <- FALSE; note <- "below 5x" }
    if (shapes$name[i] %in% shape_name(long$n, long$mean) && peer / mle <= 1) {
      goal_long <- FALSE; note <- "slower than a peer" }
  }
  if (!is.na(mle) && !is.na(lib) && mle > lib) { goal_today <- FALSE; note <- paste(note, "slower than library") }
  cat(sprintf("%-18s %10.1f %10.1f %10.1f %10.1f %10.1f %9.2f %9.2f %9.1e %s\n", s, mle, lib,
              us(s, ".C"), us(s, "MASS"), us(s, "glmGamPoi"), peer / mle, lib / mle, dif, note))
}
if (host_methods) {
  cat(sprintf("goal: >= 5x the faster peer on every shape of the grid: %s\n", if (goal_grid) "met" else "NOT met"))
  cat(sprintf("goal: faster than both peers at 10^4..10^7 observations: %s\n", if (goal_long) "met" else "NOT met"))
  cat(sprintf("goal: no shape slower than method = \"library\": %s\n", if (goal_today) "met" else "NOT met"))
}
