#include "profile_likelihood.h"

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "chi_square.h"
#include "count_rules.h"
#include "portable_math.h"
#include "score_and_curvature.h"
#include "start_search.h"
#include "usage_error.h"

namespace quorvane::host {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr double kHalfLog2Pi = 0.91893853320467274178;  // ln(2 pi)/2

// Stirling's series starts here: its remainder after the x^-13 term is
// below 3617/122400 x^-15 = 7e-20 at x = 15, 1e-17 of the series itself.
constexpr double kStirlingFrom = 15.0;

// delta(x) = ln G(x) - [(x - 1/2) ln x - x + ln(2 pi)/2] for x >= 15, by
// Stirling's series sum_k B_2k / (2k (2k - 1) x^(2k-1)), k = 1..7, in
// Horner form: about 2 ulps of delta, which is below 1/180.
double stirling_remainder(double x) noexcept {
    const double r = 1.0 / x;
    const double r2 = r * r;
    return r * (1.0 / 12 -
                r2 * (1.0 / 360 -
                      r2 * (1.0 / 1260 -
                            r2 * (1.0 / 1680 -
                                  r2 * (1.0 / 1188 - r2 * (691.0 / 360360 - r2 / 156.0))))));
}

// ln G(x) for x > 0. From 15 on, Stirling's formula with delta; below, the
// recurrence ln G(x) = ln G(x + m) - ln(x (x+1) ... (x+m-1)) with the
// smallest m that reaches 15 (the product has at most 16 factors and
// neither overflows nor underflows for any positive normal x). Error: a few
// ulps of |ln G(x + m)| + |ln(product)|, i.e. absolute, never relative near
// the roots x = 1, 2; every use below needs only the absolute error.
double log_gamma(double x) noexcept {
    double product = 1.0;
    while (x < kStirlingFrom) {
        product *= x;
        x += 1.0;
    }
    const double value = (x - 0.5) * portable_log(x) - x + kHalfLog2Pi + stirling_remainder(x);
    return product == 1.0 ? value : value - portable_log(product);
}

// atanh(v) - v = v^3/3 + v^5/5 + ... for 0 <= v < 0.1: the terms fall by
// v^2 < 1/100 at each step, at most 8 of them before the sum stops moving;
// a few ulps.
double atanh_tail(double v) noexcept {
    const double v2 = v * v;
    double term = v * v2;
    double sum = term / 3.0;
    for (double k = 5.0;; k += 2.0) {
        term *= v2;
        const double next = sum + term / k;
        if (next == sum) return sum;
        sum = next;
    }
}

// With a = theta + d and v = d / (theta + a) = d/(2 theta + d),
//   ln(a/theta) = 2 atanh(v) = 2 (v + T),  T = atanh(v) - v,
// which for v < 0.1 is free of the cancellation that 1 + d/theta has when
// d << theta; above that, log1p is as good.
constexpr double kSeriesBelow = 0.1;

// b(mu, theta) = (theta + mu) ln(1 + mu/theta) - mu >= 0, Loader's bd0 for
// the Poisson-to-negative-binomial shift. In the series form
//   b = mu v + 2 a T,
// both terms positive: a few ulps of b. For v >= 0.1 (mu >= 2 theta/9),
// a ln(1 + mu/theta) - mu loses at most a factor 10 to cancellation.
double poisson_shift(double mu, double theta) noexcept {
    if (mu == 0.0) return 0.0;
    const double a = theta + mu;
    const double v = mu / (theta + a);
    if (v < kSeriesBelow) return mu * v + 2.0 * a * atanh_tail(v);
    return a * portable_log1p(mu / theta) - mu;
}

// r(y, theta) = ln G(theta + y) - ln G(theta) - y ln theta
//            = sum_{j<y} ln(1 + j/theta) >= 0.
// - y <= 1: exactly 0 (counts below 0 count as 0, as in the library).
// - y <= 4: the sum of at most three log1p, each within 1 ulp: relative.
// - theta >= 15: Stirling's formula for both ln G,
//     r = b(y, theta) - ln(a/theta)/2 + delta(a) - delta(theta),  a = theta + y,
//   which in the series form is
//     r = (y - 1) v + (2a - 1) T + [delta(a) - delta(theta)];
//   the first term carries r ~ y(y-1)/(2 theta), the second is positive,
//   and the bracket's cancellation costs only eps/(12 theta) absolute:
//   within about 6 ulps of r. For v >= 0.1 the same from log1p.
// - theta < 15, y >= 5: the difference of ln G's. Its error is absolute,
//   a few ulps of ln G(theta + y) + |ln G(theta)| + y |ln theta|, and the
//   terms are no larger than r itself by more than a small factor there.
//
// The parts that depend on theta alone (delta(theta), or ln G(theta) and
// ln theta) are the same for every count, so they are computed once for a
// theta and each count's term reads them: the same operations on the same
// values, so the same bits as computing them per count.
class LogRisingRatio {
public:
    explicit LogRisingRatio(double theta) noexcept : theta_(theta) {
        if (theta >= kStirlingFrom) {
            stirling_theta_ = stirling_remainder(theta);
        } else {
            log_gamma_theta_ = log_gamma(theta);
            log_theta_ = portable_log(theta);
        }
    }

    double operator()(std::int32_t count) const noexcept {
        if (count <= 1) return 0.0;
        const double theta = theta_, y = count;
        if (count <= 4) {
            double sum = 0.0;
            for (std::int32_t j = 1; j < count; ++j) sum += portable_log1p(j / theta);
            return sum;
        }
        if (theta >= kStirlingFrom) {
            const double a = theta + y;
            const double v = y / (theta + a);
            const double stirling = stirling_remainder(a) - stirling_theta_;
            if (v < kSeriesBelow) return (y - 1.0) * v + (2.0 * a - 1.0) * atanh_tail(v) + stirling;
            const double log_ratio = portable_log1p(y / theta);
            return (a * log_ratio - y) - 0.5 * log_ratio + stirling;
        }
        return log_gamma(theta + y) - log_gamma_theta_ - y * log_theta_;
    }

private:
    double theta_;
    double stirling_theta_ = 0.0;   // delta(theta), for theta >= 15
    double log_gamma_theta_ = 0.0;  // ln G(theta), for theta < 15
    double log_theta_ = 0.0;        // ln theta, for theta < 15
};

// ln G(y + theta) - ln G(y) for y >= 1: the part of ln G(y + theta) that
// depends on theta, small while theta is. For y >= 15 by Stirling's formula,
//   (y - 1/2) log1p(theta/y) + theta ln(y + theta) - theta + delta(y + theta) - delta(y),
// whose terms are O(theta ln y) with no cancellation beyond a factor 2
// (the first and third): a few ulps of theta ln(y + theta). Below 15 the
// difference of ln G's, absolute error a few ulps of ln G(15) = 25.
double log_gamma_shift(std::int32_t count, double theta) noexcept {
    const double y = count;
    if (y >= kStirlingFrom) {
        const double a = y + theta;
        return (y - 0.5) * portable_log1p(theta / y) + theta * portable_log(a) - theta +
               (stirling_remainder(a) - stirling_remainder(y));
    }
    return log_gamma(y + theta) - log_gamma(y);
}

std::int32_t total_of(const GroupParameters& g) noexcept {
    return g.sizes[0] + g.sizes[1] + g.sizes[2];
}

// The counts as the likelihood's sums read them: each count with the
// number of observations that have it, so every sum below is written once
// for both forms. An array is read in its own order with weight 1 (w * term
// is then the term itself, so the sums keep the bits they have always had);
// a histogram by distinct value with its multiplicity, in O(distinct values)
// per evaluation.
struct CountArray {
    static constexpr bool precise = false;
    const std::int32_t* counts;
    std::int32_t total;
    template <class F>
    void for_each(F&& f) const {
        for (std::int32_t i = 0; i < total; ++i) f(counts[i], std::int64_t{1});
    }
};

struct CountTable {
    static constexpr bool precise = true;
    const CountHistogram& h;
    template <class F>
    void for_each(F&& f) const {
        for (std::size_t v = 0; v < h.values.size(); ++v) f(h.values[v], h.multiplicities[v]);
    }
};

template <class Counts>
bool any_positive(const Counts& counts) noexcept {
    bool positive = false;
    counts.for_each([&](std::int32_t y, std::int64_t) { positive = positive || y > 0; });
    return positive;
}

// Two forms of l(theta) less a constant, so that the deviance
// D(theta) = 2[E(theta_hat) - E(theta)] is formed from small numbers.
//
// E_P(theta) = l(theta) - l(+inf), relative to the Poisson limit,
//   = sum_i r(y_i, theta) - sum_g N_g b(mu_g, theta):
// terms O(y^2/theta) for theta >> y, but O(y ln(y/theta)) for theta << y.
//
// E_0(theta) = l(theta) - l(+inf) - C with the constant
// C = sum_{y_i>0} ln G(y_i) + sum_g N_g (mu_g - mu_g ln mu_g), relative to
// the theta -> 0 end:
//   E_0 = sum_{y_i>0} [ln G(y_i + theta) - ln G(y_i) - ln G(theta)]
//         - sum_g N_g [theta log1p(mu_g/theta) + mu_g log1p(theta/mu_g)],
// terms O(theta ln y + |ln G(theta)|): small where theta << y, and O(y ln theta)
// beyond. (It follows from E_P once the y ln theta of r and the sums
// N_g mu_g ln theta cancel exactly, as they do with Y_g = N_g mu_g.)
//
// Each deviance uses the form whose terms are smaller at theta: E_0 below the
// pooled mean of the counts, E_P from there on, with theta_hat in the same
// form. (The two forms differ by C, as large as the terms of l itself, so
// they are never mixed in one difference.)
//
// With `magnitude`, each also adds the sum of its terms' magnitudes there:
// what its rounding error is a few ulps of (it changes no bit of the value).
template <class Counts>
double excess_over_poisson(const Counts& counts, const GroupParameters& g, double theta,
                           double* magnitude = nullptr) noexcept {
    double sum = 0.0, size = 0.0;
    const LogRisingRatio log_rising_ratio(theta);
    counts.for_each([&](std::int32_t y, std::int64_t w) {
        const double term = static_cast<double>(w) * log_rising_ratio(y);
        sum += term;
        size += std::fabs(term);
    });
    for (int k = 0; k < 3; ++k) {
        const double term = static_cast<double>(g.sizes[k]) * poisson_shift(g.means[k], theta);
        sum -= term;
        size += std::fabs(term);
    }
    if (magnitude) *magnitude = size;
    return sum;
}

template <class Counts>
double excess_over_zero(const Counts& counts, const GroupParameters& g, double theta,
                        double* magnitude = nullptr) noexcept {
    double sum = 0.0, size = 0.0;
    std::int64_t positive = 0;
    counts.for_each([&](std::int32_t y, std::int64_t w) {
        if (y <= 0) return;
        positive += w;
        const double term = static_cast<double>(w) * log_gamma_shift(y, theta);
        sum += term;
        size += std::fabs(term);
    });
    if (positive > 0) {
        const double term = static_cast<double>(positive) * log_gamma(theta);
        sum -= term;
        size += std::fabs(term);
    }
    for (int k = 0; k < 3; ++k) {
        const double mu = g.means[k];
        if (mu == 0.0) continue;
        const double term = static_cast<double>(g.sizes[k]) *
                            (theta * portable_log1p(mu / theta) + mu * portable_log1p(theta / mu));
        sum -= term;
        size += std::fabs(term);
    }
    if (magnitude) *magnitude = size;
    return sum;
}

// E_0 at theta_hat in [0, +inf): at 0 the limit, -inf with a positive count
// (ln G(theta) -> +inf) and 0 otherwise (theta log1p(mu/theta) -> 0).
template <class Counts>
double excess_over_zero_at(const Counts& counts, const GroupParameters& g, double theta,
                           double* magnitude = nullptr) noexcept {
    if (theta == 0.0) return any_positive(counts) ? -kInf : 0.0;
    return excess_over_zero(counts, g, theta, magnitude);
}

double pooled_mean(const GroupParameters& g) noexcept {
    const double total = static_cast<double>(total_of(g));
    if (total == 0.0) return 0.0;
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) sum += static_cast<double>(g.sizes[k]) * g.means[k];
    return sum / total;
}

// The histogram's forms keep 1e-10 of every quantity where the forms above
// lose it to cancellation: counts far above their spread (nearly Poisson,
// counts of 1e6 to 2^31 - 1) and theta far above the counts, where l(theta)
// - l(+inf) is a small difference of terms y^2/theta. (The array forms keep
// the bits they have always had: stored results and every front end's
// fixtures hold them.)
//
// There E_P and D are integrals of the accurate score (score_and_curvature.h,
// relative accuracy everywhere, exact means):
//   D(theta) = 2 int_theta^theta_hat S(t) dt,   E_P(theta) = -int_theta^inf S(t) dt,
// whose integrands keep one sign between theta and theta_hat and beyond the
// maximum, so the sums do not cancel. In u = ln t the integrand S(e^u) e^u is
// analytic in the strip |Im u| < pi (its singularities, the poles of psi at
// t = -j and the branch points t = -mu_k, all lie on Im u = pi): 12-point
// Gauss-Legendre on panels of length at most 2 converges like
// (pi + sqrt(pi^2 + 1))^-24 = 4e-20. Beyond T = 2 max(y) the tail is taken in
// s = 1/t on [0, 1/T], where the singularities lie at s <= -1/max(y), at
// least 2 half-widths away: (5 + sqrt 24)^-24 = 1e-24. The error is then
// that of the score, tens of ulps of each value.
//
// Cost: 12 score evaluations per panel, each O(distinct counts); used only
// where the one-pass forms' own error estimate (4 eps of their terms'
// magnitude) exceeds the tolerances below, so typical data never pay it.
constexpr double kGaussNodes[6] = {0x1.f68f1d8e42e81p-1, 0x1.cee874ffb88b4p-1, 0x1.8a30aeed88f36p-1,
                                   0x1.2cb4f05c077f9p-1, 0x1.78a8d20a8b19dp-2, 0x1.007a5f8f630e4p-3};
constexpr double kGaussWeights[6] = {0x1.8275d9dea6d8fp-5, 0x1.b60602bce6181p-4, 0x1.47d7258f22d8fp-3,
                                     0x1.a0163e6b1ab72p-3, 0x1.de3155c256ab5p-3, 0x1.fe40ce6d4f025p-3};
constexpr double kPanelLength = 2.0;  // in u
constexpr double kOnePassError = 4.0 * kEpsilon;
// The one-pass forms are kept where their error estimate is within 1e-12 of
// E_P (the LR) and 1e-11 of max(D, q) in an interval search (an end, where
// D = q, then moves by that over dD/du, at most 1e-10 of theta for a
// profile no flatter than dD/du = 0.4 there; the estimate itself is some
// ten times the errors measured), 1e-11 of max(D, 1) elsewhere.
constexpr double kExcessTolerance = 1e-12;
constexpr double kDevianceTolerance = 1e-11;

// int_a^b S(t) dt for 0 < a <= b < inf, over panels in u = ln t.
double score_integral(const ScoreFunctions& f, double a, double b) noexcept {
    const double ua = portable_log(a), ub = portable_log(b);
    const double panels = std::ceil((ub - ua) / kPanelLength);
    if (!(panels >= 1.0)) return 0.0;
    const double width = (ub - ua) / panels;
    double sum = 0.0;
    for (double k = 0.0; k < panels; k += 1.0) {
        const double middle = ua + (k + 0.5) * width, half = 0.5 * width;
        double panel = 0.0;
        for (int i = 0; i < 6; ++i) {
            const double t_lo = portable_exp(middle - half * kGaussNodes[i]);
            const double t_hi = portable_exp(middle + half * kGaussNodes[i]);
            panel += kGaussWeights[i] * (f.score(t_lo).value * t_lo + f.score(t_hi).value * t_hi);
        }
        sum += half * panel;
    }
    return sum;
}

// int_a^inf S(t) dt for 0 < a < inf.
double score_tail(const CountHistogram& h, const ScoreFunctions& f, double a) noexcept {
    const double largest = h.values.empty() ? 1.0 : static_cast<double>(h.values.back());
    const double far = a > 2.0 * largest ? a : 2.0 * largest;
    // s = 1/t on [0, 1/far]: t = 2 far / (1 + x), dt = -t^2 ds.
    double tail = 0.0;
    for (int i = 0; i < 6; ++i) {
        const double t_lo = 2.0 * far / (1.0 - kGaussNodes[i]);
        const double t_hi = 2.0 * far / (1.0 + kGaussNodes[i]);
        tail += kGaussWeights[i] * (f.score(t_lo).value * t_lo * t_lo + f.score(t_hi).value * t_hi * t_hi);
    }
    tail *= 0.5 / far;
    return far > a ? score_integral(f, a, far) + tail : tail;
}

// bd0(y, c) = y ln(y/c) - y + c >= 0 (Loader): near y = c as
// (y - c) v + 2 y (atanh(v) - v), v = (y - c)/(y + c), both terms of the
// sign of the result; elsewhere directly, losing at most a factor 10.
double poisson_deviance_term(double y, double c) noexcept {
    if (y == 0.0) return c;
    const double v = (y - c) / (y + c);
    if (std::fabs(v) < kSeriesBelow) return (y - c) * v + 2.0 * y * (v < 0.0 ? -atanh_tail(-v) : atanh_tail(v));
    return y * portable_log(y / c) - y + c;
}

// ln y! - y ln y + y: (ln y + ln 2 pi)/2 + delta(y) from 15 on, directly below.
double factorial_excess(std::int32_t count) noexcept {
    if (count <= 1) return count == 1 ? 1.0 : 0.0;
    const double y = count;
    if (y >= kStirlingFrom) return 0.5 * portable_log(y) + kHalfLog2Pi + stirling_remainder(y);
    return log_gamma(y + 1.0) - y * portable_log(y) + y;
}

// l(+inf) = sum_g Y_g ln mu_g - Y - sum_i ln y_i!, whose terms (y ln y of
// 4.6e10 for counts near 2^31) cancel to far less. With any c > 0 and
// Y_g = N_g mu_g, the y ln y parts regroup exactly as
//   sum_i y_i ln y_i - sum_g Y_g ln mu_g = sum_i bd0(y_i, c) - sum_g N_g bd0(mu_g, c),
// so with c the pooled mean
//   l(+inf) = -sum_i [ln y_i! - y_i ln y_i + y_i] - sum_i bd0(y_i, c) + sum_g N_g bd0(mu_g, c),
// terms of size ln y and (y - c)^2 / c: a few ulps of their sum.
double precise_poisson_log_likelihood(const CountHistogram& h, const GroupParameters& g) noexcept {
    const double c = pooled_mean(g);
    if (c == 0.0) return 0.0;
    double sum = 0.0;
    for (std::size_t v = 0; v < h.values.size(); ++v) {
        const double m = static_cast<double>(h.multiplicities[v]);
        sum -= m * (factorial_excess(h.values[v]) + poisson_deviance_term(h.values[v], c));
    }
    for (int k = 0; k < 3; ++k)
        if (g.sizes[k] > 0) sum += static_cast<double>(g.sizes[k]) * poisson_deviance_term(g.means[k], c);
    return sum;
}

// Whether a one-pass value with this magnitude of terms keeps `tolerance`
// of max(|value|, floor).
bool one_pass_holds(double value, double magnitude, double floor, double tolerance) noexcept {
    const double size = std::fabs(value) > floor ? std::fabs(value) : floor;
    return kOnePassError * magnitude <= tolerance * size;
}

// E_P(theta) on a histogram: the one-pass form where it holds, else the
// integral of the score.
double precise_excess_over_poisson(const CountHistogram& h, const GroupParameters& g,
                                   double theta) noexcept {
    double magnitude = 0.0;
    const double one_pass = excess_over_poisson(CountTable{h}, g, theta, &magnitude);
    if (one_pass_holds(one_pass, magnitude, 0.0, kExcessTolerance)) return one_pass;
    return -score_tail(h, ScoreFunctions(h), theta);
}

// D(theta) around one theta_hat, with E_P(theta_hat) and E_0(theta_hat)
// computed once (NaN where a form does not apply: E_P at theta_hat = 0,
// whose limit needs C; E_0 at theta_hat = +inf, where it diverges).
// "theta_hat" is where the likelihood is largest: for no-overdispersion
// that is fit.likelihood_maximiser where the MLE found the score's root
// beyond the search range, and +inf (E_P = 0) otherwise.
//
// On a histogram (Counts::precise), theta_hat's E_P and any D whose one-pass
// value does not keep 1e-13 of itself come from the integrals of the score.
// The score of a histogram, for its integrals and its interval ends; an
// array's deviance has no use for it.
struct NoScore {
    explicit NoScore(const CountArray&) noexcept {}
};
struct HistogramScore : ScoreFunctions {
    explicit HistogramScore(const CountTable& counts) noexcept : ScoreFunctions(counts.h) {}
};
template <class Counts>
using ScoreOf = std::conditional_t<Counts::precise, HistogramScore, NoScore>;

template <class Counts>
class Deviance {
public:
    Deviance(const Counts& counts, const GroupParameters& g, const ShapeFit& fit) noexcept
        : counts_(counts), g_(g), switch_at_(pooled_mean(g)), score_(counts) {
        switch (fit.outcome) {
            case Outcome::estimate:
                best_poisson_ = excess_over_poisson(counts, g, fit.theta, &best_poisson_size_);
                best_zero_ = excess_over_zero(counts, g, fit.theta, &best_zero_size_);
                maximiser_ = fit.theta;
                break;
            case Outcome::no_overdispersion:
                maximiser_ = peak_beyond_range(fit) ? fit.likelihood_maximiser : kInf;
                best_poisson_ = maximiser_ < kInf
                                    ? excess_over_poisson(counts, g, maximiser_, &best_poisson_size_)
                                    : 0.0;
                break;
            case Outcome::boundary:
                best_zero_ = excess_over_zero_at(counts, g, 0.0);
                break;
            case Outcome::no_information:
                // The library's no-information (every count 0) has a flat
                // likelihood; the MLE's (also no residual degrees of
                // freedom) has no theta_hat to measure from.
                flat_ = fit.method == EstimationMethod::library;
                break;
            case Outcome::no_estimate:
                break;
        }
        best_ = best_poisson_;
        if constexpr (Counts::precise) {
            integrable_ = fit.outcome == Outcome::estimate || fit.outcome == Outcome::no_overdispersion;
            if (integrable_ && maximiser_ < kInf && !one_pass_holds(best_poisson_, best_poisson_size_, 0.0, kExcessTolerance)) {
                best_ = -score_tail(counts.h, score_, maximiser_);
                best_size_ = std::fabs(best_);
            } else {
                best_size_ = best_poisson_size_;
            }
        }
    }

    // A no-overdispersion fit whose likelihood peaks at a finite theta
    // beyond the search range.
    static bool peak_beyond_range(const ShapeFit& fit) noexcept {
        return fit.outcome == Outcome::no_overdispersion && std::isfinite(fit.likelihood_maximiser);
    }

    // No theta_hat, or l(theta_hat) = -inf: no deviance at all.
    bool defined() const noexcept {
        return flat_ || std::isfinite(best_poisson_) || std::isfinite(best_zero_);
    }

    // l(theta_hat) - l(+inf) (the test's LR / 2).
    double best_over_poisson() const noexcept { return best_; }

    // The histogram's score, whose integral D is.
    const ScoreOf<Counts>& score() const noexcept { return score_; }

    // Whether the last D(theta) was an integral of the score.
    bool last_integrated() const noexcept { return last_integrated_; }

    // l(theta_hat) from l(+inf) = `poisson`: l(+inf) + E_P(theta_hat), or on
    // a histogram, where that is the smaller sum of magnitudes,
    //   l(theta) = E_0(theta) - sum_{y_i > 0} ln y_i
    // (l(+inf) + C = -sum ln y_i exactly), which keeps the log-likelihood of
    // large counts at a small theta_hat from the cancellation of l(+inf) and
    // E_P, both of size y ln y.
    double largest_log_likelihood(double poisson) const noexcept {
        if constexpr (Counts::precise) {
            if (std::isfinite(best_zero_)) {
                double log_counts = 0.0;
                counts_.for_each([&](std::int32_t y, std::int64_t w) {
                    if (y > 1) log_counts += static_cast<double>(w) * portable_log(y);
                });
                if (best_zero_size_ + log_counts < std::fabs(poisson) + best_size_)
                    return best_zero_ - log_counts;
            }
        }
        return poisson + best_;
    }

    // D(theta). On a histogram the one-pass value is kept where its error
    // estimate is within kDevianceTolerance of max(|D|, floor): an interval
    // search passes its cut q, below which only the crossing matters.
    double operator()(double theta, double floor = 1.0) const noexcept {
        if (flat_) return 0.0;
        if (std::isnan(theta) || theta < 0.0) return kNaN;
        const bool zero_form = std::isfinite(best_zero_) && (theta < switch_at_ || !std::isfinite(best_poisson_));
        double value = 0.0, size = 0.0;
        if (zero_form) {
            value = 2.0 * (best_zero_ - excess_over_zero_at(counts_, g_, theta, &size));
            size += best_zero_size_;
        } else {
            if (!std::isfinite(best_poisson_)) return kNaN;
            if (theta == kInf) return 2.0 * best_;
            if (theta == 0.0) return any_positive(counts_) ? kInf : kNaN;
            value = 2.0 * (best_poisson_ - excess_over_poisson(counts_, g_, theta, &size));
            size += best_poisson_size_;
        }
        if constexpr (Counts::precise) {
            last_integrated_ = integrable_ && theta > 0.0 && theta < kInf &&
                               !one_pass_holds(value, 2.0 * size, floor, kDevianceTolerance);
            if (last_integrated_) return integrated(theta);
        }
        return value;
    }

private:
    // D(theta) = 2 int_theta^theta_hat S, oriented; 2 int_theta^inf S for
    // theta_hat = +inf.
    double integrated(double theta) const noexcept {
        const ScoreFunctions& f = score_;
        if (maximiser_ == kInf) return 2.0 * score_tail(counts_.h, f, theta);
        if (theta <= maximiser_) return 2.0 * score_integral(f, theta, maximiser_);
        return -2.0 * score_integral(f, maximiser_, theta);
    }

    Counts counts_;
    const GroupParameters& g_;
    double switch_at_;
    ScoreOf<Counts> score_;
    mutable bool last_integrated_ = false;
    double best_poisson_ = kNaN, best_poisson_size_ = 0.0;
    double best_zero_ = kNaN, best_zero_size_ = 0.0;
    double best_ = kNaN, best_size_ = 0.0;
    double maximiser_ = kNaN;
    bool flat_ = false;
    bool integrable_ = false;
};

// Brent's method (zeroin) for f on the bracket [a, b] with f(a) <= 0 < f(b)
// or the other way round, to |x - root| <= 2 eps |x| + tol/2.
template <class F>
double brent_root(F&& f, double a, double fa, double b, double fb, double tol) {
    double c = a, fc = fa, d = b - a, e = d;
    for (int iteration = 0; iteration < 200; ++iteration) {
        if ((fb > 0.0) == (fc > 0.0)) {
            c = a;
            fc = fa;
            d = e = b - a;
        }
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const double tol1 = 2.0 * kEpsilon * std::fabs(b) + 0.5 * tol;
        const double half = 0.5 * (c - b);
        if (std::fabs(half) <= tol1 || fb == 0.0) return b;
        if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
            // Inverse quadratic interpolation, or the secant where a == c.
            const double s = fb / fa;
            double p, q;
            if (a == c) {
                p = 2.0 * half * s;
                q = 1.0 - s;
            } else {
                const double qa = fa / fc, r = fb / fc;
                p = s * (2.0 * half * qa * (qa - r) - (b - a) * (r - 1.0));
                q = (qa - 1.0) * (r - 1.0) * (s - 1.0);
            }
            if (p > 0.0) q = -q;
            p = std::fabs(p);
            if (2.0 * p < std::fmin(3.0 * half * q - std::fabs(tol1 * q), std::fabs(e * q))) {
                e = d;
                d = p / q;
            } else {
                d = half;
                e = d;
            }
        } else {
            d = half;
            e = d;
        }
        a = b;
        fa = fb;
        b += std::fabs(d) > tol1 ? d : std::copysign(tol1, half);
        fb = f(b);
    }
    return b;
}

// The search runs in u = ln theta between the least normal double and 1e300.
const double kLogThetaMin = portable_log(std::numeric_limits<double>::min());
const double kLogThetaMax = portable_log(1e300);
constexpr double kRootTolerance = 1e-12;  // in u: relative in theta

// The crossing of f(u) = D(e^u) - q nearest `from`, going in `direction`
// (+1 or -1), where f(from) = f_from. Steps double from `step` until f
// changes side (inside: f <= 0) or u passes the end of the range, where
// `edge` is returned (0 below, +inf above). A start outside the interval
// (f > 0) looks for its way in, as where theta_hat = +inf and the profile
// is above the cut at the library's last candidate. The step that brackets
// the crossing, [u, next] with f's values there, is handed to
// theta_between, which returns the crossing's theta.
template <class F, class ThetaBetween>
double crossing_from(F&& f, double from, double f_from, int direction, double step, double edge,
                     ThetaBetween&& theta_between) {
    const double limit = direction > 0 ? kLogThetaMax : kLogThetaMin;
    const bool start_inside = !(f_from > 0.0);
    double u = from, fu = f_from;
    for (;;) {
        if (u == limit) return edge;
        double next = u + direction * step;
        if (direction > 0 ? next > limit : next < limit) next = limit;
        const double f_next = f(next);
        if (std::isnan(f_next)) return kNaN;
        if (!(f_next > 0.0) != start_inside) return theta_between(u, fu, next, f_next);
        u = next;
        fu = f_next;
        step *= 2.0;
    }
}

// The crossing by Brent's method in u, to kRootTolerance.
template <class F>
double profile_end(F&& f, double from, double f_from, int direction, double step, double edge) {
    return crossing_from(f, from, f_from, direction, step, edge,
                         [&](double a, double fa, double b, double fb) {
                             return portable_exp(brent_root(f, a, fa, b, fb, kRootTolerance));
                         });
}

// The same crossing for a histogram's deviance, whose slope in u is known
// exactly from the score, dD/du = -2 theta S(theta): once a step has
// bracketed it, Newton's method on D(e^u) - q in u, each step kept inside
// the bracket (bisection where it would leave it), stopping where a step
// falls below 1e-13 in u (what is left is of the order of its square) or
// the bracket within 2 eps. Short steps carry D along by integrating its
// slope over the step (newton_root); so an end costs one or two deviances
// and a few slopes, where Brent's method takes a dozen deviances or more,
// each an integral of the score where the one-pass forms lose accuracy.
// f(u1) = f(u0) + int_u0^u1 f'(u) du over a Newton step no longer than
// this in u, by 5-point Gauss-Lobatto (exact to degree 7; f' is analytic in
// the strip |Im u| < pi, so the error is about (step/(2 pi))^8 of the step's
// change of f, below 1e-14 of it), with f' at u0 known from the step and f'
// at u1 the next step's: three new slopes, where a deviance from scratch
// (an integral of the score from theta_hat) takes twelve. Used where the
// last deviance was such an integral (`carry`); a one-pass deviance costs
// less than the three slopes.
constexpr double kPieceLength = 0.1;
constexpr double kLobattoNode = 0.65465367070797714380;  // sqrt(3/7)

template <class F, class Slope, class Carry>
double newton_root(F&& f, Slope&& slope, Carry&& carry, double a, double fa, double b, double fb) {
    double lo = a < b ? a : b, hi = a < b ? b : a;
    const bool lo_positive = (a < b ? fa : fb) > 0.0;
    // From the end outside the interval (f > 0): D is convex in u about an
    // end, so Newton's steps from there approach the root from that side
    // without overshooting it.
    double x = fa > 0.0 ? a : b;
    double fx = fa > 0.0 ? fa : fb;
    double d = kNaN;  // f'(x), where known
    for (int iteration = 0; iteration < 200; ++iteration) {
        if (fx == 0.0) return x;
        if (std::isnan(d)) d = slope(x);
        const double step = fx / d;
        if (std::fabs(step) <= 1e-13) return x - step;
        double next = x - step;
        const bool newton = std::isfinite(next) && next > lo && next < hi;
        if (!newton) next = 0.5 * (lo + hi);
        if (hi - lo <= 2.0 * kEpsilon * std::fabs(next)) return next;
        if (newton && std::fabs(next - x) <= kPieceLength && carry()) {
            const double half = 0.5 * (next - x), middle = x + half;
            const double d_next = slope(next);
            const double inner = slope(middle - half * kLobattoNode) + slope(middle + half * kLobattoNode);
            fx += half * ((0.1 * (d + d_next) + (49.0 / 90.0) * inner) + (32.0 / 45.0) * slope(middle));
            d = d_next;
        } else {
            fx = f(next);
            d = kNaN;
        }
        x = next;
        if (std::isnan(fx)) return kNaN;
        if ((fx > 0.0) == lo_positive)
            lo = x;
        else
            hi = x;
    }
    return x;
}

template <class F, class Slope, class Carry>
double newton_end(F&& f, Slope&& slope, Carry&& carry, double from, double f_from, int direction,
                  double step, double edge) {
    return crossing_from(f, from, f_from, direction, step, edge,
                         [&](double a, double fa, double b, double fb) {
                             const double root = newton_root(f, slope, carry, a, fa, b, fb);
                             return std::isnan(root) ? kNaN : portable_exp(root);
                         });
}

// The first step away from theta_hat: its Wald half-width on the log scale,
// 2 se/theta_hat (about the distance to the cut at 0.95), kept within
// [1/16, 1] so a poor se costs only a few extra steps.
double first_step(const ShapeFit& fit) noexcept {
    const double wald = 2.0 * fit.se / fit.theta;
    if (!(wald > 0.0625)) return 0.0625;
    return wald < 1.0 ? wald : 1.0;
}

// The theta the library stopped its upward scan at: 0.01 * 5^11.
constexpr double kLastCandidate = start_search::kLastCandidate;

template <class Counts>
ProfileInterval interval_from(const Deviance<Counts>& deviance, const ShapeFit& fit,
                              const ProfileLevel& level, double lr) noexcept {
    const ProfileInterval none{kNaN, kNaN};
    if (fit.outcome == Outcome::no_estimate || fit.outcome == Outcome::no_information ||
        !deviance.defined())
        return none;
    const double q = level.cut;
    auto f = [&](double u) { return deviance(portable_exp(u), q) - q; };
    ProfileInterval interval;
    if (fit.outcome == Outcome::estimate) {
        const double from = portable_log(fit.theta);
        const double step = first_step(fit);
        if constexpr (Counts::precise) {
            auto slope = [&](double u) {
                const double theta = portable_exp(u);
                return -2.0 * theta * deviance.score().score(theta).value;
            };
            // Carry D along a step where the last one had to integrate.
            auto carry = [&] { return deviance.last_integrated(); };
            interval.lower = newton_end(f, slope, carry, from, -q, -1, step, 0.0);
            interval.upper = lr > q ? newton_end(f, slope, carry, from, -q, +1, step, kInf) : kInf;
        } else {
            interval.lower = profile_end(f, from, -q, -1, step, 0.0);
            // Beyond theta_hat D rises towards LR: it crosses q only if LR > q.
            interval.upper = lr > q ? profile_end(f, from, -q, +1, step, kInf) : kInf;
        }
    } else if (fit.outcome == Outcome::no_overdispersion) {
        const double from = portable_log(kLastCandidate);
        const double f_from = f(from);
        interval.lower = f_from > 0.0 ? profile_end(f, from, f_from, +1, 1.0, kInf)
                                      : profile_end(f, from, f_from, -1, 1.0, 0.0);
        // Beyond a peak past the range D rises towards LR, as past an
        // estimate: it crosses q only if LR > q.
        interval.upper = Deviance<Counts>::peak_beyond_range(fit) && lr > q
                             ? profile_end(f, portable_log(fit.likelihood_maximiser), -q, +1, 1.0, kInf)
                             : kInf;
    } else {  // boundary
        interval.lower = 0.0;
        interval.upper = profile_end(f, kLogThetaMin, f(kLogThetaMin), +1, 1.0, kInf);
    }
    if (std::isnan(interval.lower) || std::isnan(interval.upper)) return none;
    return interval;
}

OverdispersionTest lr_test(double best_over_poisson) noexcept {
    const double lr = best_over_poisson > 0.0 ? 2.0 * best_over_poisson : 0.0;
    const double p = lr > 0.0 ? 0.5 * chi_square_1_upper_tail(lr) : 1.0;
    return {lr, p};
}

template <class Counts>
OverdispersionTest test_from(const Deviance<Counts>& deviance, const ShapeFit& fit) noexcept {
    switch (fit.outcome) {
        case Outcome::no_information:
            // The library's (every count 0): nothing against Poisson. The
            // MLE's: no test can be made.
            if (fit.method == EstimationMethod::library) return {0.0, 1.0};
            return {kNaN, kNaN};
        case Outcome::no_overdispersion:
            if (Deviance<Counts>::peak_beyond_range(fit)) return lr_test(deviance.best_over_poisson());
            return {0.0, 1.0};
        case Outcome::no_estimate:
        case Outcome::boundary:
            // No estimate to test, or one at the other edge of the space
            // (theta -> 0, where l(0+) is -inf as soon as a count is
            // positive): no test.
            return {kNaN, kNaN};
        case Outcome::estimate:
            break;
    }
    return lr_test(deviance.best_over_poisson());
}

template <class Counts>
double poisson_log_likelihood_of(const Counts& counts, const GroupParameters& g) noexcept {
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double mu = g.means[k];
        if (mu != 0.0) sum += static_cast<double>(g.sizes[k]) * mu * (portable_log(mu) - 1.0);
    }
    counts.for_each([&](std::int32_t y, std::int64_t w) {
        if (y > 1) sum -= static_cast<double>(w) * log_gamma(y + 1.0);
    });
    return sum;
}

// A histogram's l(+inf) in the form that keeps a few ulps of itself.
double poisson_log_likelihood_of(const CountTable& counts, const GroupParameters& g) noexcept {
    return precise_poisson_log_likelihood(counts.h, g);
}

template <class Counts>
double log_likelihood_of(const Counts& counts, const GroupParameters& g, double theta) noexcept {
    if (std::isnan(theta) || theta < 0.0) return kNaN;
    if (theta == 0.0) return any_positive(counts) ? -kInf : 0.0;
    const double poisson = poisson_log_likelihood_of(counts, g);
    if (theta == kInf) return poisson;
    return poisson + excess_over_poisson(counts, g, theta);
}

template <class Counts>
ProfileSummary profile_summary_of(const Counts& counts, const GroupParameters& g,
                                  const ShapeFit& fit, const ProfileLevel* level) noexcept {
    const Deviance<Counts> deviance(counts, g, fit);
    ProfileSummary summary;
    summary.poisson_log_likelihood = poisson_log_likelihood_of(counts, g);
    // The largest log-likelihood: at theta_hat, or at the peak beyond the
    // search range of a no-overdispersion fit that has one.
    summary.log_likelihood = fit.outcome == Outcome::estimate || Deviance<Counts>::peak_beyond_range(fit)
                                 ? deviance.largest_log_likelihood(summary.poisson_log_likelihood)
                                 : log_likelihood_of(counts, g, fit.theta);
    summary.test = test_from(deviance, fit);
    if (level) {
        summary.level = *level;
        summary.interval = interval_from(deviance, fit, *level, summary.test.lr);
    } else {
        summary.interval = {kNaN, kNaN};
    }
    return summary;
}

template <class Counts>
std::vector<ProfilePoint> profile_curve_of(const Counts& counts, const GroupParameters& g,
                                           const ShapeFit& fit, const ProfileRange& range,
                                           std::size_t points) {
    std::vector<ProfilePoint> curve;
    if (points < 2 || !(range.theta_min > 0.0 && range.theta_max >= range.theta_min &&
                        range.theta_max < kInf))
        return curve;
    const Deviance<Counts> deviance(counts, g, fit);
    const double from = portable_log(range.theta_min), to = portable_log(range.theta_max);
    const double last = static_cast<double>(points - 1);
    curve.reserve(points);
    for (std::size_t k = 0; k < points; ++k) {
        const double theta = k == 0            ? range.theta_min
                             : k + 1 == points ? range.theta_max
                                               : portable_exp(from + (to - from) * (static_cast<double>(k) / last));
        curve.push_back({theta, deviance(theta)});
    }
    return curve;
}

CountArray array_of(const std::int32_t* counts, const GroupParameters& g) noexcept {
    return {counts, total_of(g)};
}

}  // namespace

double poisson_log_likelihood(const std::int32_t* counts, const GroupParameters& g) noexcept {
    return poisson_log_likelihood_of(array_of(counts, g), g);
}

double log_likelihood(const std::int32_t* counts, const GroupParameters& g, double theta) noexcept {
    return log_likelihood_of(array_of(counts, g), g, theta);
}

ProfileLevel profile_level(double level) {
    if (!(level > 0.0 && level < 1.0))
        throw UsageError("level: expected a number between 0 and 1 (both excluded), found " +
                         describe_number(level));
    return {level, chi_square_1_quantile(level)};
}

OverdispersionTest overdispersion_test(const std::int32_t* counts, const GroupParameters& g,
                                       const ShapeFit& fit) noexcept {
    return test_from(Deviance<CountArray>(array_of(counts, g), g, fit), fit);
}

ProfileInterval profile_interval(const std::int32_t* counts, const GroupParameters& g,
                                 const ShapeFit& fit, const ProfileLevel& level) noexcept {
    const Deviance<CountArray> deviance(array_of(counts, g), g, fit);
    return interval_from(deviance, fit, level, test_from(deviance, fit).lr);
}

ProfileSummary profile_summary(const std::int32_t* counts, const GroupParameters& g,
                               const ShapeFit& fit, const ProfileLevel& level) noexcept {
    return profile_summary_of(array_of(counts, g), g, fit, &level);
}

double profile_deviance(const std::int32_t* counts, const GroupParameters& g, const ShapeFit& fit,
                        double theta) noexcept {
    return Deviance<CountArray>(array_of(counts, g), g, fit)(theta);
}

ProfileRange profile_plot_range(const ShapeFit& fit, const ProfileInterval& interval) noexcept {
    const double lower = interval.lower, upper = interval.upper;
    if (std::isnan(lower) || std::isnan(upper)) return {kNaN, kNaN};
    const bool finite_lower = lower > 0.0, finite_upper = upper < kInf;
    // On an open side, a factor 100 beyond theta_hat (or, where theta_hat
    // is itself at that edge, beyond the other end).
    const double centre = std::isfinite(fit.theta) && fit.theta > 0.0 ? fit.theta
                          : finite_lower                               ? lower
                                                                       : upper;
    ProfileRange range;
    range.theta_min = finite_lower ? lower / 2.5 : centre / 100.0;
    range.theta_max = finite_upper ? upper * 2.5 : centre * 100.0;
    if (!(range.theta_min > 0.0 && range.theta_max < kInf)) return {kNaN, kNaN};
    return range;
}

std::vector<ProfilePoint> profile_curve(const std::int32_t* counts, const GroupParameters& g,
                                        const ShapeFit& fit, const ProfileRange& range,
                                        std::size_t points) {
    return profile_curve_of(array_of(counts, g), g, fit, range, points);
}

// The histogram forms: the same sums over (value, multiplicity), with the
// means as the library and every front end round them.
double log_likelihood(const CountHistogram& h, double theta) noexcept {
    if (std::isnan(theta) || theta < 0.0) return kNaN;
    if (theta == 0.0) return any_positive(CountTable{h}) ? -kInf : 0.0;
    const GroupParameters g = parameters_of(h);
    const double poisson = precise_poisson_log_likelihood(h, g);
    if (theta == kInf) return poisson;
    return poisson + precise_excess_over_poisson(h, g, theta);
}

double poisson_log_likelihood(const CountHistogram& h) noexcept {
    return precise_poisson_log_likelihood(h, parameters_of(h));
}

ProfileSummary profile_summary(const CountHistogram& h, const ShapeFit& fit,
                               const ProfileLevel& level) noexcept {
    const GroupParameters g = parameters_of(h);
    return profile_summary_of(CountTable{h}, g, fit, &level);
}

ProfileSummary likelihood_summary(const CountHistogram& h, const ShapeFit& fit) noexcept {
    const GroupParameters g = parameters_of(h);
    return profile_summary_of(CountTable{h}, g, fit, nullptr);
}

double profile_deviance(const CountHistogram& h, const ShapeFit& fit, double theta) noexcept {
    const GroupParameters g = parameters_of(h);
    return Deviance<CountTable>(CountTable{h}, g, fit)(theta);
}

std::vector<ProfilePoint> profile_curve(const CountHistogram& h, const ShapeFit& fit,
                                        const ProfileRange& range, std::size_t points) {
    const GroupParameters g = parameters_of(h);
    return profile_curve_of(CountTable{h}, g, fit, range, points);
}

}  // namespace quorvane::host
