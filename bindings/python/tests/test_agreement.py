"""theta_ml against established tools: MASS::glm.nb (recorded) and statsmodels."""

import math
import unittest
import warnings

import quorvane

from .datasets import MASS_CASES
from .optional_modules import np, sm


def rel(a, b):
    return abs(a - b) / abs(b)


class AgreementWithMASS(unittest.TestCase):
    def test_theta_and_standard_error(self):
        # Measured: the MLE within 1.5e-11 of glm.nb's theta (housing by
        # satisfaction, where glm.nb's own stop is the limit), the library's
        # newton_Shape (|S| < 1e-6) within 4.7e-7. glm.nb's SE.theta is
        # taken at its last iterate: 1e-5 for both.
        for name, counts, groups, theta, se, *_ in MASS_CASES:
            for method, tolerance in (("mle", 1e-10), ("library", 1e-6)):
                with self.subTest(name, method=method):
                    fit = quorvane.theta_ml(counts, groups, method=method)
                    self.assertEqual(fit.outcome, quorvane.ESTIMATE)
                    self.assertLess(rel(fit.theta, theta), tolerance)
                    self.assertLess(rel(fit.se, se), 1e-5)


@unittest.skipIf(np is None or sm is None, "needs numpy and statsmodels")
class AgreementWithStatsmodels(unittest.TestCase):
    """statsmodels' NB2 regression on group indicators: alpha = 1/theta.

    At the maximum the information matrix has no cross term between the
    group coefficients and alpha (the group residuals sum to zero), so the
    standard error of theta is that of alpha times 1/alpha^2.
    """

    def fit_statsmodels(self, counts, groups):
        labels = sorted(set(groups))
        y = np.asarray(counts, dtype=float)
        x = np.array([[g == label for label in labels] for g in groups],
                     dtype=float)
        # Newton's method from statsmodels' default start often leaves the
        # domain (nan); from its own BFGS solution it converges tightly.
        model = sm.NegativeBinomial(y, x, loglike_method="nb2")
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            start = model.fit(method="bfgs", maxiter=500, disp=0).params
            r = model.fit(start_params=start, method="newton", maxiter=100,
                          tol=1e-12, disp=0)
        alpha, se_alpha = r.params[-1], r.bse[-1]
        if not (r.mle_retvals["converged"] and np.all(np.isfinite(r.params))
                and alpha > 1e-8):
            return None
        return 1 / alpha, se_alpha / alpha**2

    def check(self, name, counts, groups):
        # Measured on the data sets from R: the MLE within 8.6e-13 of
        # statsmodels' theta and 1.5e-12 of its SE (Newton to tol 1e-12);
        # the library's theta within 4.7e-7, its SE a central difference.
        with self.subTest(name):
            ref = self.fit_statsmodels(counts, groups)
            if ref is None:
                return False
            fit = quorvane.theta_ml(counts, groups)
            self.assertLess(rel(fit.theta, ref[0]), 1e-10)
            self.assertLess(rel(fit.se, ref[1]), 1e-10)
            fit = quorvane.theta_ml(counts, groups, method="library")
            self.assertLess(rel(fit.theta, ref[0]), 1e-5)
            self.assertLess(rel(fit.se, ref[1]), 1e-4)
            return True

    def test_data_sets_from_r(self):
        for name, counts, groups, *_ in MASS_CASES:
            self.assertTrue(self.check(name, counts, groups),
                            f"statsmodels did not converge on {name}")

    def test_simulated_negative_binomial_counts(self):
        rng = np.random.default_rng(20261222)
        converged = 0
        for theta in (0.3, 1.0, 4.0, 25.0):
            for n, means in ((15, (0.5, 3.0, 8.0)), (120, (20.0, 2.0, 60.0))):
                mu = np.repeat(means, n)
                counts = rng.negative_binomial(theta, theta / (theta + mu))
                groups = np.repeat(["a", "b", "c"], n)
                if counts.sum() == 0:
                    continue
                converged += self.check(f"theta {theta}, n {n}, means {means}",
                                        counts, groups)
        self.assertGreaterEqual(converged, 6, "statsmodels rarely converged")


if __name__ == "__main__":
    unittest.main()
