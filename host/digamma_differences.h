// Differences of the digamma and trigamma functions at theta and theta + n
// for an integer count n, in O(1) for any count up to 2147483647, each with
// a bound on its error; and the two logarithmic remainders the score needs.
// Nothing from libm but what portable_math.h gives: the same bits on every
// platform.
//
// Every value below is >= 0 and every error bound is absolute (a bound on
// |value - exact|, not an estimate), derived in digamma_differences.cpp.
// u = 2^-53 below.
#ifndef QUORVANE_HOST_DIGAMMA_DIFFERENCES_H
#define QUORVANE_HOST_DIGAMMA_DIFFERENCES_H

#include <cstdint>

#include "bounded_value.h"
#include "packed_double.h"

namespace quorvane::host {

// Below this theta the excess functions are not defined here (the score
// reads its leading coefficients out only where theta is this large).
constexpr double kExcessFrom = 12.0;

// Counts up to this are summed term by term, above it by series.
constexpr std::int32_t kDirectUpTo = 32;

// Below this theta the series is taken at theta + r, after the first r terms
// of the sums (r <= kShiftTo <= kDirectUpTo, so every count above
// kDirectUpTo keeps a term for the series).
constexpr double kShiftTo = 32.0;

// psi(theta + n) - psi(theta) = sum_{j<n} 1/(theta + j), theta > 0, n >= 0.
// Relative error below about 10 u + n u for n <= 32, 10 u above.
BoundedValue digamma_difference(std::int32_t n, double theta) noexcept;

// psi'(theta) - psi'(theta + n) = sum_{j<n} 1/(theta + j)^2, theta > 0.
BoundedValue trigamma_difference(std::int32_t n, double theta) noexcept;

// The digamma difference less its first two terms at large theta,
//   U = D - n/theta + n(n-1)/(2 theta^2) = sum_{j<n} j^2 / (theta^2 (theta + j)),
// for theta >= kExcessFrom: about n^3/(3 theta^3) where n << theta.
BoundedValue digamma_excess(std::int32_t n, double theta) noexcept;

// The same for the trigamma difference E,
//   V = E - n/theta^2 + n(n-1)/theta^3 = sum_{j<n} j^2 (3 theta + 2 j) / (theta^3 (theta + j)^2),
// for theta >= kExcessFrom: about n^3/theta^4 where n << theta.
BoundedValue trigamma_excess(std::int32_t n, double theta) noexcept;

// The same differences for many counts at one theta, for an evaluation
// over a histogram: what depends on theta alone (the asymptotic series'
// powers of 1/a, the number of its terms, and in the recurrence the first
// r terms of the sums) is computed once, and each count above kDirectUpTo
// costs its own terms only. The functions above are built on these, so a
// value has the same bits either way.
//
// The series at a >= kExcessFrom: p = a^-2, its powers up to the first
// omitted term, the number of terms kept (fewer as a grows, each time the
// omitted ones fall below 2^-56 of the values), the two series' sums of
// c_k p^k and B_2k p^k, and the bound (K+1) p^K on the omitted G_(K+1).
struct SeriesAt {
    double a = 0, ra = 0, p = 0;  // ra = 1/a
    int terms = 0;                // K: the series keeps k = 1..K
    int kept = 0;                 // the powers p^1..p^kept are kept, the rest left out
    bool truncated = false;       // powers below 2^-900 left out (set to 0)
    double p_power[10] = {};      // p_power[k] = p^k, k = 1..K+1
    double trigamma_powers = 0;   // sum_{k<=K} B_2k p^k
    double digamma_powers = 0;    // sum_{k<=K} c_k p^k
    double omitted = 0;           // (K+1) p^K, which bounds G_(K+1)
};
// `excess`: the number of terms for U and V (the excesses) rather than for
// D and E.
SeriesAt series_at(double a, bool excess) noexcept;

// At one theta: the recurrence's r terms (the fewest that bring theta + r
// to kShiftTo, none where theta is there already), both sums of them with
// their bounds, and the series at a = theta + r (rounded).
struct ShiftedSeries {
    std::int32_t r = 0;
    BoundedValue digamma_head, trigamma_head;
    SeriesAt series;
};
// The heads are summed only where asked for (`digamma`, `trigamma`).
ShiftedSeries shifted_series(double theta, bool digamma = true, bool trigamma = true) noexcept;

// D(n) and E(n) for n > kDirectUpTo at the theta of `s`; U(n) and V(n) for
// n > kDirectUpTo at theta = series.a >= kExcessFrom. Each of a pair shares
// the count's own terms with the other; either may be left out.
BoundedValue digamma_difference(std::int32_t n, const ShiftedSeries& s) noexcept;
BoundedValue trigamma_difference(std::int32_t n, const ShiftedSeries& s) noexcept;
struct DifferencePair {
    BoundedValue digamma, trigamma;
};
DifferencePair digamma_and_trigamma(std::int32_t n, const ShiftedSeries& s) noexcept;
#if QUORVANE_HOST_PACKED
// digamma_and_trigamma of two counts at once (n holds them as doubles, each
// > kDirectUpTo), in packed operations: each lane has the bits of the
// scalar function of its count. False, with nothing written, where a count
// needs a branch the packed path does not take (t = (n - r)/a below 0.5,
// or past 2^1000): the scalar function then.
struct PackedDifferences {
    PackedDouble digamma, digamma_error, trigamma, trigamma_error;
};
bool digamma_and_trigamma(PackedDouble n, const ShiftedSeries& s, PackedDifferences& out) noexcept;
// Their values alone (the same bits), for an estimate that needs no bounds.
bool digamma_and_trigamma_values(PackedDouble n, const ShiftedSeries& s, PackedDouble& digamma,
                                 PackedDouble& trigamma) noexcept;
// The same for D alone (digamma_difference's bits).
bool digamma_difference(PackedDouble n, const ShiftedSeries& s, PackedDouble& value,
                        PackedDouble& error_bound) noexcept;
#endif
BoundedValue digamma_excess(std::int32_t n, const SeriesAt& series) noexcept;
BoundedValue trigamma_excess(std::int32_t n, const SeriesAt& series) noexcept;
DifferencePair digamma_and_trigamma_excess(std::int32_t n, const SeriesAt& series) noexcept;

// ln(1 + x) for x = num/den >= 0 (den > 0), num carrying a relative error
// of at most num_error (0 for an exact num): within 8 u + 2.5 num_error of
// itself for every x, also where num/den overflows.
BoundedValue log1p_ratio(double num, double den, double num_error) noexcept;

// ln(1 + t) - t + t^2/2 = t^3/3 - t^4/4 + ... >= 0 for t >= 0 carrying a
// relative error of at most t_error: within 4 t_error + 21 u of itself
// for t < 1, and a few times that for t >= 1.
BoundedValue cubic_log_remainder(double t, double t_error) noexcept;

// The sums term by term, j ascending, continued from one count to the
// next: a histogram's counts up to 32, taken in ascending order, cost as
// many divisions as the largest of them, and each value has the bits it
// would have alone. Terms (u = 2^-53; each sum adds n - 1 roundings of
// positive terms, each within `units` u of itself with the final scaling):
//   DigammaTerms        1/(theta + j)                        (n + 2) u
//   TrigammaTerms       (1/(theta + j))^2                    (n + 5) u
//   DigammaExcessTerms  j^2/(theta + j), / theta^2           (n + 3) u
//   TrigammaExcessTerms j^2 w/(theta + j), / theta^3,        (n + 7) u
//                       w = 2 + theta/(theta + j) = (3 theta + 2j)/(theta + j)
// (1/x: the sum theta + j and the division; j^2 is exact; w is within 2u,
// the quotient carrying at most half of it; the final divisions one each.)
struct DigammaTerms {
    static constexpr std::int32_t first = 0;
    static constexpr int units = 2;
    static double term(double theta, std::int32_t j) noexcept { return 1.0 / (theta + j); }
    static double finish(double sum, double) noexcept { return sum; }
};

struct TrigammaTerms {
    static constexpr std::int32_t first = 0;
    static constexpr int units = 5;
    static double term(double theta, std::int32_t j) noexcept {
        const double r = 1.0 / (theta + j);
        return r * r;
    }
    static double finish(double sum, double) noexcept { return sum; }
};

struct DigammaExcessTerms {
    static constexpr std::int32_t first = 1;
    static constexpr int units = 3;
    static double term(double theta, std::int32_t j) noexcept {
        return (static_cast<double>(j) * j) / (theta + j);
    }
    static double finish(double sum, double theta) noexcept { return sum / theta / theta; }
};

struct TrigammaExcessTerms {
    static constexpr std::int32_t first = 1;
    static constexpr int units = 7;
    static double term(double theta, std::int32_t j) noexcept {
        const double a = theta + j;
        return ((static_cast<double>(j) * j) * (2.0 + theta / a)) / a;
    }
    static double finish(double sum, double theta) noexcept { return sum / theta / theta / theta; }
};

template <class Terms>
class RunningSum {
public:
    explicit RunningSum(double theta) noexcept : theta_(theta) {}

    // The sum over first <= j < n (n <= kDirectUpTo; a count below the last
    // one starts the sum again).
    BoundedValue up_to(std::int32_t n) noexcept {
        if (n < next_) {
            next_ = Terms::first;
            sum_ = 0.0;
        }
        for (; next_ < n; ++next_) sum_ += Terms::term(theta_, next_);
        const double value = Terms::finish(sum_, theta_);
        return {value, (n + Terms::units) * 0x1p-53 * value};
    }

private:
    double theta_;
    double sum_ = 0.0;
    std::int32_t next_ = Terms::first;
};

}  // namespace quorvane::host

#endif
