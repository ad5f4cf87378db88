// The likelihood behind an estimate of theta: the log-likelihood, the
// profile-likelihood interval, the likelihood-ratio test of overdispersion
// and the profile deviance curve that pictures them.
//
// The model. Counts y_i in three groups g, negative binomial with group mean
// mu_g and common shape theta (variance mu + mu^2/theta). With each group's
// mean at its sample mean, which maximises the likelihood for every theta,
// the log-likelihood in theta is
//
//   l(theta) = sum_i [ ln G(y_i + theta) - ln G(theta) - ln y_i!
//                      + theta ln(theta/(theta + mu_g)) + y_i ln(mu_g/(theta + mu_g)) ],
//
// the full log density, constants (-ln y_i!) included, so it is what R's
// logLik(MASS::glm.nb(y ~ group)) reports, and l(+inf) is the Poisson
// log-likelihood sum_i [y_i ln mu_g - mu_g - ln y_i!] of logLik(glm(y ~ group,
// family = poisson)) (0 ln 0 = 0). Like the library's score, these routines
// read the pooled counts with the group sizes and means only: each group's
// sum is taken as N_g mu_g, which is what a group mean means. Its derivative
// is then exactly the library's score S(theta).
//
// The deviance D(theta) = 2[l(theta_hat) - l(theta)] and the interval at
// level L = 1 - alpha:  { theta : D(theta) <= q },  q = chi2_1 quantile at L.
//
// Evaluation without cancellation. No ln G(theta) of size theta ln theta
// enters a deviance. Relative to the Poisson limit,
//
//   E_P(theta) = l(theta) - l(+inf) = sum_i r(y_i, theta) - sum_g N_g b(mu_g, theta),
//   r(y, theta) = ln G(theta + y) - ln G(theta) - y ln theta = sum_{j<y} ln(1 + j/theta),
//   b(mu, theta) = (theta + mu) ln(1 + mu/theta) - mu,
//
// terms O(y^2/theta) at large theta; and relative to the theta -> 0 end, a
// form E_0 = E_P - C (C constant) whose terms are O(theta ln y) at small
// theta. D(theta) = 2[E(theta_hat) - E(theta)] takes the form whose terms
// are smaller at theta (E_0 below the pooled mean of the counts), so it is
// accurate to a few ulps of the sum of its terms' magnitudes: about 1e-12 on
// warpbreaks, and 1e-9 where counts of 1e6 that vary little meet theta of
// 1e6 (terms y^2/(2 theta) cancelling to sum (y - mu)^2/(2 theta)). How each
// term is computed, and its error, is in profile_likelihood.cpp. Measured
// against 40-digit mpmath (tests/profile, which prints these, at 7254a3e):
// the ends within 3.13e-9 relative over 112 data sets (the worst where
// counts near 4e4 meet theta near 3e4), 204 of 222 within 1e-12. l itself
// is a sum of terms (y ln mu, ln y!) that can be far larger than it: it
// keeps a few ulps of their sum, not of itself; LR = 2 E_P(theta_hat) keeps
// about 1e-12 of itself.
//
// The histogram forms (below), which the maximum-likelihood fit is profiled
// on, keep 1e-10 of every quantity where those sums lose it: l(+inf)
// regrouped so that no y ln y of the counts enters, l(theta_hat) from E_0
// where that form is the smaller, and E_P and D, where the one-pass sums'
// own error estimate exceeds 1e-13 of the result (counts far above their
// spread, theta far above the counts), as Gauss-Legendre integrals of the
// accurate score (D = 2 int_theta^theta_hat S). The array forms keep the
// bits they have always had. Measured against 50-digit mpmath by tests/mle,
// which asserts 1e-10 of every quantity on its 34 data sets but two of
// counts within 700 of 2^31 - 1, where the score itself keeps no more: there
// (at 7254a3e) the log-likelihood is within 5.5e-9, LR 5.1e-10 and the ends
// 1.2e-8 and 1.9e-9.
//
// The means must be the group means of the counts (as group_parameters
// makes them): the forms use sum_i y_i = sum_g N_g mu_g.
//
// The ends are roots of D(theta) = q in u = ln theta, bracketed by steps
// away from theta_hat that double in length and refined by Brent's method to
// 1e-12 in u (relative 1e-12 in theta); each is the crossing nearest
// theta_hat. The first step is 2 se/theta_hat (kept within [1/16, 1]), so
// the ends' last bits depend on fit.se as well as on theta_hat: pass the
// ShapeFit that fit_shape (or fit_maximum_likelihood, for the histogram
// forms) made to get the bits every front end gives. None of these routines
// calls the library: they need theta_hat (from a fit) and the data.
//
// Nothing comes from libm but sqrt (exact in IEEE 754): the logarithm is
// the library's correctly rounded one, and exp, log1p and erfc are built on
// it from plain arithmetic (portable_math.h). So the interval, the test and
// the curve are the same bits on every platform, as the estimate is
// (Linux x86-64 and the 32-bit Windows build agreed on 212 data sets at
// 45bfde1; the Windows suite checks the shared fixture's intervals and tests
// against the Linux bits on every run).
#ifndef QUORVANE_HOST_PROFILE_LIKELIHOOD_H
#define QUORVANE_HOST_PROFILE_LIKELIHOOD_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "count_histogram.h"
#include "group_summary.h"
#include "shape_fit.h"

namespace quorvane::host {

// l(theta) as above over the first N1 + N2 + N3 counts. theta = +inf gives
// the Poisson log-likelihood; theta = 0 the limit theta -> 0+, which is
// -inf when any count is positive; NaN for NaN or theta < 0.
double log_likelihood(const std::int32_t* counts, const GroupParameters& g, double theta) noexcept;

// l(+inf): the Poisson log-likelihood at the group means.
double poisson_log_likelihood(const std::int32_t* counts, const GroupParameters& g) noexcept;

// A level and its chi-square cut, checked once.
struct ProfileLevel {
    double level = 0.95;
    double cut = 0;  // q = chi2_1 quantile at `level` (3.8414588206941236 at 0.95)
};

// Throws UsageError (usage_error.h) unless 0 < level < 1:
//   "level: expected a number between 0 and 1 (both excluded), found 1.5".
// The command line exits 2 on it, R stop()s, Python raises ValueError.
ProfileLevel profile_level(double level);

// The profile-likelihood interval [lower, upper].
//   estimate (finite theta_hat): both ends found; upper = +inf where the
//     profile never rises above the cut as theta -> inf, which is where the
//     test's LR <= q (D increases towards LR beyond theta_hat). This happens
//     on real data with a finite theta_hat: the data cannot rule out Poisson.
//   no-overdispersion (theta_hat = +inf): [lower, +inf). Where the MLE
//     found the likelihood's peak beyond the search range
//     (fit.likelihood_maximiser finite), the profile is measured from it,
//     and beyond it D rises towards LR as for an estimate: upper is finite
//     where LR > q (the data rule out Poisson, though the peak lies past the
//     range in which theta is reported as an estimate).
//   boundary (theta_hat = 0): [0, upper]; no interval (NaN, NaN) where the
//     limit l(0+) is -inf, as it is whenever a count is positive.
//   no-estimate, no-information (every count 0: l is flat, nothing bounds
//     theta; or, for the MLE, no residual degrees of freedom): no interval,
//     lower = upper = NaN.
// lower = 0 where the profile stays below the cut all the way down to the
// least normal double (not reached with a positive count, where D grows like
// 2 n_+ |ln theta|); upper = +inf likewise beyond 1e300.
struct ProfileInterval {
    double lower = 0;
    double upper = 0;
};
ProfileInterval profile_interval(const std::int32_t* counts, const GroupParameters& g,
                                 const ShapeFit& fit, const ProfileLevel& level) noexcept;

// The likelihood-ratio test of theta = +inf (Poisson) against a finite
// theta: LR = 2[l(theta_hat) - l(+inf)], and its p-value against the mixture
// 1/2 chi2_0 + 1/2 chi2_1 (the null lies on the edge of the parameter space):
//   p = 1/2 erfc(sqrt(LR/2)) for LR > 0,  p = 1 for LR = 0.
// LR = 0 and p = 1 where theta_hat = +inf and the likelihood peaks there (the
// two likelihoods are equal), and for the library's no-information (l is
// flat: no evidence of anything). A no-overdispersion fit of the MLE whose
// likelihood peaks beyond the search range (fit.likelihood_maximiser
// finite) is tested at that peak, the supremum: LR = 2[l(peak) - l(+inf)]
// > 0. The MLE's no-information has no test: NaN, NaN. LR is never
// negative: the Poisson limit is part of the negative-binomial family, so a
// theta_hat whose likelihood falls below it (a local maximum) gives LR = 0.
// NaN, NaN for no-estimate and boundary (theta_hat = 0 is the other edge
// of the space, and l(0+) = -inf as soon as a count is positive).
struct OverdispersionTest {
    double lr = 0;
    double p_value = 1;
};
OverdispersionTest overdispersion_test(const std::int32_t* counts, const GroupParameters& g,
                                       const ShapeFit& fit) noexcept;

// Everything a front end shows: l(theta_hat), l(+inf), the test and the
// interval, in one pass over the data where they share work.
struct ProfileSummary {
    double log_likelihood = 0;          // the largest l: l(theta_hat), or l(likelihood_maximiser)
                                        // for an MLE no-overdispersion with a peak beyond the
                                        // search range; NaN for no-estimate and the MLE's
                                        // no-information
    double poisson_log_likelihood = 0;  // l(+inf)
    OverdispersionTest test;
    ProfileLevel level;
    ProfileInterval interval;
};
ProfileSummary profile_summary(const std::int32_t* counts, const GroupParameters& g,
                               const ShapeFit& fit, const ProfileLevel& level) noexcept;

// D(theta) = 2[l(theta_hat) - l(theta)] without cancellation (see above).
// NaN where there is no theta_hat (no-estimate) or l(theta_hat) is -inf;
// 0 everywhere for the library's no-information, NaN for the MLE's; +inf at
// theta = 0 with a positive count.
double profile_deviance(const std::int32_t* counts, const GroupParameters& g,
                        const ShapeFit& fit, double theta) noexcept;

// The theta range a picture of the profile shows: the interval with a
// margin on the log scale (a factor 2.5 beyond each finite end, a factor
// 100 beyond theta_hat or the finite end on an open side). Empty (NaN,
// NaN) where there is no interval.
struct ProfileRange {
    double theta_min = 0;
    double theta_max = 0;
};
ProfileRange profile_plot_range(const ShapeFit& fit, const ProfileInterval& interval) noexcept;

// `points` (>= 2) points (theta, D(theta)) equally spaced in ln theta from
// theta_min to theta_max (both included, positive and finite), for a plot.
struct ProfilePoint {
    double theta = 0;
    double deviance = 0;
};
std::vector<ProfilePoint> profile_curve(const std::int32_t* counts, const GroupParameters& g,
                                        const ShapeFit& fit, const ProfileRange& range,
                                        std::size_t points);

// The same from a histogram of the counts (count_histogram.h): what the
// maximum-likelihood fit is profiled on, in O(distinct values) per one-pass
// evaluation. Pass the ShapeFit that fit_maximum_likelihood made from the
// same histogram.
double log_likelihood(const CountHistogram& h, double theta) noexcept;
double poisson_log_likelihood(const CountHistogram& h) noexcept;
ProfileSummary profile_summary(const CountHistogram& h, const ShapeFit& fit,
                               const ProfileLevel& level) noexcept;
// The summary without the interval (lower = upper = NaN, level the
// default): the log-likelihoods and the test, the same bits as
// profile_summary's, for a caller that does not show the interval (the
// interval's two searches are most of the summary's cost).
ProfileSummary likelihood_summary(const CountHistogram& h, const ShapeFit& fit) noexcept;
double profile_deviance(const CountHistogram& h, const ShapeFit& fit, double theta) noexcept;
std::vector<ProfilePoint> profile_curve(const CountHistogram& h, const ShapeFit& fit,
                                        const ProfileRange& range, std::size_t points);

}  // namespace quorvane::host

#endif
