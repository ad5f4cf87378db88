// The maximum-likelihood estimate of theta: the root of the accurate score
// (score_and_curvature.h), found in three steps.
//
// 1. Bracket. The library's own search, on the accurate score: from
//    S(0.01), upwards through 0.01 * 5^k (k = 1 .. 11, exact products up to
//    488281.25) to the first candidate whose score is negative after a
//    positive one, or downwards by repeated division by 10 to the first
//    theta whose score is not negative. So the outcome follows the
//    library's rule: an estimate exactly when the score's first sign change
//    lies below 488281.25.
// 2. Refine. Newton's method in u = ln theta, where the score of theta >> y
//    falls like 1/theta^2 and Newton in theta overshoots: the step is
//    du = -S / (theta S'), taken as theta e^du, S and S' from one pass over
//    the counts (ScoreFunctions::both). It starts where the cubic in
//    1/theta through the bracket's two scores and slopes crosses 0, or,
//    where the search has only bounds there, the chord through the scores
//    (the score near its root is close to a multiple of 1/theta -
//    1/theta_hat), so that from the bracket's width of ln 5 a few steps
//    reach the root (start_in). The bracket
//    [lo, hi] (S(lo) > 0 > S(hi)) is kept at every step; a step that leaves
//    it, or that does not halve the step before last (Newton stalled or
//    oscillating), is replaced by bisection in u (theta = sqrt(lo) sqrt(hi)).
//    So every iteration either converges quadratically or halves the
//    bracket in u, and the root is reached in at most 60 bisections.
//    Where most positive counts lie above theta, the step is Newton's
//    corrected by the score's shape in the limit of large counts
//    (GammaLimitStep), which from the chord's start reaches the root in
//    one or two steps where Newton's method takes three or four; its first
//    step is taken from an estimate of S and S' (ScoreFunctions::estimate),
//    the accurate evaluations left for the bracket and the root.
// 3. Stop on a relative criterion: a Newton step below 4 eps in u (theta to
//    a few units in the last place), a bracket within 4 eps of itself, or a
//    Newton step that stalls where the score is within its own error bound
//    (its sign unknown: the bracket is no longer narrowed there, and the
//    computed score's noise floor is as far as the data and double
//    precision take the root). Never at a start value: the result is a
//    converged root.
//
// The standard error is 1 / sqrt(-S'(theta_hat)) from the analytic
// curvature (the observed information of theta at its estimate), the S'
// of the last step's evaluation: at theta_hat, or within 4 eps of it in u
// where the last Newton step was that small, which moves S' by a few ulps.
//
// Where the scan finds no sign change up to 488281.25 the outcome is
// no-overdispersion (theta = +inf), but the likelihood may still peak at a
// finite theta beyond the range: the scan goes on by factors of 5 up to
// kFarTheta to find that root, which the likelihood-ratio test needs (the
// supremum of the likelihood). The test at kFarTheta is made first, so data
// whose score stays positive (the common case) cost one evaluation more;
// two roots beyond 488281.25 that both lie below kFarTheta (a maximum and a
// minimum) are not looked for.
//
// Determinism: +, -, *, /, sqrt and the project's own logarithm and
// exponential only (portable_math.h), so the same bits on every platform.
#include "maximum_likelihood.h"

#include "packed_double.h"

#include <cmath>
#include <limits>

#include "portable_math.h"
#include "score_and_curvature.h"
#include "start_search.h"

namespace quorvane::host {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

constexpr double kFirstCandidate = start_search::kFirstTheta;
constexpr double kLastCandidate = start_search::kLastCandidate;  // 0.01 * 5^11
// 0.01 * 5^40, about 9.1e25: a root of the score beyond it has an LR below
// 1e-40 (LR ~ sum y^3 / theta^2 for theta >> y), which no test can tell
// from 0.
constexpr double kFarTheta = [] {
    double theta = kFirstCandidate;
    for (int k = 0; k < 40; ++k) theta *= 5.0;
    return theta;
}();
// The downward search stops at the least normal double: below it the score
// of a positive count (about n_+/theta) would overflow, and with every
// count 0 excluded the score is positive long before.
constexpr double kLeastTheta = std::numeric_limits<double>::min();
constexpr int kMaxIterations = 200;

// |x| <= bound: the sign of x is not known.
bool within_bound(const BoundedValue& s) noexcept {
    return std::fabs(s.value) <= s.error_bound;
}

// The root and the curvature S' at it (or within 4 eps of it), from which
// the standard error comes.
struct Root {
    double theta;
    BoundedValue curvature;
};

// An end of the bracket: theta, S(theta) (or a bound on it of its sign) and
// S'(theta) where the search has it (NaN where not).
struct BracketEnd {
    double theta, score, slope;
};

// The root in t of the cubic on [0, 1] with values g0 < 0 < g1 and slopes
// d0, d1 at its ends (Hermite's): Newton's method from the chord's root,
// kept inside the bracket that the values' signs narrow, bisection where a
// step leaves it; a few steps, for a start only.
double hermite_root(double g0, double d0, double g1, double d1) noexcept {
    double a = 0.0, b = 1.0;
    double t = g0 / (g0 - g1);
    for (int iteration = 0; iteration < 12; ++iteration) {
        const double t2 = t * t, t3 = t2 * t;
        const double value = (2.0 * t3 - 3.0 * t2 + 1.0) * g0 + (t3 - 2.0 * t2 + t) * d0 +
                             (3.0 * t2 - 2.0 * t3) * g1 + (t3 - t2) * d1;
        const double slope = (6.0 * t2 - 6.0 * t) * (g0 - g1) + (3.0 * t2 - 4.0 * t + 1.0) * d0 +
                             (3.0 * t2 - 2.0 * t) * d1;
        if (value < 0.0) a = t; else b = t;
        double next = t - value / slope;
        if (!(next > a && next < b)) next = 0.5 * (a + b);
        if (std::fabs(next - t) <= 1e-12) return next;
        t = next;
    }
    return t;
}

// The start inside [lo, hi]: where the score, taken as a function of
// w = 1/theta, crosses 0, from what the search knows of it. The score near
// its root is close to a multiple of 1/theta - 1/theta_hat (the gamma limit,
// counts above theta), so the chord through the bracket's two scores finds
// it to first order; where the search has the slopes S' at both ends
// (evaluated, not bounded), the cubic in w through both scores with both
// slopes, which on generated data of means 1 to 10^5 (12 to 999 counts)
// starts 0.00 to 4.5 percent from the root where the chord starts 0.4 to
// 94 percent away (the most at small means, where the score bends most over
// the bracket's factor of 5; below 1e-4 at means of 10^5). The geometric
// mean where the scores are not finite (the downward search's least theta).
double start_in(const BracketEnd& lo, const BracketEnd& hi) noexcept {
    if (!(std::isfinite(lo.score) && std::isfinite(hi.score)))
        return std::sqrt(lo.theta) * std::sqrt(hi.theta);
    const double w_lo = 1.0 / lo.theta, w_hi = 1.0 / hi.theta;
    if (std::isfinite(lo.slope) && std::isfinite(hi.slope) && hi.score < 0.0 && lo.score > 0.0) {
        // t from hi (0) to lo (1); dS/dt = (w_lo - w_hi) dS/dw, dS/dw = -theta^2 S'.
        const double length = w_lo - w_hi;
        const double t = hermite_root(hi.score, -length * (hi.theta * hi.theta) * hi.slope, lo.score,
                                      -length * (lo.theta * lo.theta) * lo.slope);
        const double theta = 1.0 / (w_hi + t * length);
        if (theta > lo.theta && theta < hi.theta) return theta;
    }
    const double w = w_hi + (w_lo - w_hi) * (-hi.score / (lo.score - hi.score));
    const double theta = 1.0 / w;
    if (theta > lo.theta && theta < hi.theta) return theta;
    return std::sqrt(lo.theta) * std::sqrt(hi.theta);
}

// psi(x), psi'(x) and psi''(x) for x > 0, for the model below (whose
// accuracy moves only the solver's steps and the curvature's extrapolation
// over the last of them, never the root it stops at): the recurrence up to
// z = x + k >= 12, then the asymptotic series
//   psi(z)   = ln z - 1/(2z) - 1/(12 z^2) + 1/(120 z^4) - 1/(252 z^6) + 1/(240 z^8),
//   psi'(z)  = 1/z + 1/(2 z^2) + 1/(6 z^3) - 1/(30 z^5) + 1/(42 z^7) - 1/(30 z^9),
//   psi''(z) = -1/z^2 - 1/z^3 - 1/(2 z^4) + 1/(6 z^6) - 1/(6 z^8) + 3/(10 z^10),
// the first term left out below 1e-10 of the leading one at z = 12 (the
// model needs far less).
struct Polygamma {
    double digamma, trigamma, tetragamma;
};

Polygamma polygamma(double x) noexcept {
    double shift = 0.0, shift_square = 0.0, shift_cube = 0.0;
    double z = x;
    while (z < 12.0) {
        const double inverse = 1.0 / z;
        const double square = inverse * inverse;
        shift += inverse;
        shift_square += square;
        shift_cube += square * inverse;
        z += 1.0;
    }
    const double w = 1.0 / z, w2 = w * w;
    const double digamma =
        portable_log(z) - 0.5 * w -
        w2 * (1.0 / 12 - w2 * (1.0 / 120 - w2 * (1.0 / 252 - w2 * (1.0 / 240))));
    const double trigamma =
        w + w2 * (0.5 + w * (1.0 / 6 - w2 * (1.0 / 30 - w2 * (1.0 / 42 - w2 * (1.0 / 30)))));
    const double tetragamma =
        -w2 * (1.0 + w * (1.0 + w * (0.5 - w2 * (1.0 / 6 - w2 * (1.0 / 6 - w2 * (3.0 / 10))))));
    return {digamma - shift, trigamma + shift_square, tetragamma - 2.0 * shift_cube};
}

// The score's shape where the positive counts lie far above theta:
// psi(y + theta) - psi(theta) -> ln y - psi(theta) and ln(theta/(theta + mu))
// -> ln theta - ln mu, so that
//   S(theta) = G(theta) + R(theta),  G(theta) = n ln theta - n_+ psi(theta),
// n the observations and n_+ those with a positive count, where the rest R
// varies like theta/y: nearly linear in theta, its curvature
//   R'' = sum_v m psi''(v + theta) + sum_k N_k / (theta + mu_k)^2
// small and slowly varying. A step from theta then solves
//   G(t) - G(theta) + S(theta) + R'(theta) (t - theta) + R''/2 (t - theta)^2 = 0
// for t (Newton's method on this scalar equation, to a last step of 2^-45:
// a coarser one moves the root the solver stops at by tens of ulps), with
// R'(theta) = S'(theta) - G'(theta) from the evaluation at theta and R'' taken once,
// at the solver's start, with psi''(x) ~ -1/x^2 - 1/x^3 - 1/(2 x^4). Its
// error is that of R's model, not of S's curvature: from the chord's start,
// 2 to 7 percent off on counts of means 10^3 to 10^5, one step lands within
// 1e-9 of the root where Newton's method lands within 1e-3, and the solver
// stops two evaluations sooner. The model is only a step: the bracket, the
// fallback to bisection and the stopping rule are the solver's own, and the
// root is where the accurate score says it is.
//
// It is used where at most half the positive observations lie below theta
// (on smaller counts it is worse than Newton's method: on generated data of
// theta 0.3 to 100, means 0.5 to 10^5 and 12 to 999 counts, this choice
// took 17% fewer evaluations than Newton's method alone and more on no
// shape, the model everywhere 16% fewer but up to 55% more at means of 0.5),
// and on 32 distinct counts or more: a step of the model costs about 0.4 us
// (a few scalar digammas, each with its recurrence and a logarithm), an
// evaluation about 22 ns a distinct count (AMD EPYC, Zen 3, at baae5a2; 15
// ns at 565913d, and the estimate the model's first step takes 8.6 ns), so
// on fewer the evaluations it saves cost less than the model.
constexpr std::size_t kModelFromDistinct = 32;

class GammaLimitStep {
public:
    // R'' at theta_ref, the solver's start.
    GammaLimitStep(const CountHistogram& h, double theta_ref) noexcept {
        if (h.values.size() < kModelFromDistinct) return;
        // The observations (exact integers) with a positive count, and those
        // of them below theta_ref: the values ascend, so these are a prefix.
        const std::size_t first = h.values[0] <= 0 ? 1 : 0;
        std::int64_t near_observations = 0, positive_observations = 0;
        for (std::size_t i = first; i < h.values.size() && h.values[i] < theta_ref; ++i)
            near_observations += h.multiplicities[i];
        for (std::size_t i = first; i < h.values.size(); ++i) positive_observations += h.multiplicities[i];
        const double positive = static_cast<double>(positive_observations);
        const double near = static_cast<double>(near_observations);
        used_ = positive > 0.0 && near <= 0.5 * positive;
        if (!used_) return;
        // The sum in the values' order; the quotients two at a time where
        // packed operations are there (each lane the scalar operations).
        double curvature = 0.0;
        const auto term = [&](double w, std::size_t i) {
            curvature -= static_cast<double>(h.multiplicities[i]) * (w * w * (1.0 + w * (1.0 + 0.5 * w)));
        };
        std::size_t i = first;
#if QUORVANE_HOST_PACKED
        for (; i + 1 < h.values.size(); i += 2) {
            const PackedDouble w =
                1.0 / (PackedDouble{static_cast<double>(h.values[i]), static_cast<double>(h.values[i + 1])} +
                       theta_ref);
            term(w[0], i);
            term(w[1], i + 1);
        }
#endif
        for (; i < h.values.size(); ++i) term(1.0 / (static_cast<double>(h.values[i]) + theta_ref), i);
        const GroupParameters g = parameters_of(h);
        for (int k = 0; k < 3; ++k) {
            const double w = 1.0 / (theta_ref + g.means[k]);
            curvature += static_cast<double>(g.sizes[k]) * w * w;
        }
        observations_ = static_cast<double>(h.sizes[0] + h.sizes[1] + h.sizes[2]);
        positive_ = positive;
        rest_curvature_ = curvature;
    }

    bool used() const noexcept { return used_; }

    // dS'/du = theta S''(theta) in u = ln theta at theta, from S' there and
    // at theta_before: theta (G''(theta) + R''), R'' the chord's of
    // R' = S' - G' (R' is nearly linear, G' is not: over a step of a few
    // percent the chord of S' is off by as much, this by far less).
    double curvature_slope(double theta, double curvature, double theta_before,
                           double curvature_before) const noexcept {
        const Polygamma p = polygamma(theta), q = polygamma(theta_before);
        const double model_change = (observations_ / theta - positive_ * p.trigamma) -
                                    (observations_ / theta_before - positive_ * q.trigamma);
        const double rest_second =
            ((curvature - curvature_before) - model_change) / (theta - theta_before);
        return theta * (-observations_ / (theta * theta) - positive_ * p.tetragamma + rest_second);
    }

    double next(double theta, double s, double ds) const noexcept {
        const Polygamma at = polygamma(theta);
        const double rest_slope = ds - (observations_ / theta - positive_ * at.trigamma);
        // At t = theta the equation's value and slope are S and S': the
        // first iteration is Newton's step.
        double t = theta / (1.0 + s / (theta * ds));
        for (int iteration = 0; iteration < 8; ++iteration) {
            if (!(t > 0.0) || !std::isfinite(t)) return kNaN;
            const Polygamma p = polygamma(t);
            const double d = t - theta;
            const double value = s + observations_ * portable_log(t / theta) -
                                 positive_ * (p.digamma - at.digamma) +
                                 d * (rest_slope + 0.5 * rest_curvature_ * d);
            const double slope =
                observations_ / t - positive_ * p.trigamma + rest_slope + rest_curvature_ * d;
            if (!(slope < 0.0) || !std::isfinite(slope) || !std::isfinite(value)) return kNaN;
            // Newton's method in w = 1/t, where G is nearly linear.
            const double x = value / (t * slope);
            if (!(x > -1.0)) return kNaN;
            t = t / (1.0 + x);
            if (std::fabs(x) <= 0x1p-45) return t;
        }
        return kNaN;
    }

private:
    double observations_ = 0.0, positive_ = 0.0, rest_curvature_ = 0.0;
    bool used_ = false;
};

// The root of S in [lo, hi] with S(lo) > 0 > S(hi): Newton's method in
// w = 1/theta on theta^k S, k = 0 where theta is below the counts (there
// S is close to linear in w) and k = 2 beyond them (where theta^2 S is; on
// generated data of means 0.5 and 2 this takes up to a fifth fewer
// evaluations than k = 0 there):
// from one evaluation of S and S' together (ScoreFunctions::both),
//   theta' = theta / (1 + x),  x = S / (k S + theta S'),
// x about the step in u = ln theta; below the counts, the step of the
// gamma limit's model where it applies (x then theta/theta' - 1).
Root refine_root(const ScoreFunctions& f, const CountHistogram& h, const BracketEnd& lower,
                 const BracketEnd& upper) noexcept {
    double lo = lower.theta, hi = upper.theta;
    double theta = start_in(lower, upper);
    const GammaLimitStep model(h, theta);
    double step = std::fabs(portable_log(hi) - portable_log(lo));  // in u
    double step_before = step;
    bool sign_lost = false;  // a score within its error bound has been met
    bool newton_before = false;
    double theta_before = 0.0, curvature_before = 0.0;
    // Where the model's step is taken, the first evaluation only guides it:
    // the model lands within about 1e-9 of the root from there whatever the
    // last bits of S and S' at the start, so they are estimated (their sums
    // plain, no bounds: ScoreFunctions::estimate), and the bracket, the
    // stopping rule and the root are left to the accurate evaluations that
    // follow. A start whose step is not taken is evaluated again, accurately.
    bool estimating = model.used();
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        const bool estimated = estimating;
        estimating = false;
        const ScoreAndCurvature at = estimated ? f.estimate(theta) : f.both(theta);
        const double s = at.score.value;
        if (estimated) {
            // No sign is known: the bracket stays, and only a step inside it
            // is taken from here.
        } else if (s == 0.0) {
            return {theta, at.curvature};
        } else if (within_bound(at.score)) {
            // The sign is not known: the bracket stays as it is, and Newton
            // goes on towards the computed score's root, which in practice
            // lies far closer to the exact one than the bound says.
            sign_lost = true;
        } else if (s > 0.0) {
            lo = theta;
        } else {
            hi = theta;
        }
        if (!estimated && hi - lo <= 4.0 * kEpsilon * lo) return {theta, at.curvature};
        const double k = f.beyond_counts(theta) ? 2.0 : 0.0;
        const double denominator = k * s + theta * at.curvature.value;
        double next = kNaN;
        double x = kNaN;
        if (denominator < 0.0 && std::isfinite(denominator)) {
            x = s / denominator;
            if (x > -1.0) next = theta / (1.0 + x);
            // The model's step where Newton's is not already the last: its
            // value is a difference of digammas at nearby points, which
            // keeps about 1e-14 of theta, far more than Newton's error there.
            if (k == 0.0 && model.used() && std::fabs(x) > 0x1p-26) {
                const double model_next = model.next(theta, s, at.curvature.value);
                if (model_next > 0.0) {
                    next = model_next;
                    x = theta / next - 1.0;
                }
            }
        }
        const double du = std::fabs(x);
        const bool newton = next > lo && next < hi && 2.0 * du <= step_before;
        if (estimated && !(newton && du > 4.0 * kEpsilon && std::isfinite(at.curvature.value))) continue;
        if (newton) {
            // A step below 4 eps: theta to a few ulps, and S' at theta is S'
            // at the root to as many.
            if (du <= 4.0 * kEpsilon) return {next, at.curvature};
            // Quadratic convergence seen: the step before was Newton's and
            // this one is below 2^-26 and below its square, so the error
            // left after it, about du^3 / step^2, is below 4 eps. S' at the
            // root is then extrapolated along the last step (its error about
            // S'' du step, 2^-26 times that step, relative), the slope of S'
            // the chord's, or where the model's steps are taken (the last two
            // evaluations may then lie a few percent apart) the model's.
            if (newton_before && du <= 0x1p-26 && du * du * du <= 4.0 * kEpsilon * step * step) {
                const double u = portable_log(theta);
                // The model's slope where it is finite (theta below about
                // 1e-150 would square past the largest double).
                const double modelled =
                    model.used() ? model.curvature_slope(theta, at.curvature.value, theta_before,
                                                         curvature_before)
                                 : kNaN;
                const double slope =
                    std::isfinite(modelled)
                        ? modelled
                        : (at.curvature.value - curvature_before) / (u - portable_log(theta_before));
                const double root_curvature =
                    at.curvature.value + slope * (portable_log(next) - u);
                return {next, {root_curvature, at.curvature.error_bound}};
            }
        } else {
            // Newton stalled where the sign is not known: the computed
            // score's noise floor, which bisection cannot get below.
            if (sign_lost) return {theta, at.curvature};
            next = std::sqrt(lo) * std::sqrt(hi);
        }
        newton_before = newton;
        theta_before = theta;
        curvature_before = at.curvature.value;
        step_before = step;
        step = newton ? du : std::fabs(portable_log(next / theta));
        if (next == theta || !(next > lo && next < hi)) return {theta, at.curvature};
        theta = next;
    }
    return {theta, f.curvature(theta)};
}

ShapeFit no_information() noexcept {
    ShapeFit fit;
    fit.theta = fit.dispersion = fit.se = kNaN;
    fit.outcome = Outcome::no_information;
    fit.method = EstimationMethod::mle;
    return fit;
}

// The estimate at the root, with its standard error.
ShapeFit fit_at(const Root& root) noexcept {
    ShapeFit fit;
    fit.method = EstimationMethod::mle;
    fit.theta = root.theta;
    fit.likelihood_maximiser = root.theta;
    fit.outcome = Outcome::estimate;
    fit.dispersion = 1.0 / root.theta;
    const double information = -root.curvature.value;
    fit.se = information > 0.0 && std::isfinite(information) ? 1.0 / std::sqrt(information) : kNaN;
    return fit;
}

// A candidate whose score is exactly 0.
ShapeFit fit_at(const ScoreFunctions& f, double theta) noexcept {
    return fit_at(Root{theta, f.curvature(theta)});
}

ShapeFit no_overdispersion(double maximiser) noexcept {
    ShapeFit fit;
    fit.method = EstimationMethod::mle;
    fit.theta = kInf;
    fit.dispersion = 0.0;
    fit.se = kNaN;
    fit.outcome = Outcome::no_overdispersion;
    fit.likelihood_maximiser = maximiser;
    return fit;
}

// S(c) as the upward search needs it: where certain bounds on it
// (ScoreFunctions::score_bounds, far cheaper on many distinct counts) fix
// its sign, the bound of that sign, for the search needs only the sign and
// the refinement's start no more than a close value; else the score, with
// S'(c) (NaN where the bounds decide): the fused evaluation costs no more
// than the score alone, and the slope improves the refinement's start.
struct SearchValue {
    double score, slope;
};

SearchValue search_value(const ScoreFunctions& f, double c) noexcept {
    const ScoreFunctions::ScoreBounds bounds = f.score_bounds(c);
    if (bounds.lower > 0.0) return {bounds.lower, kNaN};
    if (bounds.upper < 0.0) return {bounds.upper, kNaN};
    const ScoreAndCurvature at = f.both(c);
    return {at.score.value, at.curvature.value};
}

double search_score(const ScoreFunctions& f, double c) noexcept { return search_value(f, c).score; }

// The score's root beyond the search range, where S(from) > 0 (s_from, or
// NaN where it was proved positive and not evaluated): +inf where
// S(kFarTheta) is not negative.
double root_beyond(const ScoreFunctions& f, const CountHistogram& h, double from, double s_from) noexcept {
    if (f.certainly_positive(kFarTheta)) return kInf;
    const BoundedValue far = f.score(kFarTheta);
    if (!(far.value < 0.0)) return kInf;
    double lo = from, s_lo = std::isnan(s_from) ? search_score(f, from) : s_from;
    for (double c = from * 5.0; c < kFarTheta; c *= 5.0) {
        const BoundedValue s = f.score(c);
        if (s.value == 0.0) return c;
        if (s.value < 0.0) return refine_root(f, h, {lo, s_lo, kNaN}, {c, s.value, kNaN}).theta;
        lo = c;
        s_lo = s.value;
    }
    return refine_root(f, h, {lo, s_lo, kNaN}, {kFarTheta, far.value, kNaN}).theta;
}

bool carries_information(const CountHistogram& h) noexcept {
    const bool some_positive = !h.values.empty() && h.values.back() > 0;
    const bool some_group_of_two = h.sizes[0] >= 2 || h.sizes[1] >= 2 || h.sizes[2] >= 2;
    return some_positive && some_group_of_two;
}

}  // namespace

ShapeFit fit_maximum_likelihood(const CountHistogram& h) noexcept {
    if (!carries_information(h)) return no_information();
    const ScoreFunctions f(h);
    // Upwards, a candidate whose score is certainly positive (a bound far
    // cheaper than the score) is passed with its value left unevaluated:
    // the search needs the value of only its last positive candidate,
    // evaluated once the next is negative (or the range ends), exactly as
    // it would have been. So the fit is the same, bit for bit, with the
    // scores of the candidates far below the root left out.
    // NaN marks a value proved positive and not evaluated.
    const bool first_positive = f.certainly_positive(kFirstCandidate);
    const double first = first_positive ? kNaN : search_score(f, kFirstCandidate);
    if (!first_positive && std::isnan(first)) {
        ShapeFit fit;
        fit.theta = fit.dispersion = fit.se = kNaN;
        fit.method = EstimationMethod::mle;
        return fit;
    }
    if (first == 0.0) return fit_at(f, kFirstCandidate);
    if (first < 0.0) {
        // Downwards: the first theta whose score is not negative.
        double above = kFirstCandidate, s_above = first;
        for (double theta = kFirstCandidate / 10.0; theta >= kLeastTheta; theta /= 10.0) {
            const BoundedValue s = f.score(theta);
            if (s.value == 0.0) return fit_at(f, theta);
            if (s.value > 0.0) return fit_at(refine_root(f, h, {theta, s.value, kNaN}, {above, s_above, kNaN}));
            above = theta;
            s_above = s.value;
        }
        ShapeFit fit;  // the likelihood rises all the way to theta -> 0
        fit.method = EstimationMethod::mle;
        fit.theta = 0.0;
        fit.dispersion = kInf;
        fit.se = kNaN;
        fit.outcome = Outcome::boundary;
        fit.likelihood_maximiser = 0.0;
        return fit;
    }
    // Upwards: the first candidate whose score is negative after a positive one.
    double previous = kFirstCandidate, s_previous = first, slope_previous = kNaN;
    bool previous_unevaluated = first_positive;
    const auto previous_score = [&] {
        if (previous_unevaluated) {
            const SearchValue at = search_value(f, previous);
            s_previous = at.score;
            slope_previous = at.slope;
        }
        previous_unevaluated = false;
        return s_previous;
    };
    for (double c = kFirstCandidate * start_search::kUpFactor; c <= kLastCandidate;
         c *= start_search::kUpFactor) {
        if (f.certainly_positive(c)) {
            previous = c;
            s_previous = slope_previous = kNaN;
            previous_unevaluated = true;
            continue;
        }
        const SearchValue at = search_value(f, c);
        const BoundedValue s{at.score, 0.0};
        if (s.value < 0.0 && previous_score() > 0.0)
            return fit_at(refine_root(f, h, {previous, s_previous, slope_previous}, {c, s.value, at.slope}));
        if (s.value == 0.0 && c < kLastCandidate) return fit_at(f, c);
        previous = c;
        s_previous = s.value;
        slope_previous = at.slope;
        previous_unevaluated = false;
    }
    return no_overdispersion(previous_unevaluated || s_previous > 0.0
                                 ? root_beyond(f, h, previous, s_previous)
                                 : kInf);
}

}  // namespace quorvane::host
