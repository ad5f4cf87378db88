"""The result objects: what a user reads from them, and the interval."""

import sys
import threading
import unittest

import quorvane

from .datasets import WARPBREAKS_BREAKS, WARPBREAKS_TENSION
from .shared_fixtures import front_end_cases, same_bits

CASES = {c["name"]: c for c in front_end_cases()}
WARPBREAKS = CASES["warpbreaks_by_tension"]


def fit_of(name):
    case = CASES[name]
    return quorvane.theta_ml(case["counts"], case["groups"])


class SingleEstimate(unittest.TestCase):
    def test_float_and_repr(self):
        fit = fit_of("warpbreaks_by_tension")
        self.assertIs(type(float(fit)), float)
        self.assertEqual(float(fit), WARPBREAKS["theta"])
        # R's warpbreaks, whose glm.nb estimate is 9.15503 (SE 2.29802).
        fit = quorvane.theta_ml(WARPBREAKS_BREAKS, WARPBREAKS_TENSION)
        self.assertEqual(repr(fit),
                         "ThetaFit(theta=9.155029, se=2.298017, outcome='estimate', "
                         "method='mle', groups=('L', 'M', 'H'), sizes=(18, 18, 18), "
                         "means=(36.38889, 26.38889, 21.66667))")

    def test_str_summarises_estimate_interval_test_and_groups(self):
        fit = quorvane.theta_ml(WARPBREAKS_BREAKS, WARPBREAKS_TENSION)
        lower, upper = fit.conf_int()
        self.assertEqual(str(fit).splitlines(), [
            "theta = 9.155029 (dispersion 0.1092296), SE 2.298017: estimate",
            "method: maximum likelihood (mle)",
            f"95% profile-likelihood interval [{lower:.7g}, {upper:.7g}]",
            f"test of overdispersion: LR = {fit.lr_statistic:.7g}, p = {fit.p_value:.3g}",
            "groups: 'L' (n = 18, mean 36.38889), 'M' (n = 18, mean 26.38889), "
            "'H' (n = 18, mean 21.66667)"])
        self.assertEqual(str(fit_of("all_zero")).splitlines()[:2],
                         ["theta: none (no-information: the data say nothing about dispersion)",
                          "method: maximum likelihood (mle)"])

    def test_interval_holds_the_estimate_and_widens_with_the_level(self):
        fit = fit_of("warpbreaks_by_tension")
        lo95, hi95 = fit.conf_int()
        lo99, hi99 = fit.conf_int(level=0.99)
        self.assertTrue(0 < lo99 < lo95 < fit.theta < hi95 < hi99)

    def test_a_pickled_fit_keeps_its_method_numbers_interval_and_test(self):
        import pickle
        case = CASES["bracket_at_6_25"]
        for method in ("mle", "library"):
            with self.subTest(method):
                fit = quorvane.theta_ml(case["counts"], case["groups"], method=method)
                copy = pickle.loads(pickle.dumps(fit))
                self.assertEqual(repr(copy), repr(fit))
                self.assertEqual(copy.method, method)
                self.assertEqual(copy.conf_int(level=0.9), fit.conf_int(level=0.9))
                self.assertEqual((copy.lr_statistic, copy.p_value),
                                 (fit.lr_statistic, fit.p_value))
                self.assertEqual(copy.score(2.0), fit.score(2.0))

    def test_threads_estimating_at_once_get_their_own_results(self):
        names = list(CASES) * 4
        results = [None] * len(names)

        def work(i):
            results[i] = fit_of(names[i]).theta

        threads = [threading.Thread(target=work, args=(i,)) for i in range(len(names))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for name, theta in zip(names, results):
            self.assertTrue(same_bits(theta, CASES[name]["theta"]), name)


class Conventions(unittest.TestCase):
    """What users bring from statsmodels: conf_int(alpha), summary(), nobs."""

    def test_conf_int_takes_alpha_as_statsmodels_does_or_a_level(self):
        fit = fit_of("warpbreaks_by_tension")
        self.assertEqual(fit.conf_int(), fit.conf_int(0.05))
        self.assertEqual(fit.conf_int(0.05), fit.conf_int(level=0.95))
        self.assertEqual(fit.conf_int(alpha=0.01), fit.conf_int(level=0.99))
        lower, upper = fit.conf_int(0.5)
        self.assertTrue(fit.conf_int()[0] < lower < fit.theta < upper < fit.conf_int()[1])
        with self.assertRaises(TypeError) as raised:
            fit.conf_int(0.05, level=0.95)
        self.assertEqual(str(raised.exception), "conf_int: give alpha or level=, not both")
        for alpha in (0, 1, 1.5, float("nan")):
            with self.subTest(alpha=alpha):
                with self.assertRaisesRegex(ValueError, r"^alpha: expected a number between 0 "
                                                        r"and 1 \(both excluded\), found "):
                    fit.conf_int(alpha)
        with self.assertRaises(TypeError):
            fit.conf_int("0.05")

    def test_summary_and_nobs(self):
        fit = quorvane.theta_ml(WARPBREAKS_BREAKS, WARPBREAKS_TENSION)
        self.assertEqual(fit.nobs, 54)
        summary = fit.summary()
        self.assertEqual(summary.as_text(), str(fit))
        self.assertEqual(str(summary), str(fit))
        self.assertEqual(repr(summary), str(fit))


class Immutable(unittest.TestCase):
    def test_a_fit_cannot_be_changed(self):
        fit = fit_of("warpbreaks_by_tension")
        for name in ("theta", "se", "outcome", "groups", "sizes", "method", "anything"):
            with self.subTest(name):
                with self.assertRaises(AttributeError):
                    setattr(fit, name, 1.0)
        with self.assertRaises(AttributeError):
            del fit.theta
        self.assertEqual(fit.theta, WARPBREAKS["theta"])

    def test_the_interval_and_the_test_are_computed_once_and_kept(self):
        class Counting:
            """The core's data, counting the calls that compute a profile."""

            def __init__(self, data):
                self.data, self.calls = data, []

            def fit(self):
                return self.data.fit()

            def interval(self, level):
                self.calls.append(f"interval at {level}")
                return self.data.interval(level)

            def likelihood(self):
                self.calls.append("likelihood")
                return self.data.likelihood()

        made = fit_of("warpbreaks_by_tension")
        data = Counting(made._data)
        fit = quorvane.ThetaFit(data, made.groups, data.fit())
        first = str(fit)
        for _ in range(3):
            self.assertEqual(str(fit), first)
            fit.conf_int()
            fit.summary()
            fit.lr_statistic
        fit.conf_int(level=0.99)
        fit.conf_int(0.01)
        self.assertEqual(sorted(data.calls), ["interval at 0.95", "interval at 0.99", "likelihood"])
        self.assertEqual(fit.conf_int(), made.conf_int())


class Process(unittest.TestCase):
    def test_importing_the_package_leaves_subnormals_alone(self):
        # A module linked with fast-math start-up code sets flush-to-zero
        # for the whole process, which would also cut the estimator's
        # downward search short.
        self.assertGreater(sys.float_info.min / 2, 0.0)


if __name__ == "__main__":
    unittest.main()
