"""Ctrl-C during a long matrix call ends it with KeyboardInterrupt, the
core's threads joined, and the package goes on working in that process."""

import os
import signal
import subprocess
import sys
import textwrap
import unittest

from .optional_modules import np

# A child that starts a matrix call of about a minute (the library's method
# on counts near 3e5, 50 ms a row, 2400 rows on 2 threads), says so, and
# reports how it ended.
CHILD = textwrap.dedent("""
    import sys, time
    import numpy as np
    import quorvane
    rng = np.random.default_rng(7)
    m = rng.negative_binomial(5, 5 / (5 + 3e5), size=(2400, 9))
    groups = list("aaabbbccc")
    print("started", flush=True)
    start = time.monotonic()
    try:
        quorvane.theta_ml(m, groups, method="library", threads=2)
    except KeyboardInterrupt:
        print(f"interrupted after {time.monotonic() - start:.1f} s", flush=True)
        fit = quorvane.theta_ml(m[:3, :], groups, threads=2)
        print("then", len(fit), "rows", flush=True)
    else:
        print("finished", flush=True)
""")


@unittest.skipIf(np is None, "needs numpy")
@unittest.skipIf(os.name != "posix", "sends SIGINT")
class Interrupt(unittest.TestCase):
    def test_sigint_ends_a_long_matrix_call_with_keyboard_interrupt(self):
        child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
        try:
            self.assertEqual(child.stdout.readline(), "started\n")
            # Into the call: the core is working, without the GIL.
            try:
                child.wait(timeout=1.0)
            except subprocess.TimeoutExpired:
                pass
            child.send_signal(signal.SIGINT)
            # Uninterrupted, the call takes about a minute; the core polls
            # several times a second.
            try:
                out, err = child.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                self.fail("the matrix call went on for 30 s after SIGINT")
        finally:
            if child.poll() is None:
                child.kill()
                child.communicate()
        lines = out.splitlines()
        self.assertEqual(child.returncode, 0, err)
        self.assertRegex(lines[0], r"^interrupted after ")
        self.assertEqual(lines[1:], ["then 3 rows"])


if __name__ == "__main__":
    unittest.main()
