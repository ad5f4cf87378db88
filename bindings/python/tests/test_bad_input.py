"""Input that is not count data from three groups raises, never a number."""

import math
import unittest

import quorvane

try:
    import numpy as np
except ImportError:
    np = None

G9 = [1, 1, 1, 2, 2, 2, 3, 3, 3]
Y9 = [1, 5, 0, 2, 3, 3, 9, 0, 4]


def with_count(i, v):
    y = list(Y9)
    y[i] = v
    return y


def with_group(i, v):
    g = list(G9)
    g[i] = v
    return g


# name, counts, groups, extra keyword arguments, exception, message pattern
BAD_INPUTS = [
    ("NaN count", with_count(3, math.nan), G9, {}, ValueError,
     r"counts\[3\] is NaN"),
    ("None count", with_count(1, None), G9, {}, TypeError,
     r"counts\[1\] is None"),
    ("negative count", with_count(2, -1), G9, {}, ValueError,
     r"counts\[2\] is -1, negative"),
    ("fractional count", with_count(5, 2.5), G9, {}, ValueError,
     r"counts\[5\] is 2\.5, not a whole number"),
    ("infinite count", with_count(0, math.inf), G9, {}, ValueError,
     r"counts\[0\] is inf"),
    ("count 2**31", with_count(6, 2**31), G9, {}, ValueError,
     r"counts\[6\] is 2147483648, too large"),
    ("count 1e300", with_count(6, 1e300), G9, {}, ValueError,
     r"counts\[6\] is 1\d+, too large"),
    ("boolean count", with_count(4, True), G9, {}, TypeError,
     r"counts\[4\] is the boolean True"),
    ("string count", with_count(8, "3"), G9, {}, TypeError,
     r"counts\[8\] is '3' of type str"),
    ("complex count", with_count(7, 1j), G9, {}, TypeError,
     r"counts\[7\] is 1j of type complex"),
    ("counts as a string", "152033904", G9, {}, TypeError,
     r"counts must be a sequence or array, not str"),
    ("counts as a number", 12, G9, {}, TypeError,
     r"counts must be a sequence or array, not int"),
    ("counts as a dict", dict(enumerate(Y9)), G9, {}, TypeError,
     r"not dict"),
    ("counts as a set", set(Y9), G9, {}, TypeError, r"not set"),
    ("no counts", [], [], {}, ValueError, r"counts is empty"),
    ("groups too short", Y9, G9[:-1], {}, ValueError,
     r"groups has length 8 but counts has length 9"),
    ("groups too long", Y9, G9 + [3], {}, ValueError,
     r"groups has length 10 but counts has length 9"),
    ("None group", Y9, with_group(4, None), {}, ValueError,
     r"groups\[4\] is None, a missing group label"),
    ("NaN group", Y9, with_group(0, math.nan), {}, ValueError,
     r"groups\[0\] is nan, a missing group label"),
    ("two groups", Y9, [1, 2] * 4 + [1], {}, ValueError,
     r"2 distinct labels .* expected exactly 3 groups"),
    ("four groups", Y9, [1, 2, 3, 4, 1, 2, 3, 4, 1], {}, ValueError,
     r"4 distinct labels"),
    ("unhashable label", Y9, with_group(2, [1]), {}, TypeError,
     r"must be hashable"),
    ("labels of mixed types", Y9, with_group(8, "x"), {}, TypeError,
     r"cannot be put in order; give the order with labels="),
    ("a group not in labels", Y9, G9, {"labels": [1, 2, 4]}, ValueError,
     r"groups\[6\] is 3, not one of the labels \[1, 2, 4\]"),
    ("repeated label", Y9, G9, {"labels": [1, 2, 2]}, ValueError,
     r"repeated label"),
    ("four labels", Y9, G9, {"labels": [1, 2, 3, 4]}, ValueError,
     r"labels has 4 distinct labels"),
]

NUMPY_BAD_INPUTS = [] if np is None else [
    ("float array with NaN", np.array(with_count(2, math.nan)), G9,
     ValueError, r"counts\[2\] is NaN"),
    ("float array, fractional", np.array(with_count(1, 0.5)), G9,
     ValueError, r"counts\[1\] is 0\.5, not a whole number"),
    ("int64 array, negative", np.array(with_count(7, -3), dtype=np.int64), G9,
     ValueError, r"counts\[7\] is -3, negative"),
    ("int64 array above 2**31 - 1", np.array(with_count(3, 2**31)), G9,
     ValueError, r"counts\[3\] is 2147483648, too large"),
    ("uint64 array, huge", np.array(with_count(3, 2**63), dtype=np.uint64),
     G9, ValueError, r"too large"),
    ("boolean array", np.array(Y9) > 2, G9, TypeError, r"dtype bool"),
    ("string array", np.array([str(y) for y in Y9]), G9, TypeError,
     r"dtype <U1"),
    ("two-dimensional array", np.array(Y9[:8]).reshape(2, 4), G9[:8],
     ValueError, r"one-dimensional, not an array of shape \(2, 4\)"),
    ("object array with None", np.array(with_count(5, None), dtype=object),
     G9, TypeError, r"counts\[5\] is None"),
    ("group array with NaN", np.array(Y9),
     np.array(with_group(3, math.nan), dtype=float), ValueError,
     r"groups\[3\] is nan"),
    ("group array, four groups", np.array(Y9),
     np.array([1, 2, 3, 4, 1, 2, 3, 4, 1]), ValueError,
     r"groups has 4 distinct labels \(\[1, 2, 3, 4\]\)"),
    ("group array too short", np.array(Y9), np.array(G9[1:]), ValueError,
     r"groups has length 8 but counts has length 9"),
]


class BadInput(unittest.TestCase):
    def test_each_bad_input_raises_a_clear_error(self):
        for name, counts, groups, kwargs, error, pattern in BAD_INPUTS:
            with self.subTest(name):
                with self.assertRaisesRegex(error, pattern):
                    quorvane.theta_ml(counts, groups, **kwargs)
                with self.assertRaisesRegex(error, pattern):
                    quorvane.score(1.0, counts, groups, **kwargs)

    @unittest.skipIf(np is None, "needs numpy")
    def test_each_bad_numpy_input_raises_a_clear_error(self):
        for name, counts, groups, error, pattern in NUMPY_BAD_INPUTS:
            with self.subTest(name):
                with self.assertRaisesRegex(error, pattern):
                    quorvane.theta_ml(counts, groups)

    def test_score_needs_a_finite_positive_theta(self):
        for theta, error in [(0.0, ValueError), (-1, ValueError),
                             (math.inf, ValueError), (math.nan, ValueError),
                             ("1", TypeError), (None, TypeError),
                             (True, TypeError), (1j, TypeError)]:
            with self.subTest(theta=theta):
                with self.assertRaisesRegex(error, r"theta is .*expected a "
                                                   r"finite positive real"):
                    quorvane.score(theta, Y9, G9)


if __name__ == "__main__":
    unittest.main()
