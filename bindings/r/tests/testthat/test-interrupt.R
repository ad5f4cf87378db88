# Ctrl-C in a long call: the check the core polls between rows catches R's
# pending interrupt without unwinding through the core, the core's
# Interrupted (thrown once its threads are joined) ends the call with R's
# interrupt condition, and a SIGINT sent to an R process in a long matrix
# call does all of it.

probe <- function(step, counts = NULL) .Call(Quorvane:::C_interrupt_probe, step, counts)

test_that("a pending interrupt is caught by the core's check, once", {
  skip_on_os("windows")  # a SIGINT raised in-process is how R on Unix learns of Ctrl-C
  expect_identical(probe("poll"), c(TRUE, FALSE))
})

test_that("the core's Interrupted ends the call with R's interrupt condition", {
  got <- tryCatch(probe("raise"), interrupt = function(e) "interrupt",
                  error = function(e) conditionMessage(e))
  expect_identical(got, "interrupt")
  # And R goes on as before.
  expect_identical(theta_ml(c(1, 5, 0, 2, 3, 3, 9, 0, 4), rep(1:3, each = 3))$outcome, "estimate")
})

# Rows that take seconds by the library's method (its cost grows with the
# counts), in a second R process, which writes its pid when it starts and
# what became of the call when it ends.
long_call <- '
  library(Quorvane, lib.loc = commandArgs(TRUE)[2])
  out <- commandArgs(TRUE)[1]
  set.seed(1)
  m <- matrix(rnbinom(12 * 400, size = 5, mu = 2e5), 400)
  cat(Sys.getpid(), "\n", file = out)
  started <- Sys.time()
  r <- tryCatch({ theta_ml(m, rep(1:3, each = 4), threads = 2, method = "library"); "finished" },
                interrupt = function(e) "interrupted")
  alive <- theta_ml(c(1, 5, 0, 2, 3, 3, 9, 0, 4), rep(1:3, each = 3))$outcome
  cat(r, as.numeric(Sys.time() - started, units = "secs"), alive, "\n", file = out, append = TRUE)
'

wait_for_lines <- function(file, n, seconds) {
  deadline <- Sys.time() + seconds
  while (Sys.time() < deadline) {
    lines <- if (file.exists(file)) readLines(file, warn = FALSE) else character()
    if (length(lines) >= n) return(lines)
    Sys.sleep(0.05)
  }
  if (file.exists(file)) readLines(file, warn = FALSE) else character()
}

test_that("SIGINT during a long matrix call ends it with R's interrupt, and R goes on", {
  skip_on_os("windows")
  rows <- matrix(rnbinom(12 * 200, size = 5, mu = 2e4), 200)
  storage.mode(rows) <- "integer"
  skip_if_not(probe("yes", rows), "this build's core does not poll the interrupt check")
  script <- tempfile(fileext = ".R")
  out <- tempfile()
  writeLines(long_call, script)
  lib <- dirname(find.package("Quorvane"))
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script), shQuote(out), shQuote(lib)),
          wait = FALSE, stdout = FALSE, stderr = FALSE)
  started <- wait_for_lines(out, 1L, 30)
  expect_length(started, 1L)
  pid <- as.integer(started[1L])
  on.exit(if (length(wait_for_lines(out, 2L, 0)) < 2L) tools::pskill(pid, tools::SIGKILL))
  Sys.sleep(1)  # into the rows
  tools::pskill(pid, tools::SIGINT)
  ended <- strsplit(wait_for_lines(out, 2L, 20)[2L], " ")[[1L]]
  expect_identical(ended[c(1L, 3L)], c("interrupted", "estimate"))
  expect_lt(as.numeric(ended[2L]), 5)  # the whole call takes about 10 s
})
