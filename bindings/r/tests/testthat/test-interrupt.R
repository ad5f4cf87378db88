# The way of Ctrl-C through a long call, step by step: the check the core
# polls between rows catches R's pending interrupt without unwinding through
# the core, and the core's Interrupted (thrown once its threads are joined)
# ends the call with R's interrupt condition. (A real SIGINT cannot be timed
# into a test reliably.)

test_that("a pending interrupt is caught by the core's check, once", {
  skip_on_os("windows")  # a SIGINT raised in-process is how R on Unix learns of Ctrl-C
  expect_identical(.Call(Quorvane:::C_interrupt_probe, "poll"), c(TRUE, FALSE))
})

test_that("the core's Interrupted ends the call with R's interrupt condition", {
  got <- tryCatch(.Call(Quorvane:::C_interrupt_probe, "raise"),
                  interrupt = function(e) "interrupt", error = function(e) conditionMessage(e))
  expect_identical(got, "interrupt")
  # And R goes on as before.
  expect_identical(theta_ml(c(1, 5, 0, 2, 3, 3, 9, 0, 4), rep(1:3, each = 3))$outcome, "estimate")
})
