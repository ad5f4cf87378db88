# The cost of one call of theta_ml() from R on small data, where the R side
# (dispatch, the .Call glue, the result list) is most of it, beside the bare
# .Call into the glue and MASS::theta.ml on the same counts.
#
#   Rscript r_call_overhead.R [REPS [SECONDS]]
#
# Data: the shapes n = 12 at group means 1, 100, 1000 and 1e5, and n = 99
# at mean 1000, of compare_peers.R's grid, drawn as it draws them (the same
# seed and order, so the same counts): negative-binomial counts with shape
# 4 in three groups (thirds) with means 0.8, 1 and 1.2 times the shape's
# mean; the counts an integer vector, the groups a factor. MASS::theta.ml
# is given each observation's group mean, as there.
#
# Each expression is evaluated in a loop that R compiles, timed by the wall
# clock, with as many calls as take about SECONDS (default 0.2; found once,
# up front); REPS (default 7) such loops per expression, interleaved (every
# repetition runs every expression of every shape, in a random order), and
# each figure is the median, less the cost of the same loop around a
# constant. Microseconds per call. (The library's own method at large means
# takes milliseconds: it sums over every unit of every count.)

args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args) >= 1L) as.integer(args[1]) else 7L
seconds <- if (length(args) >= 2L) as.double(args[2]) else 0.2

suppressPackageStartupMessages(library(Quorvane))
have_mass <- requireNamespace("MASS", quietly = TRUE)
fit_counts <- Quorvane:::C_fit_counts

grid <- expand.grid(n = c(12L, 99L, 999L), mean = c(1, 10, 100, 1000, 10000, 1e5))
shapes <- data.frame(n = c(12L, 12L, 12L, 12L, 99L), mean = c(1, 100, 1000, 1e5, 1000))
set.seed(20261225)
drawn <- lapply(seq_len(nrow(grid)), function(i) {
  n <- grid$n[i]
  third <- n %/% 3L
  group <- rep(c("A", "B", "C"), times = c(third, third, n - 2L * third))
  mu <- grid$mean[i] * c(A = 0.8, B = 1, C = 1.2)[group]
  data.frame(group = group, count = rnbinom(n, size = 4, mu = mu))
})
data <- lapply(seq_len(nrow(shapes)), function(i) {
  d <- drawn[[which(grid$n == shapes$n[i] & grid$mean == shapes$mean[i])]]
  g <- factor(d$group, levels = c("A", "B", "C"))
  list(y = d$count, g = g, mu = ave(as.double(d$count), g))
})

exprs <- list(
  "theta_ml(y, g)$theta" = quote(theta_ml(y, g)$theta),
  "theta_ml(y, g)" = quote(theta_ml(y, g)),
  ".Call(fit_counts)" = quote(.Call(fit_counts, y, g, c("mle", "library"), NULL)),
  "lib: theta_ml(y, g)$theta" = quote(theta_ml(y, g, method = "library")$theta),
  "lib: theta_ml(y, g)" = quote(theta_ml(y, g, method = "library")),
  "lib: .Call(fit_counts)" = quote(.Call(fit_counts, y, g, "library", NULL)))
if (have_mass)
  exprs[["MASS::theta.ml"]] <- quote(suppressWarnings(MASS::theta.ml(y, mu, limit = 100)))

# A compiled loop of `calls` evaluations of `e` in the environment of the
# data; its seconds.
timed_loop <- function(e, env, calls) {
  loop <- compiler::compile(bquote(for (i in seq_len(.(calls))) .(e)), env)
  start <- proc.time()[["elapsed"]]
  eval(loop, env)
  proc.time()[["elapsed"]] - start
}

# Calls for a loop of about `seconds`: doubled from 1 until a loop takes a
# tenth of that, then scaled.
calls_for <- function(e, env) {
  calls <- 1L
  repeat {
    t <- timed_loop(e, env, calls)
    if (t >= seconds / 10 || calls >= 2^24) return(max(1L, as.integer(calls * seconds / max(t, 1e-3))))
    calls <- calls * 2L
  }
}

envs <- lapply(data, function(d) list2env(c(d, list(fit_counts = fit_counts, theta_ml = theta_ml))))
exprs[["(empty loop)"]] <- quote(1)
calls <- sapply(exprs, function(e) sapply(envs, function(env) calls_for(e, env)))
calls <- matrix(calls, nrow(shapes))
times <- array(NA_real_, c(nrow(shapes), length(exprs), reps))
for (r in seq_len(reps)) {
  for (s in sample(seq_len(nrow(shapes)))) {
    for (k in sample(seq_along(exprs))) {
      times[s, k, r] <- timed_loop(exprs[[k]], envs[[s]], calls[s, k]) / calls[s, k]
    }
  }
}
per_call <- apply(times, c(1L, 2L), median)
loop <- median(per_call[, length(exprs)])
us <- 1e6 * (per_call[, -length(exprs), drop = FALSE] - loop)
dimnames(us) <- list(sprintf("n%d_mean%g", shapes$n, shapes$mean), names(exprs)[-length(exprs)])

cat(sprintf("%s, Quorvane %s; microseconds per call, median of %d interleaved loops of about %g s each, less the empty loop (%.3f us)\n",
            R.version.string, packageVersion("Quorvane"), reps, seconds, 1e6 * loop))
print(round(t(us), 2))
