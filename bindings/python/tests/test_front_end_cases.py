"""The shared fixture of every front end: the same data give the same group
order, sizes, mean bits, and by each method the theta, SE and outcome, as on
the command line and in R, from every form of Python input that holds the
same numbers."""

import array
import math
import unittest

import quorvane

from .shared_fixtures import METHODS, bad_inputs, front_end_cases, same_bits
from .optional_modules import np, pd

CASES = front_end_cases()
BY_METHOD = [case for method in METHODS for case in front_end_cases(method)]


def input_forms(counts, groups):
    """(form, counts, groups): one set of numbers in the containers users
    hold them in."""
    forms = [
        ("lists", list(counts), list(groups)),
        ("tuples", tuple(counts), tuple(groups)),
        ("a generator and a tuple", (y for y in counts), tuple(groups)),
        ("whole floats", [float(y) for y in counts], groups),
        ("array.array int64", array.array("q", counts), groups),
        ("array.array double", array.array("d", counts), groups),
        ("array.array uint32", array.array("I", counts), groups),
    ]
    if np is not None:
        forms += [(f"numpy {t}", np.array(counts, dtype=t), np.array(groups))
                  for t in ("int32", "int64", ">i8", "uint32", "uint64", "float64", "float32",
                            "object")
                  if t != "float32" or max(counts) < 2**24]
        wide = np.zeros((len(counts), 3), dtype=np.int64)
        wide[:, 1] = counts
        forms.append(("numpy column of a matrix (strided)", wide[:, 1], list(groups)))
        forms.append(("numpy scalars in a list", [np.int64(y) for y in counts], groups))
    if pd is not None:
        forms.append(("pandas Series", pd.Series(counts), pd.Series(groups)))
        forms.append(("pandas nullable Int64, a Categorical in the order of appearance",
                      pd.Series(counts, dtype="Int64"),
                      pd.Categorical(groups, categories=list(dict.fromkeys(groups)))))
    return forms


class FrontEndCases(unittest.TestCase):
    def assert_case(self, fit, case):
        self.assertEqual(fit.groups, case["labels"])
        self.assertEqual(fit.sizes, case["sizes"])
        self.assertEqual([m.hex() for m in fit.means], [m.hex() for m in case["means"]])
        self.assertTrue(same_bits(fit.theta, case["theta"]), (fit.theta, case["theta"]))
        self.assertTrue(same_bits(fit.se, case["se"]), (fit.se, case["se"]))
        self.assertEqual(fit.outcome, case["outcome"])
        self.assertEqual(fit.method, case["method"])
        theta = case["theta"]
        self.assertTrue(same_bits(fit.dispersion, None if theta is None else
                                  1 / theta if theta else math.inf))

    def test_every_case_in_every_input_form(self):
        for case in CASES:
            for form, counts, groups in input_forms(case["counts"], case["groups"]):
                with self.subTest(case["name"], form=form):
                    self.assert_case(quorvane.theta_ml(counts, groups), case)

    def test_every_case_by_each_method(self):
        for case in BY_METHOD:
            with self.subTest(case["name"], method=case["method"]):
                self.assert_case(quorvane.theta_ml(case["counts"], case["groups"],
                                                   method=case["method"]), case)

    def test_interval_and_test_give_the_fixture_bits(self):
        for case in BY_METHOD:
            with self.subTest(case["name"], method=case["method"]):
                fit = quorvane.theta_ml(case["counts"], case["groups"], method=case["method"])
                for got, want in zip(fit.conf_int(), case["interval"]):
                    self.assertTrue(same_bits(got, want), (got, want))
                self.assertTrue(same_bits(fit.lr_statistic, case["lr"]), (fit.lr_statistic, case["lr"]))
                self.assertTrue(same_bits(fit.p_value, case["p"]), (fit.p_value, case["p"]))

    def test_fixed_labels_in_the_default_order_give_the_same_bits(self):
        for case in CASES:
            with self.subTest(case["name"]):
                self.assert_case(quorvane.theta_ml(case["counts"], case["groups"],
                                                   labels=case["labels"]), case)

    def test_fixed_labels_reorder_the_groups_and_may_leave_one_empty(self):
        case = CASES[0]
        a, b, c = case["labels"]
        fit = quorvane.theta_ml(case["counts"], case["groups"], labels=[c, a, b])
        self.assertEqual(fit.groups, (c, a, b))
        self.assertEqual(fit.sizes, tuple(case["sizes"][k] for k in (2, 0, 1)))
        self.assertLess(abs(fit.theta / case["theta"] - 1), 1e-12)
        kept = [(y, g) for y, g in zip(case["counts"], case["groups"]) if g != c]
        empty = quorvane.theta_ml([y for y, _ in kept], [g for _, g in kept], labels=[a, b, c])
        self.assertEqual(empty.sizes[2], 0)
        self.assertEqual(empty.means[2], 0.0)

    @unittest.skipIf(np is None, "needs numpy")
    def test_every_case_as_a_matrix_row_gives_the_same_bits(self):
        # In a matrix's arrays what a single fit gives as None is nan.
        def array_value(x):
            return math.nan if x is None else x

        for case in BY_METHOD:
            with self.subTest(case["name"], method=case["method"]):
                row = np.array([case["counts"], case["counts"]])
                fits = quorvane.theta_ml(row, case["groups"], threads=2, method=case["method"])
                self.assertEqual(fits.groups, case["labels"])
                self.assertEqual(fits.method, case["method"])
                for i in range(2):
                    self.assertTrue(same_bits(fits.theta[i], array_value(case["theta"])))
                    self.assertTrue(same_bits(fits.se[i], array_value(case["se"])))
                    self.assertEqual(fits.outcome[i], case["outcome"])

    def test_score_is_zero_near_the_estimate_and_changes_sign(self):
        case = front_end_cases("library")[0]
        theta = case["theta"]
        s = [quorvane.score(t, case["counts"], case["groups"])
             for t in (theta / 2, theta, theta * 2)]
        self.assertGreater(s[0], 0)
        self.assertLess(abs(s[1]), 1e-6)
        self.assertLess(s[2], 0)
        fit = quorvane.theta_ml(case["counts"], case["groups"], method="library")
        self.assertEqual(fit.score(theta / 2).hex(), s[0].hex())


# Python's name for each option of the fixture, and calls that give the
# option that value: theta to the score and the profile deviance, threads to
# a matrix fit, level to an interval (of one fit and of a matrix's rows),
# the group order as labels=.
OPTION_NAMES = {"theta": "theta", "threads": "threads", "level": "level", "order": "labels"}


def option_calls(option, value, counts, groups):
    if option == "theta":
        yield "score", lambda: quorvane.score(value, counts, groups)
        fit = quorvane.theta_ml(counts, groups)
        yield "fit.score", lambda: fit.score(value)
        yield "fit.deviance", lambda: fit.deviance(value)
    elif option == "threads":
        if np is not None:
            yield "a matrix", lambda: quorvane.theta_ml(np.array([counts, counts]), groups,
                                                        threads=value)
    elif option == "level":
        fit = quorvane.theta_ml(counts, groups)
        yield "conf_int", lambda: fit.conf_int(level=value)
        if np is not None:
            yield "a matrix", lambda: quorvane.theta_ml(np.array([counts, counts]), groups,
                                                        level=value)
    elif option == "order":
        yield "theta_ml", lambda: quorvane.theta_ml(counts, groups, labels=value)
        yield "score", lambda: quorvane.score(1.0, counts, groups, labels=value)
        if np is not None:
            yield "a matrix", lambda: quorvane.theta_ml(np.array([counts, counts]), groups,
                                                        labels=value)
    else:
        raise AssertionError(f"an option the fixture gives that Python does not know: {option}")


class BadData(unittest.TestCase):
    """Data that are not counts of three groups, and options outside their
    range, raise ValueError with the core's message, the one every front
    end shows, and return nothing."""

    def forms(self, counts, groups):
        yield "list", counts, groups
        if np is not None:
            yield "numpy float64", np.array([math.nan if y is None else y for y in counts],
                                            dtype=float), np.array(groups)
            if all(isinstance(y, int) for y in counts):
                yield "numpy int64", np.array(counts, dtype=np.int64), groups

    def test_every_bad_input_raises_the_cores_message(self):
        for name, counts, groups, method, option, _, message in bad_inputs():
            if option:
                continue
            for form, c, g in self.forms(counts, groups):
                with self.subTest(name, form=form):
                    with self.assertRaises(ValueError) as raised:
                        quorvane.theta_ml(c, g, method=method)
                    self.assertEqual(str(raised.exception), message)
                    if np is not None and method != "mle":
                        with self.assertRaises(ValueError) as raised:
                            quorvane.theta_ml(np.array([counts, counts]), groups, method=method)
                        self.assertEqual(str(raised.exception), message)
                    if method == "mle":
                        with self.assertRaises(ValueError) as raised:
                            quorvane.score(1.0, c, g)
                        self.assertEqual(str(raised.exception), message)

    def test_every_bad_option_raises_the_cores_message_after_its_name(self):
        options = [row for row in bad_inputs() if row[4]]
        self.assertTrue(options)
        for name, counts, groups, _, option, value, message in options:
            for call, run in option_calls(option, value, counts, groups):
                with self.subTest(name, call=call):
                    with self.assertRaises(ValueError) as raised:
                        run()
                    self.assertEqual(str(raised.exception),
                                     f"{OPTION_NAMES[option]}: {message}")


if __name__ == "__main__":
    unittest.main()
