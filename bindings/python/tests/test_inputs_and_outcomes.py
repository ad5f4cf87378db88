"""Input forms that must give the same estimate, and the outcomes that are
not an ordinary estimate."""

import array
import math
import unittest

import quorvane

from .datasets import WARPBREAKS_BREAKS as Y, WARPBREAKS_TENSION as G

try:
    import numpy as np
except ImportError:
    np = None


class InputForms(unittest.TestCase):
    def setUp(self):
        self.expected = quorvane.theta_ml(Y, G)

    def test_sequences(self):
        for name, counts, groups in [
                ("tuples", tuple(Y), tuple(G)),
                ("array.array and a generator", array.array("i", Y),
                 (g for g in G)),
                ("whole floats", [float(y) for y in Y], G)]:
            with self.subTest(name):
                self.assertEqual(quorvane.theta_ml(counts, groups).hex(),
                                 self.expected.hex())
        # Another row order sums the same terms in another order: the same
        # estimate, though not necessarily the same last bits.
        reordered = quorvane.theta_ml(Y[::-1], G[::-1])
        self.assertAlmostEqual(reordered / self.expected, 1.0, delta=1e-12)

    @unittest.skipIf(np is None, "needs numpy")
    def test_numpy_arrays(self):
        for dtype in (np.int32, np.int64, np.uint16, np.float64, object):
            with self.subTest(dtype=dtype):
                counts = np.array(Y, dtype=dtype)
                self.assertEqual(quorvane.theta_ml(counts, np.array(G)).hex(),
                                 self.expected.hex())
        strided = np.array([Y, Y]).T[:, 0]  # not contiguous
        self.assertEqual(quorvane.theta_ml(strided, G), self.expected)

    def test_labels_fix_the_group_order_and_allow_an_empty_group(self):
        fit = quorvane.theta_ml(Y, G, labels=("L", "M", "H"), with_se=True)
        self.assertEqual((fit.groups, fit.sizes), (("L", "M", "H"), (18,) * 3))
        fit = quorvane.theta_ml([0, 7, 1, 9, 0, 3], list("aabbba"),
                                labels=["a", "b", "c"], with_se=True)
        self.assertEqual(fit.sizes, (3, 3, 0))
        self.assertEqual(fit.means, (10 / 3, 10 / 3, 0.0))
        self.assertEqual(fit.outcome, quorvane.ESTIMATE)

    def test_theta_is_a_python_float(self):
        self.assertIs(type(self.expected), float)
        self.assertIs(type(quorvane.score(2.0, Y, G)), float)


class Outcomes(unittest.TestCase):
    def test_no_overdispersion_is_inf_without_a_standard_error(self):
        # Under-dispersed counts, and counts with no variance at all: the
        # likelihood still rises at the top of the search (MASS::glm.nb warns
        # "iteration limit reached" on the first and stops on the second).
        for name, counts in [("under-dispersed", [3, 4, 3, 5, 5, 6, 4, 5, 4]),
                             ("all equal", [2] * 9), ("all zero", [0] * 9)]:
            with self.subTest(name):
                fit = quorvane.theta_ml(counts, [1, 1, 1, 2, 2, 2, 3, 3, 3],
                                        with_se=True)
                self.assertEqual(fit.theta, math.inf)
                self.assertEqual(fit.outcome, quorvane.NO_OVERDISPERSION)
                self.assertTrue(math.isnan(fit.se))

    def test_the_standard_error_is_the_inverse_root_of_the_information(self):
        fit = quorvane.theta_ml(Y, G, with_se=True)
        h = 1e-3 * fit.theta
        slope = (quorvane.score(fit.theta + h, Y, G) -
                 quorvane.score(fit.theta - h, Y, G)) / (2 * h)
        self.assertAlmostEqual(fit.se, 1 / math.sqrt(-slope), delta=1e-5)


if __name__ == "__main__":
    unittest.main()
