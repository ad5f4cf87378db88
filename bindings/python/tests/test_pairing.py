"""Which label goes with which count: numbers are grouped by their exact
value."""

import unittest

import quorvane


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


if __name__ == "__main__":
    unittest.main()
