"""Where the library is found: QUORVANE_LIBRARY, beside the package, or not."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import quorvane
from quorvane import _library

PACKAGE_DIR = os.path.dirname(os.path.abspath(quorvane.__file__))
PROGRAM = "import quorvane; print(quorvane.theta_ml([0, 3, 1, 5, 2, 9], list('aabbcc')))"


def run(cwd, **env_changes):
    env = {k: v for k, v in os.environ.items()
           if k not in ("QUORVANE_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH")}
    env.update(env_changes)
    return subprocess.run([sys.executable, "-c", PROGRAM], cwd=cwd, env=env,
                          capture_output=True, text=True, timeout=60)


class Loader(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        shutil.copytree(PACKAGE_DIR, os.path.join(self.dir, "quorvane"),
                        ignore=shutil.ignore_patterns("__pycache__", "*.so*",
                                                      "*.dll", "*.dylib"))
        self.library = _library.library()._name

    def test_found_beside_the_package(self):
        name = _library._file_names()[0]
        shutil.copy(self.library, os.path.join(self.dir, "quorvane", name))
        r = run(self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(float(r.stdout), quorvane.theta_ml([0, 3, 1, 5, 2, 9],
                                                            list("aabbcc")))

    def test_quorvane_library_names_the_file(self):
        r = run(self.dir, QUORVANE_LIBRARY=self.library)
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_a_wrong_quorvane_library_is_an_error_naming_it(self):
        missing = os.path.join(self.dir, "no-such-library.so")
        r = run(self.dir, QUORVANE_LIBRARY=missing)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("OSError: QUORVANE_LIBRARY=" + repr(missing), r.stderr)
        self.assertEqual(r.stdout, "")

    def test_no_library_anywhere_is_an_error_saying_what_to_do(self):
        r = run(self.dir)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("the Quorvane library was not found; set QUORVANE_LIBRARY",
                      r.stderr)


if __name__ == "__main__":
    unittest.main()
