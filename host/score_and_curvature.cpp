// The score and its curvature on a count histogram, accurate relative to
// their own size, in O(1) per distinct count.
//
// Two forms of the same sums, chosen by theta against the counts.
//
// Direct form, for theta < max(12, c) with c = sum m v^2 / sum m v (the
// counts' size as the sums of squares weigh them):
//   S  = sum_v m_v D(v) - sum_k N_k ln(1 + mu_k/theta),
//   S' = -sum_v m_v E(v) + sum_k N_k mu_k / ((theta + mu_k) theta),
// D and E the digamma and trigamma differences (digamma_differences.h).
// The terms are as large as the score's parts n/theta and Y/theta: where
// theta is below the counts that is the size of S itself, or the
// cancellation is the data's (at a root, say).
//
// Excess form, for theta beyond: there the 1/theta parts of the two sums
// cancel exactly (sum m v = sum Y_k) and their 1/theta^2 parts nearly, to
// A2/(2 theta^2) with
//   A2 = sum_v m v (v - 1) - sum_k Y_k^2 / N_k,
// which for data near Poisson is itself a small difference of large
// integers. So those parts are taken out exactly: A2 from the histogram's
// integer moments in 128-bit arithmetic, rounded once, and
//   S  = -A2/(2 theta^2) + sum_v m_v U(v) - sum_k N_k l3(mu_k/theta),
//   S' =  A2/theta^3     - sum_v m_v V(v) + sum_k N_k x_k^3 / ((1 + x_k) theta),
// x_k = mu_k/theta, U and V the differences less their first two terms at
// large theta, l3(x) = ln(1 + x) - x + x^2/2; every one of them positive and
// of order 1/theta^3 (1/theta^4), each within a few tens of u of itself. So
// S keeps its sign and a few tens of ulps of itself wherever A2/(2 theta^2)
// and the cubic terms do not cancel, for every theta up to 1e300 and past it.
// (The terms (sum m v - sum Y_k)/theta and its square, 0 for a histogram whose
// sums are its values', are kept, so that the identity holds for any input.)
//
// Summation: Ogita, Rump and Oishi's Sum2 (TwoSum cascade), so the sum adds
// u |S| and (n u)^2 of the terms' magnitudes to the terms' own errors.
// The groups are summed in the order of (N_k, Y_k), so that relabelling
// them does not change a bit.
//
// Errors (u = 2^-53): each term's bound (digamma_differences.h's, the mean's
// two roundings and the product's one) plus the summation's, scaled by
// 1 + 2^-20 for the second-order terms, plus 2^-1022 per term for roundings
// in the subnormal range (each below 2^-1075 absolute, under 2^11 per term).
//
// Cost: one evaluation per distinct count: the counts up to 32 as running
// sums (as many divisions as the largest of them, for all together), the
// larger ones by series (a logarithm or an atanh series, two divisions and
// a few multiplications per series term, 1 to 8 terms as theta grows), what
// depends on theta alone (the recurrence's first terms below theta = 32, the
// powers of the series' argument) once per evaluation; the score and the
// curvature together share each count's terms (ScoreFunctions::both). In
// the direct form two counts above 32 are taken at a time in packed
// operations (packed_double.h), and the fused evaluation's two sums are the
// lanes of one packed sum: each lane the scalar operations in the scalar
// order, so the same bits as one count and one sum at a time. The excess
// form adds one pass of 128-bit integer products (when first needed), and
// theta between 12 and the largest count one pass for the form's choice.
// No allocation.
#include "score_and_curvature.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "digamma_differences.h"
#include "platform.h"
#include "wide_integer.h"

namespace quorvane::host {

namespace {

constexpr double kUnit = 0x1p-53;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSecondOrder = 1.0 + 0x1p-20;
// A normal number (arithmetic on subnormals is slow on many processors),
// far above the absolute error that roundings in the subnormal range can add.
constexpr double kUnderflowPerTerm = 0x1p-1022;

// mu_k = Y_k / N_k: Y_k rounds once above 2^53, the quotient once.
constexpr double kMeanError = 2 * kUnit;

// Sum2: s + (the sum of TwoSum's exact rounding errors), with the bound
// u |result| + gamma_n^2 sum |terms| (gamma_n = n u / (1 - n u)). V is a
// double, or a PackedDouble whose lanes are two sums (the score's and the
// curvature's, in a fused evaluation), each lane the operations of one.
template <class V>
class BoundedSum {
public:
    void add(V term, V error) noexcept {
        const V s = sum_ + term;
        const V b = s - sum_;
        compensation_ += (sum_ - (s - b)) + (term - b);
        sum_ = s;
        magnitude_ += magnitude(term);
        error_ += error;
        terms_ += 1.0;
    }

    BoundedValue result() const noexcept {
        // Past the largest double (theta near the least one): the rounding
        // of an overflow, as the terms' own (compensation_ is NaN then).
        if (std::isinf(sum_)) return {sum_, 0.0};
        const double value = sum_ + compensation_;
        const double gamma = 1.01 * terms_ * kUnit;
        const double bound = (error_ + 1.01 * kUnit * std::fabs(value) + gamma * gamma * magnitude_) *
                                 kSecondOrder +
                             kUnderflowPerTerm * (terms_ + 1.0);
        return {value, bound};
    }

#if QUORVANE_HOST_PACKED
    // Of a packed sum: lane i as a sum of its own, and the two lanes' sums
    // as one packed sum (the same state, so the same bits).
    BoundedSum<double> lane(int i) const noexcept {
        BoundedSum<double> one;
        one.sum_ = sum_[i];
        one.compensation_ = compensation_[i];
        one.magnitude_ = magnitude_[i];
        one.error_ = error_[i];
        one.terms_ = terms_[i];
        return one;
    }
    static BoundedSum<PackedDouble> of_lanes(const BoundedSum<double>& a, const BoundedSum<double>& b) noexcept {
        BoundedSum<PackedDouble> two;
        two.sum_ = PackedDouble{a.sum_, b.sum_};
        two.compensation_ = PackedDouble{a.compensation_, b.compensation_};
        two.magnitude_ = PackedDouble{a.magnitude_, b.magnitude_};
        two.error_ = PackedDouble{a.error_, b.error_};
        two.terms_ = PackedDouble{a.terms_, b.terms_};
        return two;
    }
#endif

private:
    template <class>
    friend class BoundedSum;
    V sum_{}, compensation_{}, magnitude_{}, error_{}, terms_{};
};

// The groups with observations, ordered by (N_k, Y_k), their means, and
// whether every count is 0.
void fill_groups(const CountHistogram& h, HistogramTerms& t) noexcept {
    for (int k = 0; k < 3; ++k) {
        if (h.sizes[k] <= 0) continue;
        int at = t.groups++;
        while (at > 0 && (h.sizes[k] < t.sizes[at - 1] ||
                          (h.sizes[k] == t.sizes[at - 1] && h.sums[k] < t.sums[at - 1]))) {
            t.sizes[at] = t.sizes[at - 1];
            t.sums[at] = t.sums[at - 1];
            --at;
        }
        t.sizes[at] = h.sizes[k];
        t.sums[at] = h.sums[k];
    }
    for (int k = 0; k < t.groups; ++k) {
        t.means[k] = static_cast<double>(t.sums[k]) / static_cast<double>(t.sizes[k]);
        if (t.sums[k] != 0) t.all_zero = false;
    }
    for (const std::int32_t v : h.values)
        if (v != 0) t.all_zero = false;
}

void fill_moments(const CountHistogram& h, HistogramTerms& t) noexcept {
    for (std::size_t i = 0; i < h.values.size(); ++i) {
        const double v = h.values[i];
        const double mv = static_cast<double>(h.multiplicities[i]) * v;
        t.first_moment += mv;
        t.second_moment += mv * v;
    }
}

// The excess form where theta >= 12 and theta >= sum m v^2 / sum m v (in
// double: only the choice depends on it). That ratio is at most the largest
// count, so the moments are needed only for theta between 12 and it.
bool moments_decide(const CountHistogram& h, double theta) noexcept {
    return theta >= kExcessFrom && !h.values.empty() && theta < h.values.back();
}

// theta at or beyond the moments' ratio sum m v^2 / sum m v.
bool beyond_the_ratio(const HistogramTerms& t, double theta) noexcept {
    return theta * t.first_moment >= t.second_moment;
}

bool excess_form(const CountHistogram& h, const HistogramTerms& t, double theta) noexcept {
    if (!(theta >= kExcessFrom)) return false;
    if (!moments_decide(h, theta)) return true;
    return beyond_the_ratio(t, theta);
}

// The coefficients the excess form takes out: A2 (with its error bound) and
// the first-order residue sum m v - sum Y_k (0 for a consistent histogram).
// A2 = Z - F with the integer Z = sum m v(v-1) - sum_k floor(Y_k^2/N_k) and
// F = sum_k r_k/N_k in [0, 3), r_k = Y_k^2 mod N_k, all exact: v(v-1) < 2^62,
// Y_k < 2^62, N_k < 2^31, the sums below 2^94.
// - |Z| >= 2^24: Z rounded (3u), F (below 3, within 4u of itself) subtracted
//   (u): A2 within 4.01u of itself (|A2| > (1 - 2^-22)|Z|).
// - |Z| <  2^24: exactly A2 = P/L, L = prod N_k < 2^93, P = Z L - sum_k r_k L/N_k
//   (below 2^118), each rounded (3u) and one division: within 7u. This is
//   where A2 may be far below 1 (as small as 1/L), and where it is 0 exactly
//   it comes out 0.
void fill_leading(const CountHistogram& h, HistogramTerms& g) noexcept {
    Unsigned128 factorial_moment;
    std::uint64_t first = 0;
    for (std::size_t i = 0; i < h.values.size(); ++i) {
        const auto v = static_cast<std::uint64_t>(h.values[i]);
        const auto m = static_cast<std::uint64_t>(h.multiplicities[i]);
        if (v > 1) factorial_moment = factorial_moment + full_product(m, v * (v - 1));
        first += m * v;
    }
    Unsigned128 quotients;
    std::uint32_t remainders[3] = {};
    for (int k = 0; k < g.groups; ++k) {
        const auto y = static_cast<std::uint64_t>(g.sums[k]);
        first -= y;
        const auto n = static_cast<std::uint32_t>(g.sizes[k]);
        if (y < (std::uint64_t{1} << 32)) {  // y^2 in one word: one division
            const std::uint64_t square = y * y;
            quotients = quotients + Unsigned128{0, square / n};
            remainders[k] = static_cast<std::uint32_t>(square % n);
        } else {
            quotients = quotients + quotient(full_product(y, y), n, remainders[k]);
        }
    }
    g.residue = static_cast<double>(static_cast<std::int64_t>(first));

    const bool negative = factorial_moment < quotients;
    const Unsigned128 z = negative ? quotients - factorial_moment : factorial_moment - quotients;
    if (z.high != 0 || z.low >= (std::uint64_t{1} << 24)) {
        double f = 0.0;
        for (int k = 0; k < g.groups; ++k)
            f += static_cast<double>(remainders[k]) / static_cast<double>(g.sizes[k]);
        const double zd = to_double(z);
        const double value = negative ? -zd - f : zd - f;
        g.a2 = {value, 4.01 * kUnit * std::fabs(value)};
        return;
    }
    // L and, for each group, L / N_k (the product of the other sizes).
    Unsigned128 l{0, 1};
    for (int k = 0; k < g.groups; ++k) l = product(l, static_cast<std::uint64_t>(g.sizes[k]));
    Unsigned128 r_sum;
    for (int k = 0; k < g.groups; ++k) {
        std::uint64_t others = 1;
        for (int j = 0; j < g.groups; ++j)
            if (j != k) others *= static_cast<std::uint64_t>(g.sizes[j]);
        r_sum = r_sum + full_product(remainders[k], others);
    }
    const Unsigned128 zl = product(l, z.low);
    // P = +-zl - r_sum.
    bool p_negative;
    Unsigned128 p;
    if (negative) {
        p = zl + r_sum;
        p_negative = true;
    } else if (r_sum < zl) {
        p = zl - r_sum;
        p_negative = false;
    } else {
        p = r_sum - zl;
        p_negative = true;
    }
    const double value = to_double(p) / to_double(l);
    g.a2 = {p_negative ? -value : value, 7 * kUnit * value};
}

// One pass over the distinct counts for the score, the curvature or both:
// each count's terms (digamma_differences.h) are shared by the two, and
// what depends on theta alone is computed once. Each sum gets its terms in
// the same order whether or not the other is formed, so either value has
// the same bits alone and in the pair.
//
// Where packed operations are there, a fused evaluation keeps the two sums
// as the lanes of one packed sum (lane 0 the score, lane 1 the curvature):
// every term comes with its partner, so each addition is one packed
// operation for two, and each lane is the scalar sum's operations in the
// scalar sum's order.
struct Accumulators {
    BoundedSum<double> score, curvature;
#if QUORVANE_HOST_PACKED
    BoundedSum<PackedDouble> both;  // the fused evaluation's
#endif
    bool score_overflow = false, curvature_overflow = false;
};

// Adds sign m f to a sum with f's error and the product's rounding; false
// where the term overflows (theta near the least double), which the caller
// turns into the infinity it is.
[[gnu::always_inline]] inline bool add_term(BoundedSum<double>& sum, double m, const BoundedValue& f,
                                            double sign) noexcept {
    if (f.value == 0.0 && f.error_bound == 0.0) return true;
    const double term = m * f.value;
    if (term == kInf) return false;
    sum.add(sign * term, m * f.error_bound + kUnit * term);
    return true;
}

// A term of each sum that is always added (the groups', the leading ones):
// the score's (s, s_error) and the curvature's (c, c_error), either left
// out where that sum is not formed.
template <bool kScore, bool kCurvature>
void add_terms(Accumulators& acc, double s, double s_error, double c, double c_error) noexcept {
#if QUORVANE_HOST_PACKED
    if (kScore && kCurvature) {
        acc.both.add(PackedDouble{s, c}, PackedDouble{s_error, c_error});
        return;
    }
#endif
    if (kScore) acc.score.add(s, s_error);
    if (kCurvature) acc.curvature.add(c, c_error);
}

#if QUORVANE_HOST_PACKED
// add_term on each lane of the packed sums, for the rare count whose terms
// are not both added (a term of 0 left out, or an overflow).
// (By value, so that the callers' accumulators never have their address
// taken and stay in registers through their loops.)
QUORVANE_NOINLINE Accumulators add_count_by_lanes(Accumulators acc, double m, BoundedValue d,
                                                  BoundedValue e) noexcept {
    BoundedSum<double> score = acc.both.lane(0), curvature = acc.both.lane(1);
    if (!acc.score_overflow) acc.score_overflow = !add_term(score, m, d, 1.0);
    if (!acc.curvature_overflow) acc.curvature_overflow = !add_term(curvature, m, e, -1.0);
    acc.both = BoundedSum<PackedDouble>::of_lanes(score, curvature);
    return acc;
}
#endif

// A count's m D (or m U) to the score and -m E (or -m V) to the curvature,
// as add_term adds them.
template <bool kScore, bool kCurvature>
[[gnu::always_inline]] inline void add_count(Accumulators& acc, double m, const BoundedValue& d,
                                             const BoundedValue& e) noexcept {
#if QUORVANE_HOST_PACKED
    if (kScore && kCurvature) {
        // Both added, neither overflowing: one packed step.
        const PackedDouble term = m * PackedDouble{d.value, e.value};
        if (QUORVANE_UNLIKELY(acc.score_overflow || acc.curvature_overflow || term[0] == kInf ||
                              term[1] == kInf || (d.value == 0.0 && d.error_bound == 0.0) ||
                              (e.value == 0.0 && e.error_bound == 0.0))) {
            acc = add_count_by_lanes(acc, m, d, e);
            return;
        }
        acc.both.add(term * PackedDouble{1.0, -1.0},
                     m * PackedDouble{d.error_bound, e.error_bound} + kUnit * term);
        return;
    }
#endif
    if (kScore && !acc.score_overflow) acc.score_overflow = !add_term(acc.score, m, d, 1.0);
    if (kCurvature && !acc.curvature_overflow) acc.curvature_overflow = !add_term(acc.curvature, m, e, -1.0);
}

template <bool kScore, bool kCurvature>
void add_direct_counts(Accumulators& sums, const CountHistogram& h, double theta) noexcept {
    Accumulators acc = sums;  // a local copy, kept in registers through the loop
    RunningSum<DigammaTerms> small_d(theta);
    RunningSum<TrigammaTerms> small_e(theta);
    const bool large = !h.values.empty() && h.values.back() > kDirectUpTo;
    const ShiftedSeries series = large ? shifted_series(theta, kScore, kCurvature) : ShiftedSeries{};
    for (std::size_t i = 0; i < h.values.size(); ++i) {
        const std::int32_t v = h.values[i];
        if (v <= 0) continue;
        const double m = static_cast<double>(h.multiplicities[i]);
        BoundedValue d, e;
        if (v <= kDirectUpTo) {
            if (kScore) d = small_d.up_to(v);
            if (kCurvature) e = small_e.up_to(v);
        } else if (kScore && kCurvature) {
#if QUORVANE_HOST_PACKED
            PackedDifferences two;
            if (i + 1 < h.values.size() &&
                digamma_and_trigamma(PackedDouble{static_cast<double>(v), static_cast<double>(h.values[i + 1])},
                                     series, two)) {
                add_count<kScore, kCurvature>(acc, m, {two.digamma[0], two.digamma_error[0]},
                                              {two.trigamma[0], two.trigamma_error[0]});
                add_count<kScore, kCurvature>(acc, static_cast<double>(h.multiplicities[i + 1]),
                                              {two.digamma[1], two.digamma_error[1]},
                                              {two.trigamma[1], two.trigamma_error[1]});
                ++i;
                continue;
            }
#endif
            const DifferencePair pair = digamma_and_trigamma(v, series);
            d = pair.digamma;
            e = pair.trigamma;
        } else if (kScore) {
#if QUORVANE_HOST_PACKED
            PackedDouble value, error;
            if (i + 1 < h.values.size() &&
                digamma_difference(PackedDouble{static_cast<double>(v), static_cast<double>(h.values[i + 1])},
                                   series, value, error)) {
                add_count<kScore, kCurvature>(acc, m, {value[0], error[0]}, e);
                add_count<kScore, kCurvature>(acc, static_cast<double>(h.multiplicities[i + 1]),
                                              {value[1], error[1]}, e);
                ++i;
                continue;
            }
#endif
            d = digamma_difference(v, series);
        } else {
            e = trigamma_difference(v, series);
        }
        add_count<kScore, kCurvature>(acc, m, d, e);
    }
    sums = acc;
}

template <bool kScore, bool kCurvature>
void add_excess_counts(Accumulators& sums, const CountHistogram& h, double theta) noexcept {
    Accumulators acc = sums;  // a local copy, kept in registers through the loop
    RunningSum<DigammaExcessTerms> small_u(theta);
    RunningSum<TrigammaExcessTerms> small_v(theta);
    const bool large = !h.values.empty() && h.values.back() > kDirectUpTo;
    const SeriesAt series = large ? series_at(theta, true) : SeriesAt{};
    for (std::size_t i = 0; i < h.values.size(); ++i) {
        const std::int32_t v = h.values[i];
        if (v <= 1) continue;
        const double m = static_cast<double>(h.multiplicities[i]);
        BoundedValue d, e;
        if (v <= kDirectUpTo) {
            if (kScore) d = small_u.up_to(v);
            if (kCurvature) e = small_v.up_to(v);
        } else if (kScore && kCurvature) {
            const DifferencePair pair = digamma_and_trigamma_excess(v, series);
            d = pair.digamma;
            e = pair.trigamma;
        } else if (kScore) {
            d = digamma_excess(v, series);
        } else {
            e = trigamma_excess(v, series);
        }
        // No overflow: theta >= 12.
        add_count<kScore, kCurvature>(acc, m, d, e);
    }
    sums = acc;
}

// The group terms of the direct form:
//   score      -N ln(1 + mu/theta)
//   curvature  N mu/((theta + mu) theta): mu 2u, theta + mu 3u, the
//              quotient 6u, the division by theta and the product 8u.
template <bool kScore, bool kCurvature>
void add_direct_groups(Accumulators& acc, const HistogramTerms& g, double theta) noexcept {
    for (int k = 0; k < g.groups; ++k) {
        const double mu = g.means[k];
        const double n = static_cast<double>(g.sizes[k]);
        double s = 0, s_error = 0, c = 0, c_error = 0;
        if (kScore) {
            const BoundedValue l = log1p_ratio(mu, theta, kMeanError);
            const double term = n * l.value;
            s = -term;
            s_error = n * l.error_bound + kUnit * term;
        }
        if (kCurvature) {
            c = n * (mu / (theta + mu) / theta);
            c_error = 8 * kUnit * c;
        }
        add_terms<kScore, kCurvature>(acc, s, s_error, c, c_error);
    }
}

// The excess form's leading terms, before the counts':
//   score      (sum m v - sum Y_k)/theta, -A2/(2 theta^2) (A2's error and
//              two divisions)
//   curvature  -(sum m v - sum Y_k)/theta^2, A2/theta^3 (three divisions)
// and after them the groups':
//   score      -N l3(x), x = mu/theta within 3u
//   curvature  N x^3/((1 + x) theta): x^3 11u, 1 + x 4u, the quotient, the
//              division and the product: 18u.
template <bool kScore, bool kCurvature>
void add_excess_leading(Accumulators& acc, const HistogramTerms& g, double theta) noexcept {
    if (g.residue != 0.0) {
        const double s = kScore ? g.residue / theta : 0.0;
        const double c = kCurvature ? -(g.residue / theta / theta) : 0.0;
        add_terms<kScore, kCurvature>(acc, s, 2 * kUnit * std::fabs(s), c, 3 * kUnit * std::fabs(c));
    }
    double quadratic = 0, quadratic_error = 0, cubic = 0, cubic_error = 0;
    if (kScore) {
        quadratic = -0.5 * (g.a2.value / theta / theta);
        quadratic_error = g.a2.error_bound / theta / theta * 0.5 + 2 * kUnit * std::fabs(quadratic);
    }
    if (kCurvature) {
        cubic = g.a2.value / theta / theta / theta;
        cubic_error = g.a2.error_bound / theta / theta / theta + 3 * kUnit * std::fabs(cubic);
    }
    add_terms<kScore, kCurvature>(acc, quadratic, quadratic_error, cubic, cubic_error);
}

template <bool kScore, bool kCurvature>
void add_excess_groups(Accumulators& acc, const HistogramTerms& g, double theta) noexcept {
    for (int k = 0; k < g.groups; ++k) {
        const double x = g.means[k] / theta;
        const double n = static_cast<double>(g.sizes[k]);
        double s = 0, s_error = 0, c = 0, c_error = 0;
        if (kScore) {
            const BoundedValue l3 = cubic_log_remainder(x, kMeanError + kUnit);
            const double term = n * l3.value;
            s = -term;
            s_error = n * l3.error_bound + kUnit * term;
        }
        if (kCurvature) {
            c = n * (((x * x) * x / (1.0 + x)) / theta);
            c_error = 18 * kUnit * c;
        }
        add_terms<kScore, kCurvature>(acc, s, s_error, c, c_error);
    }
}

template <bool kScore, bool kCurvature>
ScoreAndCurvature evaluate(const CountHistogram& h, const HistogramTerms& g, double theta) noexcept {
    Accumulators acc;
    if (excess_form(h, g, theta)) {
        add_excess_leading<kScore, kCurvature>(acc, g, theta);
        add_excess_counts<kScore, kCurvature>(acc, h, theta);
        add_excess_groups<kScore, kCurvature>(acc, g, theta);
    } else {
        add_direct_counts<kScore, kCurvature>(acc, h, theta);
        add_direct_groups<kScore, kCurvature>(acc, g, theta);
    }
#if QUORVANE_HOST_PACKED
    if (kScore && kCurvature) {
        acc.score = acc.both.lane(0);
        acc.curvature = acc.both.lane(1);
    }
#endif
    ScoreAndCurvature r;
    // theta below about n/1.8e308 (the score) or 7e-155 (the curvature).
    if (kScore) r.score = acc.score_overflow ? BoundedValue{kInf, 0.0} : acc.score.result();
    if (kCurvature)
        r.curvature = acc.curvature_overflow ? BoundedValue{-kInf, 0.0} : acc.curvature.result();
    return r;
}

// theta outside (0, +inf), or every count 0 (and so every sum: S and S'
// are 0 for every theta): the value, else NaN for "evaluate".
bool special_case(const HistogramTerms& t, double theta, BoundedValue& value) noexcept {
    if (!(theta > 0.0)) {
        value = {kNaN, 0.0};
        return true;
    }
    if (theta == kInf || t.all_zero) {
        value = {0.0, 0.0};
        return true;
    }
    return false;
}

// The terms one evaluation at theta needs, and no more.
HistogramTerms terms_for(const CountHistogram& h, double theta) noexcept {
    HistogramTerms t;
    fill_groups(h, t);
    if (moments_decide(h, theta)) fill_moments(h, t);
    if (excess_form(h, t, theta)) fill_leading(h, t);
    return t;
}

}  // namespace

BoundedValue score(const CountHistogram& h, double theta) noexcept {
    const HistogramTerms t = terms_for(h, theta);
    BoundedValue special;
    if (special_case(t, theta, special)) return special;
    return evaluate<true, false>(h, t, theta).score;
}

BoundedValue curvature(const CountHistogram& h, double theta) noexcept {
    const HistogramTerms t = terms_for(h, theta);
    BoundedValue special;
    if (special_case(t, theta, special)) return special;
    return evaluate<false, true>(h, t, theta).curvature;
}

ScoreFunctions::ScoreFunctions(const CountHistogram& h) noexcept : histogram_(h) {
    fill_groups(h, terms_);
    std::size_t first_positive = 0;
    while (first_positive < h.values.size() && h.values[first_positive] <= 0) ++first_positive;
    // The moments (a pass whose additions depend on each other, a few ns a
    // distinct count) are summed only when a choice needs them: not at all in
    // a fit whose search and root lie below half the least positive count.
    if (first_positive < h.values.size()) below_the_counts_ = 0.5 * static_cast<double>(h.values[first_positive]);
    // Bins of ratio 1.2 from 33 up: at most log(2^31/33)/log(1.2) < 99 of
    // them. The bound is offered where they save most of the evaluations.
    std::size_t i = 0;
    while (i < h.values.size() && h.values[i] <= kDirectUpTo) ++i;
    first_binned_ = i;
    int bins = 0;
    while (i < h.values.size() && bins < kMostBins) {
        CountBin& bin = bins_[bins++];
        const std::int32_t first = h.values[i];
        const std::int64_t limit = std::int64_t{first} + first / 5;
        std::int64_t observations = 0;
        // The exact sum in two words held in registers (the carry added to
        // the high word at each step).
        std::uint64_t excess_high = 0, excess_low = 0;
        std::size_t last = i;
        for (; i < h.values.size() && h.values[i] <= limit; ++i) {
            observations += h.multiplicities[i];
            const Unsigned128 p = full_product(static_cast<std::uint64_t>(h.multiplicities[i]),
                                               static_cast<std::uint64_t>(h.values[i] - first));
            excess_low += p.low;
            excess_high += p.high + (excess_low < p.low ? 1u : 0u);
            last = i;
        }
        bin.first = first;
        bin.last = h.values[last];
        bin.observations = static_cast<double>(observations);
        bin.excess = to_double(Unsigned128{excess_high, excess_low});
    }
    const std::size_t binned = h.values.size() - first_binned_;
    if (i == h.values.size()) bins_filled_ = bins;
    if (i == h.values.size() && binned >= 2 * static_cast<std::size_t>(bins) + 16) bins_used_ = bins;
    // The positive counts in kCoarseBlocks runs of about equal numbers of
    // distinct values, where there are more than that.
    const std::size_t positive = h.values.size() - first_positive;
    if (positive > 2 * static_cast<std::size_t>(kCoarseBlocks)) {
        for (int b = 0; b < kCoarseBlocks; ++b) {
            const std::size_t from = first_positive + positive * b / kCoarseBlocks;
            const std::size_t to = first_positive + positive * (b + 1) / kCoarseBlocks;
            std::int64_t observations = 0;
            for (std::size_t j = from; j < to; ++j) observations += h.multiplicities[j];
            coarse_[b] = {h.values[from], static_cast<double>(observations)};
        }
        coarse_used_ = true;
    }
}

namespace {

constexpr double kLn2 = 0x1.62e42fefa39efp-1;  // ln 2 rounded to nearest

// Bounds on ln x for 1 <= x < 2^1023, with no logarithm: x = 2^e m,
// m in [1, 2), t = (m - 1)/(m + 1) in [0, 1/3),
//   ln x = e ln 2 + 2 atanh t = e ln 2 + 2 (t + t^3/3 + t^5/5 + ...),
// every term of the series positive, so
//   e ln 2 + 2 t (1 + t^2/3)  <=  ln x  <=  e ln 2 + 2 t (1 + t^2/3 + t^4/(5 (1 - t^2))),
// the terms from t^5 on at most t^5 / (5 (1 - t^2)) together: each bound
// within 2 t^5 / (5 (1 - t^2)) < 0.0019 of ln x. Rounding: e and m exact;
// m + 1, the quotient, t^2 and the rest each rounded once, 2t(...) within
// 6u of itself and below 0.7; e ln 2 (the constant's rounding and the
// product's) within 1.5u |e ln 2|; the sum once. So each computed value is
// within 3u |value| + 3u of its bound (|e ln 2| <= |value| + 0.7).
struct LogBounds {
    double lower, upper;
};

LogBounds log_bounds(double x) noexcept {
    const std::uint64_t bits = to_bits(x);
    const int e = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    const double m = from_bits((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    const double whole = static_cast<double>(e) * kLn2;
    const double series = 2.0 * t * (1.0 + t2 * (1.0 / 3.0));
    const double rest = 2.0 * t * (t2 * t2 / (5.0 * (1.0 - t2)));
    return {whole + series, whole + (series + rest)};
}

// Per-count pieces of a lower bound on D(v) = sum_{j<v} 1/(theta + j) at
// one theta: 1/theta, 1/(theta + 1) and an upper bound on ln(theta + 1)
// computed once.
//   D(1) = 1/theta, and for v >= 2, by the trapezoid rule on the convex
//   1/(theta + t) over [1, v - 1] (which it overestimates),
//   D(v) >= L(v) = 1/theta + ln((theta + v - 1)/(theta + 1))
//                  + (1/(theta + 1) + 1/(theta + v - 1))/2,
// which loses at most sum_j 1/(6 (theta + j)^3) < 0.21/(theta + 1)^2 a
// count, and the logarithms' bounds at most 0.004 more. L is concave in v
// (L'' = -(x - 1)/x^3 <= 0 with x = theta + v - 1 >= 1), so a bin's sum of
// m L(v) lies above its chord, as D's does.
struct TrapezoidBound {
    double theta, inverse, inverse_next, log_next;

    explicit TrapezoidBound(double t) noexcept
        : theta(t), inverse(1.0 / t), inverse_next(1.0 / (t + 1.0)),
          log_next(log_bounds(t + 1.0).upper) {}

    // L(v) less its absolute error bound, and the magnitude of its parts.
    // x = theta + (v - 1) and theta + 1 rounded (each logarithm within u/2
    // absolute), the two logarithms' bounds within 3u |.| + 3u, 1/theta
    // within u, the half sum 3u, the three additions u each: within 7u of
    // the magnitude 1/theta + |ln x| + ln(theta + 1) + half sum, plus 7u.
    void at(std::int32_t v, double& value, double& magnitude) const noexcept {
        if (v == 1) {
            value = inverse * (1.0 - 2 * kUnit);
            magnitude = inverse;
            return;
        }
        const double x = theta + static_cast<double>(v - 1);
        const double log_x = log_bounds(x).lower;
        const double half = 0.5 * (inverse_next + 1.0 / x);
        const double l = (inverse + half) + (log_x - log_next);
        magnitude = inverse + std::fabs(log_x) + log_next + half;
        value = l - (8 * kUnit * magnitude + 8 * kUnit);
    }
};

}  // namespace

// Beyond the counts, S = -A2/(2 theta^2) + sum_v m U(v) - sum_k N_k l3(mu_k/theta)
// (the excess form), with U(v) >= 0 (D(v) >= v/theta - v(v-1)/(2 theta^2),
// as 1/(theta + j) >= 1/theta - j/theta^2) and 0 <= l3(x) <= x^3/3 for
// x >= 0 (the series of ln(1 + x) alternates with falling terms), so
//   S >= -A2/(2 theta^2) - sum_k N_k (mu_k/theta)^3 / 3,
// positive from some theta on wherever A2 < 0 (data less dispersed than
// Poisson's, the common case of no overdispersion). A2 is taken at the end
// of its error bound; the quadratic term within 4u of itself, each cubic
// within 12u (the mean's two roundings, the quotient, the cube's two
// products and the division by 3), their sum 3u more. A histogram whose
// sums are not its values' (residue != 0) is left to the score, and so is a
// quadratic term below 2^-900 (theta beyond about 1e135), where roundings
// near the subnormal range are no longer relative.
bool ScoreFunctions::excess_certainly_positive(double theta) const noexcept {
    const HistogramTerms& t = terms_at(theta);
    const double a2_upper = t.a2.value + t.a2.error_bound;
    if (t.residue != 0.0 || !(a2_upper < 0.0)) return false;
    const double quadratic = -0.5 * (a2_upper / theta / theta);
    // Near the subnormals the roundings are no longer relative.
    if (!(quadratic >= 0x1p-900)) return false;
    double cubic = 0.0;
    for (int k = 0; k < terms_.groups; ++k) {
        const double x = terms_.means[k] / theta;
        cubic += static_cast<double>(terms_.sizes[k]) * (x * x * x) / 3.0;
    }
    const double lower = quadratic * (1.0 - 4 * kUnit) - cubic * (1.0 + 16 * kUnit);
    return lower > 0x1p-30 * (quadratic + cubic);
}

// S(theta) >= sum_v m L(v) - sum_k N_k ln(1 + mu_k/theta), the counts' part
// summed per distinct count or, where every count above 32 is in a bin, per
// bin by L's chord:
//   sum_bin m L(v) >= M L(f) + X (L(l) - L(f)) / (l - f),
// M = sum m, X = sum m (v - f) (each within u; with the ends' values
// lowered by their errors the chord is still below, its weights M - X/(l -
// f) and X/(l - f) being >= 0), the rise's three roundings 3u; and the
// groups' logarithms by their upper bounds, at 1 + x, x = mu_k/theta within
// 3u (the mean's two roundings and the quotient's; ln(1 + x) moves by at
// most 3u), 1 + x rounded (u/2 in the logarithm), the bound's own 3u |.| +
// 3u, the product u. The running sum of n terms adds at most 1.01 n u of
// their magnitudes. Positive is claimed only above 2^-30 of the magnitude of
// all the terms.
bool ScoreFunctions::certainly_positive(double theta) const noexcept {
    // From 2^-900 up every quantity stays finite and the logarithms' bounds
    // apply (mu/theta < 2^931 for counts below 2^31); the search starts at
    // 0.01.
    if (terms_.all_zero || !(theta >= 0x1p-900) || !(theta < kInf)) return false;
    if (excess_at(theta)) return excess_certainly_positive(theta);
    const TrapezoidBound bound(theta);
    const GroupBound groups = group_bound(theta);
    // Far below the root the score is far above its terms' losses: a bound
    // of a few terms proves it there, D(v) >= D(f) >= L(f) for every count v
    // of a run from f, M L(f) for the run's M observations (M within u, the
    // product u). Else the bound per count (or bin).
    double sum = 0.0, magnitude = 0.0, error = 0.0, terms = 0.0;
    // M L(f) for M observations from f: M within u, the product u.
    struct Piece {
        double value, size;  // L(f) lowered by its error, and its parts' magnitude
    };
    const auto add_from = [&](std::int32_t f, double observations) {
        Piece p;
        bound.at(f, p.value, p.size);
        sum += observations * p.value;
        const double size = observations * p.size;
        magnitude += size;
        error += 2 * kUnit * size;
        terms += 1.0;
        return p;
    };
    if (coarse_used_) {
        for (const CoarseBlock& block : coarse_) add_from(block.first, block.observations);
        if (counts_certainly_outweigh(groups, sum, magnitude, error, terms)) return true;
        sum = magnitude = error = terms = 0.0;
    }
    const std::size_t direct_end = bins_filled_ > 0 ? first_binned_ : histogram_.values.size();
    for (std::size_t i = 0; i < direct_end; ++i) {
        const std::int32_t v = histogram_.values[i];
        if (v <= 0) continue;
        const double m = static_cast<double>(histogram_.multiplicities[i]);
        double l, size;
        bound.at(v, l, size);
        sum += m * l;
        magnitude += m * size;
        error += kUnit * m * size;
        terms += 1.0;
    }
    for (int b = 0; b < bins_filled_; ++b) {
        const CountBin& bin = bins_[b];
        const Piece first_piece = add_from(bin.first, bin.observations);
        const double first = first_piece.value, first_size = first_piece.size;
        if (bin.last == bin.first) continue;
        double last, last_size;
        bound.at(bin.last, last, last_size);
        const double width = static_cast<double>(bin.last - bin.first);
        const double rise = bin.excess * ((last - first) / width);
        const double rise_size = bin.excess * ((first_size + last_size) / width);
        sum += rise;
        magnitude += rise_size;
        error += 4 * kUnit * rise_size;
        terms += 1.0;
    }
    return counts_certainly_outweigh(groups, sum, magnitude, error, terms);
}

// The groups' part of the bound: sum_k N_k times the upper bound on
// ln(1 + mu_k/theta), with its rounding (see certainly_positive).
ScoreFunctions::GroupBound ScoreFunctions::group_bound(double theta) const noexcept {
    GroupBound g;
    for (int k = 0; k < terms_.groups; ++k) {
        const double n = static_cast<double>(terms_.sizes[k]);
        const double log_ratio = log_bounds(1.0 + terms_.means[k] / theta).upper;
        g.size[k] = n * (log_ratio + 8 * kUnit * log_ratio + 8 * kUnit);
    }
    return g;
}

// The groups' part subtracted from the counts' (a sum of `terms` terms,
// their magnitude and rounding errors so far), and the claim.
bool ScoreFunctions::counts_certainly_outweigh(const GroupBound& groups, double sum, double magnitude,
                                               double error, double terms) const noexcept {
    for (int k = 0; k < terms_.groups; ++k) {
        sum -= groups.size[k];
        magnitude += groups.size[k];
        error += kUnit * groups.size[k];
        terms += 1.0;
    }
    const double total_error = error + 1.01 * terms * kUnit * magnitude + kUnit * std::fabs(sum);
    return sum - total_error > 0x1p-30 * magnitude;
}

// For v in a bin [f, l], D(v) >= D(f) + (v - f) (D(l) - D(f)) / (l - f):
// D(v + 1) - D(v) = 1/(theta + v) falls with v, so D is concave on the
// integers and lies above its chords; and for the same reason
// D(v) <= D(f) + (v - f)/(theta + f). So
//   M D(f) + X (D(l) - D(f)) / (l - f)  <=  sum_bin m D(v)  <=  M D(f) + X / (theta + f),
// M = sum m, X = sum m (v - f), each exact but for one rounding. The chord
// loses at most (ln 1.2)^2 / 8 = 0.004 a count (D is about ln(theta + v)
// there), the first step at most 0.2 - ln 1.2 = 0.018: far below |S| at a
// candidate well away from the root. Errors: D(f) and D(l) their bounds; M
// and X u each, the products u, the difference of the two D's, its division
// and the product 3u of that term; theta + f, the division and the product
// 3u of the other; the sums u each. The counts up to 32 and the groups'
// terms as in the score itself.
ScoreFunctions::ScoreBounds ScoreFunctions::score_bounds(double theta) const noexcept {
    const ScoreBounds none{kNaN, kNaN};
    if (bins_used_ == 0 || !(theta > 0.0) || excess_at(theta)) return none;
    BoundedSum<double> lower, upper;
    RunningSum<DigammaTerms> small(theta);
    for (std::size_t i = 0; i < first_binned_; ++i) {
        const std::int32_t v = histogram_.values[i];
        if (v <= 0) continue;
        const double m = static_cast<double>(histogram_.multiplicities[i]);
        const BoundedValue d = small.up_to(v);
        if (!add_term(lower, m, d, 1.0) || !add_term(upper, m, d, 1.0)) return none;
    }
    const ShiftedSeries series = shifted_series(theta, true, false);
    for (int b = 0; b < bins_used_; ++b) {
        const CountBin& bin = bins_[b];
        const BoundedValue first = digamma_difference(bin.first, series);
        const double base = bin.observations * first.value;
        const double base_error = bin.observations * first.error_bound + 2 * kUnit * base;
        if (!std::isfinite(base)) return none;
        if (bin.last == bin.first) {
            lower.add(base, base_error);
            upper.add(base, base_error);
            continue;
        }
        const BoundedValue last = digamma_difference(bin.last, series);
        const double width = static_cast<double>(bin.last - bin.first);
        const double rise = bin.excess * ((last.value - first.value) / width);
        const double chord = base + rise;
        lower.add(chord, base_error + bin.excess * (first.error_bound + last.error_bound) / width +
                             4 * kUnit * std::fabs(rise) + kUnit * std::fabs(chord));
        const double step = bin.excess / (theta + bin.first);
        const double tangent = base + step;
        upper.add(tangent, base_error + 4 * kUnit * step + kUnit * std::fabs(tangent));
    }
    Accumulators groups;
    add_direct_groups<true, false>(groups, terms_, theta);
    const BoundedValue g = groups.score.result();
    lower.add(g.value, g.error_bound);
    upper.add(g.value, g.error_bound);
    const BoundedValue l = lower.result(), u = upper.result();
    return {l.value - l.error_bound * (1.0 + 4 * kUnit), u.value + u.error_bound * (1.0 + 4 * kUnit)};
}

BoundedValue ScoreFunctions::score(double theta) const noexcept {
    BoundedValue special;
    if (special_case(terms_, theta, special)) return special;
    return evaluate<true, false>(histogram_, terms_at(theta), theta).score;
}

BoundedValue ScoreFunctions::curvature(double theta) const noexcept {
    BoundedValue special;
    if (special_case(terms_, theta, special)) return special;
    return evaluate<false, true>(histogram_, terms_at(theta), theta).curvature;
}

void ScoreFunctions::fill_moments_once() const noexcept {
    if (moments_filled_) return;
    fill_moments(histogram_, terms_);
    moments_filled_ = true;
}

bool ScoreFunctions::excess_at(double theta) const noexcept {
    if (moments_decide(histogram_, theta)) fill_moments_once();
    return excess_form(histogram_, terms_, theta);
}

const HistogramTerms& ScoreFunctions::terms_at(double theta) const noexcept {
    const bool excess = excess_at(theta);
    if (!leading_filled_ && excess) {
        fill_leading(histogram_, terms_);
        leading_filled_ = true;
    }
    return terms_;
}

ScoreAndCurvature ScoreFunctions::estimate(double theta) const noexcept {
    BoundedValue special;
    if (special_case(terms_, theta, special)) return {special, special};
    if (excess_at(theta)) return both(theta);
    const CountHistogram& h = histogram_;
    RunningSum<DigammaTerms> small_d(theta);
    RunningSum<TrigammaTerms> small_e(theta);
    const ShiftedSeries series = h.values.back() > kDirectUpTo ? shifted_series(theta) : ShiftedSeries{};
    double s = 0.0, c = 0.0;
    for (std::size_t i = 0; i < h.values.size(); ++i) {
        const std::int32_t v = h.values[i];
        if (v <= 0) continue;
        const double m = static_cast<double>(h.multiplicities[i]);
        if (v <= kDirectUpTo) {
            s += m * small_d.up_to(v).value;
            c -= m * small_e.up_to(v).value;
            continue;
        }
#if QUORVANE_HOST_PACKED
        PackedDouble d, e;
        if (i + 1 < h.values.size() &&
            digamma_and_trigamma_values(PackedDouble{static_cast<double>(v), static_cast<double>(h.values[i + 1])},
                                        series, d, e)) {
            const double m1 = static_cast<double>(h.multiplicities[i + 1]);
            s += m * d[0];
            c -= m * e[0];
            s += m1 * d[1];
            c -= m1 * e[1];
            ++i;
            continue;
        }
#endif
        const DifferencePair pair = digamma_and_trigamma(v, series);
        s += m * pair.digamma.value;
        c -= m * pair.trigamma.value;
    }
    for (int k = 0; k < terms_.groups; ++k) {
        const double mu = terms_.means[k];
        const double n = static_cast<double>(terms_.sizes[k]);
        s -= n * log1p_ratio(mu, theta, kMeanError).value;
        c += n * (mu / (theta + mu) / theta);
    }
    if (!std::isfinite(s) || !std::isfinite(c)) return both(theta);
    return {{s, kNaN}, {c, kNaN}};
}

bool ScoreFunctions::beyond_counts(double theta) const noexcept {
    if (theta <= below_the_counts_) return false;
    fill_moments_once();
    return beyond_the_ratio(terms_, theta);
}

ScoreAndCurvature ScoreFunctions::both(double theta) const noexcept {
    BoundedValue special;
    if (special_case(terms_, theta, special)) return {special, special};
    return evaluate<true, true>(histogram_, terms_at(theta), theta);
}

}  // namespace quorvane::host
