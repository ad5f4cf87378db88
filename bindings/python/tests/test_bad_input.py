"""Objects of the wrong type raise TypeError naming the argument (and the
observation) and what was expected; never a number that looks like a result.
Wrong values of the right type are the core's to report: see
test_front_end_cases.BadData."""

import math
import unittest

import quorvane

G9 = list("aaabbbccc")
Y9 = [1, 5, 0, 2, 3, 3, 9, 0, 4]


def with_count(i, v):
    y = list(Y9)
    y[i] = v
    return y


def with_group(i, v):
    g = list(G9)
    g[i] = v
    return g


EXPECTED = "expected a whole number from 0 to 2147483647"

# name, counts, groups, keyword arguments, exception, message
BAD_ARGUMENTS = [
    ("a string count", with_count(8, "3"), G9, {}, TypeError,
     f"counts, observation 9: {EXPECTED}, found '3' (a str)"),
    ("a boolean count", with_count(4, True), G9, {}, TypeError,
     f"counts, observation 5: {EXPECTED}, found True (a bool)"),
    ("a complex count", with_count(0, 1j), G9, {}, TypeError,
     f"counts, observation 1: {EXPECTED}, found 1j (a complex)"),
    ("a list where a count belongs", with_count(1, [1, 2]), G9, {}, TypeError,
     f"counts, observation 2: {EXPECTED}, found [1, 2] (a list)"),
    ("counts as a string", "152033904", G9, {}, TypeError,
     "counts: expected a sequence or array, found a str"),
    ("counts as bytes", b"\x01\x05\x00", G9, {}, TypeError,
     "counts: expected a sequence or array, found a bytes"),
    ("counts as a number", 12, G9, {}, TypeError,
     "counts: expected a sequence or array, found an int"),
    ("counts as a dict", dict(enumerate(Y9)), G9, {}, TypeError,
     "counts: expected a sequence or array, found a dict"),
    ("counts as a set", set(Y9), G9, {}, TypeError,
     "counts: expected a sequence or array, found a set"),
    ("groups as a string", Y9, "aaabbbccc", {}, TypeError,
     "group: expected a sequence or array, found a str"),
    ("a missing group label", Y9, with_group(4, None), {}, ValueError,
     "group, observation 5: expected a group label, found None (missing)"),
    ("a NaN group label", Y9, [1.0, 1.0, 1.0, 2.0, math.nan, 2.0, 3.0, 3.0, 3.0], {},
     ValueError, "group, observation 5: expected a group label, found nan (missing)"),
    ("labels as a string", Y9, G9, {"labels": "abc"}, TypeError,
     "labels: expected a sequence or array, found a str"),
    ("four fixed labels", Y9, G9, {"labels": list("abcd")}, ValueError,
     "labels: expected 3 group labels, found 4"),
    ("a label outside the fixed order", Y9, G9, {"labels": list("abz")}, ValueError,
     "group, observation 7: expected one of the groups 'a', 'b', 'z', found 'c'"),
    ("threads as a float", Y9, G9, {"threads": 2.0}, TypeError,
     "threads: expected a whole number from 0 (one per core) to 4096, found 2.0 (a float)"),
    ("threads as a bool", Y9, G9, {"threads": True}, TypeError,
     "threads: expected a whole number from 0 (one per core) to 4096, found True (a bool)"),
    ("threads beyond any integer type", Y9, G9, {"threads": 10**30}, ValueError,
     "threads: expected a whole number from 0 (one per core) to 4096, found 1e+30"),
]


class WrongTypes(unittest.TestCase):
    def test_each_wrong_argument_raises_a_clear_error(self):
        for name, counts, groups, kwargs, error, message in BAD_ARGUMENTS:
            with self.subTest(name):
                with self.assertRaises(error) as raised:
                    quorvane.theta_ml(counts, groups, **kwargs)
                self.assertEqual(str(raised.exception), message)

    def test_labels_are_compared_by_their_text(self):
        # 1 and "1" are one group; the groups keep the objects first seen.
        fit = quorvane.theta_ml(Y9, [1, "1", 1, 2, 2, 2, 3.5, 3.5, 3.5])
        self.assertEqual(fit.groups, (1, 2, 3.5))
        self.assertEqual(fit.sizes, (3, 3, 3))

    def test_score_takes_one_set_of_counts(self):
        try:
            import numpy as np
        except ImportError:
            self.skipTest("needs numpy")
        with self.assertRaises(TypeError) as raised:
            quorvane.score(1.0, np.array([Y9, Y9]), G9)
        self.assertEqual(str(raised.exception),
                         "counts: expected a one-dimensional array, found an array of shape (2, 9)")

    def test_score_needs_a_finite_positive_theta(self):
        for theta, error in [(0.0, ValueError), (-1, ValueError), (math.inf, ValueError),
                             (math.nan, ValueError), ("1", TypeError), (None, TypeError),
                             (True, TypeError), (1j, TypeError)]:
            with self.subTest(theta=theta):
                with self.assertRaisesRegex(error, r"^theta: expected a finite number greater "
                                                   r"than 0, found "):
                    quorvane.score(theta, Y9, G9)


if __name__ == "__main__":
    unittest.main()
