"""Which label goes with which count, and in which order the groups come:
pandas objects are paired by name, never by position; a Categorical keeps
its categories' order, as an R factor keeps its levels'; numbers are
grouped by their exact value; a masked array is refused rather than read
under its mask."""

import unittest

import quorvane

from .shared_fixtures import front_end_cases, same_bits
from .optional_modules import np, pd

CASE = next(c for c in front_end_cases() if c["name"] == "warpbreaks_by_tension")


def same_fit(a, b):
    return (same_bits(a.theta, b.theta) and same_bits(a.se, b.se) and a.groups == b.groups
            and a.sizes == b.sizes)


@unittest.skipIf(pd is None, "needs pandas")
class PandasByName(unittest.TestCase):
    def test_series_of_counts_and_of_groups_are_paired_by_index(self):
        names = [f"s{i}" for i in range(len(CASE["counts"]))]
        counts = pd.Series(CASE["counts"], index=names)
        groups = pd.Series(CASE["groups"], index=names)
        want = quorvane.theta_ml(CASE["counts"], CASE["groups"])
        order = list(range(len(names)))[::-1]
        self.assertTrue(same_fit(quorvane.theta_ml(counts, groups.iloc[order]), want))
        # Each Series on its own (or with a list) is taken as it stands.
        self.assertTrue(same_fit(quorvane.theta_ml(counts, CASE["groups"]), want))
        with self.assertRaisesRegex(ValueError, r"^group: a pandas Series is paired with the "
                                                r"counts by its index, which does not match "
                                                r"the counts' index: no label for 1 of the "
                                                r"counts' index \('s3'\); 1 not among"):
            quorvane.theta_ml(counts, groups.rename({"s3": "t3"}))

    def test_a_categorical_gives_the_group_order_of_its_categories(self):
        want = quorvane.theta_ml(CASE["counts"], CASE["groups"], labels=["H", "M", "L"])
        for name, groups in [
                ("a Categorical", pd.Categorical(CASE["groups"], categories=["H", "M", "L"])),
                ("a categorical Series", pd.Series(CASE["groups"], dtype="category")
                 .cat.reorder_categories(["H", "M", "L"])),
                ("a CategoricalIndex", pd.CategoricalIndex(CASE["groups"],
                                                           categories=["H", "M", "L"]))]:
            with self.subTest(name):
                self.assertTrue(same_fit(quorvane.theta_ml(CASE["counts"], groups), want))
        # labels= still rules; sorted categories are the default of pandas.
        groups = pd.Categorical(CASE["groups"])
        self.assertEqual(quorvane.theta_ml(CASE["counts"], groups).groups, ("H", "L", "M"))
        self.assertEqual(quorvane.theta_ml(CASE["counts"], groups, labels=list("LMH")).groups,
                         ("L", "M", "H"))

    def test_an_unused_category_is_named_with_how_to_drop_it(self):
        groups = pd.Categorical(CASE["groups"], categories=["H", "M", "L", "XL"])
        with self.assertRaises(ValueError) as raised:
            quorvane.theta_ml(CASE["counts"], groups)
        self.assertEqual(str(raised.exception),
                         "group: expected every category to have an observation, found 1 "
                         "unused ('XL'); drop unused categories with .remove_unused_categories() "
                         "(.cat.remove_unused_categories() on a Series), or give the groups' "
                         "order with labels=")
        dropped = quorvane.theta_ml(CASE["counts"], groups.remove_unused_categories())
        self.assertEqual(dropped.groups, ("H", "M", "L"))
        self.assertEqual(quorvane.theta_ml(CASE["counts"], groups, labels=list("HML")).groups,
                         ("H", "M", "L"))


class Labels(unittest.TestCase):
    def test_numbers_are_grouped_by_exact_value(self):
        y = [1, 5, 0, 2, 3, 3, 9, 0, 4]
        # 0.1 + 0.2 is not 0.3; 1 and 1.0 are one value; -0.0 is 0.
        fit = quorvane.theta_ml(y, [0.3, 0.3, 0.3, 0.1 + 0.2, 0.1 + 0.2, 0.1 + 0.2, 1, 1.0, 1])
        self.assertEqual(fit.groups, (0.3, 0.30000000000000004, 1))
        with self.assertRaisesRegex(ValueError, r"found a fourth, '0.30000000000000004'"):
            quorvane.theta_ml(y + [1], [0.0, -0.0, 0.0, 2, 2, 2, 0.3, 0.3, 0.3, 0.1 + 0.2])
        fit = quorvane.theta_ml(y, [0.0, -0.0, 0.0, 2, 2, 2, 1e16, 1e16, 1e16])
        self.assertEqual(fit.sizes, (3, 3, 3))

    @unittest.skipIf(np is None, "needs numpy")
    def test_a_masked_array_is_refused_unless_nothing_is_masked(self):
        y = np.ma.masked_array(CASE["counts"], mask=False)
        want = quorvane.theta_ml(CASE["counts"], CASE["groups"])
        self.assertTrue(same_fit(quorvane.theta_ml(y, CASE["groups"]), want))
        y[3] = np.ma.masked
        with self.assertRaises(TypeError) as raised:
            quorvane.theta_ml(y, CASE["groups"])
        self.assertEqual(str(raised.exception),
                         "counts: expected an array without masked entries, found a numpy "
                         "masked array with 1 masked; leave the masked observations out of "
                         "both counts and groups, or fill them (.filled(...))")
        g = np.ma.masked_array(CASE["groups"], mask=[i == 5 for i in range(len(y))])
        with self.assertRaisesRegex(TypeError, r"^group: expected an array without masked"):
            quorvane.theta_ml(CASE["counts"], g)


if __name__ == "__main__":
    unittest.main()
