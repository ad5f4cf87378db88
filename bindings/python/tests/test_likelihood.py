"""The likelihood behind an estimate: the test of overdispersion against
MASS, the profile interval against its definition and against mpmath, its
edges, and the picture."""

import io
import math
import os
import subprocess
import sys
import unittest

import quorvane

from .datasets import MASS_CASES
from .shared_fixtures import front_end_cases

try:
    import mpmath
except ImportError:
    mpmath = None
try:
    import matplotlib
    matplotlib.use("Agg")
except ImportError:
    matplotlib = None

CASES = {c["name"]: c for c in front_end_cases()}
Q95 = 3.841458820694124  # the chi-square(1) quantile at 0.95


def fit_of(name):
    case = CASES[name]
    return quorvane.theta_ml(case["counts"], case["groups"])


class OverdispersionTest(unittest.TestCase):
    def test_log_likelihoods_and_lr_agree_with_mass(self):
        # logLik(glm.nb) is taken at glm.nb's theta, within 1e-8 of ours:
        # at the maximum that moves l by far less than 1e-9 relative.
        for name, counts, groups, _, _, nb, poisson in MASS_CASES:
            with self.subTest(name):
                fit = quorvane.theta_ml(counts, groups)
                self.assertLess(abs(fit.log_likelihood / nb - 1), 1e-9)
                self.assertLess(abs(fit.poisson_log_likelihood / poisson - 1), 1e-12)
                lr = 2 * (nb - poisson)
                self.assertLess(abs(fit.lr_statistic - lr), 1e-7 * max(1, lr))
                self.assertAlmostEqual(fit.p_value / (0.5 * math.erfc(math.sqrt(lr / 2))), 1,
                                       delta=1e-6)

    def test_no_evidence_of_overdispersion_is_lr_0_and_p_1(self):
        for name in ("under_dispersed", "equal_counts"):
            with self.subTest(name):
                fit = fit_of(name)
                self.assertEqual((fit.lr_statistic, fit.p_value), (0.0, 1.0))

    def test_no_information_has_no_test_by_the_mle(self):
        # The library's method keeps LR 0, p 1 there, as it always gave.
        for name in ("all_zero", "one_observation_per_group"):
            with self.subTest(name):
                case = CASES[name]
                fit = fit_of(name)
                self.assertEqual((fit.theta, fit.se, fit.dispersion), (None, None, None))
                self.assertEqual((fit.lr_statistic, fit.p_value), (None, None))
                self.assertEqual(fit.conf_int(), (None, None))
                library = quorvane.theta_ml(case["counts"], case["groups"], method="library")
                self.assertEqual(library.outcome, CASES[name]["outcome"] if name == "all_zero"
                                 else "no-overdispersion")
                self.assertEqual((library.lr_statistic, library.p_value), (0.0, 1.0))


class ProfileInterval(unittest.TestCase):
    def test_ends_lie_on_the_cut_either_side_of_the_estimate(self):
        fits = [(c[0], quorvane.theta_ml(c[1], c[2])) for c in MASS_CASES]
        fits += [(name, fit_of(name)) for name, c in CASES.items() if c["outcome"] == "estimate"]
        for name, fit in fits:
            for level in (0.5, 0.95, 0.999):
                with self.subTest(name, level=level):
                    lower, upper = fit.conf_int(level=level)
                    q = 2 * _erfinv(level) ** 2
                    self.assertTrue(0 < lower < fit.theta < upper, (lower, fit.theta, upper))
                    self.assertAlmostEqual(fit.deviance(lower), q, delta=1e-8 * q)
                    if upper < math.inf:
                        self.assertAlmostEqual(fit.deviance(upper), q, delta=1e-8 * q)
                    else:  # the profile never reaches the cut: the test's LR is below it
                        self.assertLessEqual(fit.lr_statistic, q)

    def test_edges(self):
        # InsectSprays C, D, E: a finite estimate whose upper end is +inf,
        # since even a Poisson model is within the cut (LR 0.28).
        name, counts, groups = MASS_CASES[2][:3]
        cde = quorvane.theta_ml(counts, groups)
        self.assertEqual(cde.outcome, "estimate")
        self.assertEqual(cde.conf_int()[1], math.inf)
        under = fit_of("under_dispersed")
        lower, upper = under.conf_int()
        self.assertTrue(0 < lower < math.inf)
        self.assertEqual(upper, math.inf)
        self.assertAlmostEqual(under.deviance(lower), Q95, delta=1e-8)
        library_zero = quorvane.theta_ml(CASES["all_zero"]["counts"], CASES["all_zero"]["groups"],
                                         method="library")
        self.assertTrue(all(math.isnan(e) for e in library_zero.conf_int()))

    @unittest.skipIf(mpmath is None, "needs mpmath")
    def test_ends_agree_with_mpmath(self):
        # l(theta) from its definition in log-gamma terms at 40 digits, the
        # ends by bisection on ln theta; the contract is 1e-6 relative.
        for name, counts, groups, *_ in MASS_CASES[:3]:
            with self.subTest(name):
                fit = quorvane.theta_ml(counts, groups)
                lower, upper = fit.conf_int()
                ref_lower, ref_upper = _mpmath_interval(counts, groups, fit.theta, Q95)
                self.assertLess(abs(lower / ref_lower - 1), 1e-6)
                if ref_upper is None:
                    self.assertEqual(upper, math.inf)
                else:
                    self.assertLess(abs(upper / ref_upper - 1), 1e-6)

    def test_bad_levels(self):
        fit = fit_of("warpbreaks_by_tension")
        for level, error, message in [
                (1.5, ValueError, "level: expected a number between 0 and 1 (both excluded), "
                                  "found 1.5"),
                (0, ValueError, "level: expected a number between 0 and 1 (both excluded), "
                                "found 0"),
                ("0.95", TypeError, "level: expected a number between 0 and 1, found '0.95' "
                                    "(a str)")]:
            for what, call in [("conf_int", fit.conf_int), ("profile", fit.profile),
                               ("plot", fit.plot)]:
                with self.subTest(level=level, method=what):
                    with self.assertRaises(error) as raised:
                        call(level=level)
                    self.assertEqual(str(raised.exception), message)

    def test_profile_points(self):
        fit = fit_of("warpbreaks_by_tension")
        thetas, deviances = fit.profile(points=101)
        self.assertEqual(len(thetas), 101)
        self.assertEqual(thetas, sorted(thetas))
        lower, upper = fit.conf_int()
        self.assertTrue(thetas[0] < lower and upper < thetas[-1])
        self.assertTrue(all(d >= 0 for d in deviances))
        self.assertEqual(fit_of("all_zero").profile(), ([], []))
        with self.assertRaisesRegex(ValueError, "^points: expected at least 2, found 1$"):
            fit.profile(points=1)


@unittest.skipIf(matplotlib is None, "needs matplotlib")
class Picture(unittest.TestCase):
    def test_each_kind_of_profile_renders(self):
        cde = MASS_CASES[2]
        for name, fit in [("estimate", fit_of("warpbreaks_by_tension")),
                          ("no overdispersion", fit_of("under_dispersed")),
                          ("open upper end", quorvane.theta_ml(cde[1], cde[2]))]:
            with self.subTest(name):
                ax = fit.plot()
                lower, upper = fit.conf_int()
                legend = [t.get_text() for t in ax.get_legend().get_texts()]
                self.assertIn(f"95% profile interval [{lower:.4g}, "
                              f"{'∞' if upper == math.inf else format(upper, '.4g')}]", legend)
                self.assertEqual(ax.get_xscale(), "log")
                png = io.BytesIO()
                ax.figure.savefig(png, format="png")
                self.assertEqual(png.getvalue()[:8], b"\x89PNG\r\n\x1a\n")
                # The legend lies outside the axes, so it covers no curve;
                # the interval (below the cut) gets a good part of the height.
                renderer = ax.figure.canvas.get_renderer()
                self.assertLessEqual(ax.get_legend().get_window_extent(renderer).y1,
                                     ax.get_window_extent(renderer).y0)
                bottom, top = ax.get_ylim()
                self.assertGreater(Q95 / (top - bottom), 0.35)
                import matplotlib.pyplot as plt
                plt.close(ax.figure)

    def test_no_picture_without_an_interval(self):
        with self.assertRaisesRegex(ValueError, "^no profile to plot: the outcome is "
                                                "no-information"):
            fit_of("all_zero").plot()


class WithoutMatplotlib(unittest.TestCase):
    def test_plot_says_which_package_is_missing(self):
        program = ("import sys; sys.modules['matplotlib'] = None\n"
                   "import quorvane\n"
                   "fit = quorvane.theta_ml([1, 5, 0, 2, 3, 3, 9, 0, 4], list('aaabbbccc'))\n"
                   "try:\n"
                   "    fit.plot()\n"
                   "except ImportError as e:\n"
                   "    print(e)\n")
        r = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True,
                           cwd=os.path.dirname(os.path.abspath(__file__)), timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("fit.plot() needs matplotlib", r.stdout)
        self.assertIn("python3-matplotlib", r.stdout)


def _erfinv(p):
    """erf^-1 by bisection: the cut 2 erfinv(level)^2 from the standard
    library alone, independently of the core's quantile."""
    lo, hi = 0.0, 10.0
    for _ in range(200):
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if math.erf(mid) < p else (lo, mid)
    return (lo + hi) / 2


def _mpmath_interval(counts, groups, theta_hat, q):
    mp = mpmath.mp
    mp.dps = 40
    by_group = {}
    for y, g in zip(counts, groups):
        by_group.setdefault(g, []).append(y)

    def loglik(theta):
        theta = mpmath.mpf(theta)
        total = mpmath.mpf(0)
        for ys in by_group.values():
            mu = mpmath.mpf(sum(ys)) / len(ys)
            for y in ys:
                total += (mpmath.loggamma(y + theta) - mpmath.loggamma(theta)
                          - mpmath.loggamma(y + 1) + theta * mpmath.log(theta / (theta + mu))
                          + (y * mpmath.log(mu / (theta + mu)) if y else 0))
        return total

    top = loglik(theta_hat)

    def excess(u):  # D(e^u) - q
        return 2 * (top - loglik(mpmath.exp(u))) - q

    def end(direction):
        inside = mpmath.log(theta_hat)
        step = mpmath.mpf(1) / 8
        while excess(inside + direction * step) < 0:
            inside += direction * step
            step *= 2
            if abs(inside) > 60:
                return None
        outside = inside + direction * step
        for _ in range(80):
            mid = (inside + outside) / 2
            inside, outside = (mid, outside) if excess(mid) < 0 else (inside, mid)
        return float(mpmath.exp((inside + outside) / 2))

    return end(-1), end(+1)


if __name__ == "__main__":
    unittest.main()
