// Digamma and trigamma differences in O(1) per count, with error bounds.
//
// Method. For a count n up to 32, the sums themselves (RunningSum in the
// header: at most 32 divisions, as cheap as anything else, and exact to a
// few ulps). Above, the
// asymptotic (Bernoulli) series of psi and psi' at a = theta, or, where
// theta < 12, at a = theta + r after the recurrence has taken the first r
// terms of the sum (r <= 12), with every difference formed without
// cancellation:
//   psi(b) - psi(a)   = ln(b/a) + n/(2ab) + sum_k c_k (a^-2k - b^-2k),
//   psi'(a) - psi'(b) = n/(ab) + (a^-2 - b^-2)/2 + sum_k B_2k (a^-(2k+1) - b^-(2k+1)),
// b = a + n, c_k = B_2k/(2k), k = 1..8, where with p = a^-2, q = b^-2,
//   p^k - q^k = (p - q) G_k,  G_1 = 1,  G_(k+1) = p G_k + q^k,
//   p - q = t (2 + t) / b^2,  t = n/a,
//   a^-(2k+1) - b^-(2k+1) = (t p^k + (p - q) G_k) / b,
// all positive: each difference is a product of positive factors, never a
// difference of rounded values. ln(b/a) = ln(1 + t) = 2 atanh(t/(2 + t)),
// the atanh series of positive terms for t < 1/2, the correctly rounded
// logarithm of 1 + t above (where it is at least ln 1.5).
//
// Remainders. Both series envelop their functions for real arguments (the
// remainder after k terms has the sign of the next term and is smaller),
// and the remainder of psi' is the derivative of that of psi, so the
// remainder of a difference is bounded by the difference of the first
// omitted terms: |c_9| (p - q) G_9 and |B_18| (t p^9 + (p - q) G_9)/b. At
// a >= 12 these are below 2e-18 of the differences themselves.
//
// Errors. u = 2^-53, the unit roundoff; every operation rounds to nearest.
// The bounds are first order in u (what each rounding and each rounded
// input contributes, as a multiple of the result); the caller scales the
// final sum's bound by 1 + 2^-20, which covers the second-order terms.
#include "digamma_differences.h"

#include <cmath>

#include "portable_math.h"

namespace quorvane::host {

namespace {

constexpr double kUnit = 0x1p-53;

// The asymptotic series is used at arguments from here on.
constexpr double kAsymptoticFrom = 12.0;

// c_k = B_2k / (2k) and B_2k, k = 1..8, and the first omitted ones.
constexpr double kDigammaSeries[8] = {1.0 / 12,    -1.0 / 120,        1.0 / 252, -1.0 / 240,
                                      1.0 / 132,   -691.0 / 32760.0,  1.0 / 12,  -3617.0 / 8160.0};
constexpr double kDigammaOmitted = 43867.0 / 14364.0;
constexpr double kTrigammaSeries[8] = {1.0 / 6,  -1.0 / 30,       1.0 / 42,  -1.0 / 30,
                                       5.0 / 66, -691.0 / 2730.0, 7.0 / 6.0, -3617.0 / 510.0};
constexpr double kTrigammaOmitted = 43867.0 / 798.0;

// The terms a difference at a and b = a + n shares, for a >= 12, n >= 1
// (both exact doubles). Relative errors: t u; rb = 1/b 2u (b's rounding and
// the division); p = (1/a)^2 3u; q = rb^2 5u; pq = t (2 + t) rb rb 10u
// (t u, 2 + t 2u, three products, rb twice); G_k 6k u (by induction: p G_k
// 3u + 6k u + u, q^k 6k u, their sum u more), which matters little: every
// G_k with k >= 2 is weighted by less than 3e-3 of the leading term.
struct SharedTerms {
    double t, rb, p, pq;
    double g[10];       // g[k] = G_k, k = 1..9
    double p_power[10]; // p_power[k] = p^k
    bool truncated;     // powers left out (below)
};

// Powers below 2^-900 are left out (set to 0), so that large theta costs no
// arithmetic on subnormal numbers. What is left out is then below
// 2^-896 (9 (p - q)) of the digamma series (G_k <= k p^(k-1) < 9 2^-900 and
// sum |c_k| < 0.5), and below 2^-896 (t p + 9 (p - q)) rb of the trigamma
// series (sum |B_2k| < 8.9): `truncated` adds these to the remainders.
SharedTerms shared_terms(double n, double a) noexcept {
    SharedTerms s;
    s.t = n / a;
    const double b = a + n;
    s.rb = 1.0 / b;
    const double ra = 1.0 / a;
    s.p = ra * ra;
    const double q = s.rb * s.rb;
    s.pq = ((s.t * (2.0 + s.t)) * s.rb) * s.rb;
    double q_power = q;
    s.g[1] = 1.0;
    s.p_power[1] = s.p;
    s.truncated = false;
    for (int k = 1; k < 9; ++k) {
        if (s.p_power[k] < 0x1p-900) {
            for (int j = k + 1; j <= 9; ++j) s.g[j] = s.p_power[j] = 0.0;
            s.truncated = true;
            break;
        }
        s.g[k + 1] = s.p * s.g[k] + q_power;
        q_power *= q;
        s.p_power[k + 1] = s.p_power[k] * s.p;
    }
    return s;
}

// sum_k c_k G_k, from the smallest term up: the leading 1/12 (rounded, u/2)
// carries all but 3e-3 of it, the final addition u: within 2u.
double digamma_series(const SharedTerms& s) noexcept {
    double sum = 0.0;
    for (int k = 8; k >= 1; --k) sum += kDigammaSeries[k - 1] * s.g[k];
    return sum;
}

// (p - q) sum_k c_k G_k: 10u + 2u + u = 13u; and the remainder bound.
struct SeriesPart {
    double value, remainder;
};

SeriesPart digamma_tail(const SharedTerms& s) noexcept {
    const double left_out = s.truncated ? 0x1p-896 * 9.0 * s.pq : 0.0;
    return {s.pq * digamma_series(s), 1.01 * kDigammaOmitted * s.pq * s.g[9] + left_out};
}

// The atanh series less its first term, sum_{k>=from} s^(2k+1)/(2k+1),
// from = 1 or 2, for 0 <= s < 1/3: s^(2 from + 1) P(z), z = s^2 < 1/9,
// P(z) = sum_{k<16} z^k/(2(from + k) + 1) by Estrin's scheme (depth 4, so a
// short chain of dependent operations), or its first four terms by Horner
// where z < 2^-12. Positive terms throughout. Truncation: below z^16 < 2^-50
// of P (z^4 < 2^-48 for the short form); the callers need the tail to 2^-47
// of itself (it is below 0.02 of their result). Roundings: the power of s 3u,
// the reciprocals u/2, Estrin's levels 8u: within 21u of itself in all.
constexpr double kOddReciprocals[18] = {
    1.0 / 3,  1.0 / 5,  1.0 / 7,  1.0 / 9,  1.0 / 11, 1.0 / 13, 1.0 / 15, 1.0 / 17, 1.0 / 19,
    1.0 / 21, 1.0 / 23, 1.0 / 25, 1.0 / 27, 1.0 / 29, 1.0 / 31, 1.0 / 33, 1.0 / 35, 1.0 / 37};

double atanh_tail(double s, int from) noexcept {
    const double z = s * s;
    const double power = from == 2 ? (s * z) * z : s * z;
    const double* r = kOddReciprocals + (from - 1);
    if (z < 0x1p-12) return power * (r[0] + z * (r[1] + z * (r[2] + z * r[3])));
    const double z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    double a[8];
    for (int i = 0; i < 8; ++i) a[i] = r[2 * i] + z * r[2 * i + 1];
    const double b0 = a[0] + z2 * a[1], b1 = a[2] + z2 * a[3];
    const double b2 = a[4] + z2 * a[5], b3 = a[6] + z2 * a[7];
    return power * ((b0 + z4 * b1) + z8 * (b2 + z4 * b3));
}

// ln(b/a) for b = a + n, a >= 12: ln(1 + t) with t exact but for one rounding.
BoundedValue log_ratio(double n, double a) noexcept { return log1p_ratio(n, a, 0.0); }

// psi(a + n) - psi(a) for a >= 12, n >= 1:
//   L + h + c,  L = ln(1 + t),  h = (t/2) rb  (4u),  c = digamma_tail  (13u),
// all positive, two additions.
BoundedValue digamma_asymptotic(double n, double a) noexcept {
    const SharedTerms s = shared_terms(n, a);
    const BoundedValue l = log_ratio(n, a);
    const double h = (0.5 * s.t) * s.rb;
    const SeriesPart c = digamma_tail(s);
    const double lh = l.value + h;
    const double value = lh + c.value;
    const double error = l.error_bound + 4 * kUnit * h + 13 * kUnit * c.value + c.remainder +
                         kUnit * lh + kUnit * value;
    return {value, error};
}

// psi'(a) - psi'(a + n) for a >= 12, n >= 1:
//   first  = (t rb) (1 + sum_k B_2k p^k)            7u (t u, rb 2u, product u, bracket 2u, product u)
//   second = (p - q) (1/2 + rb sum_k B_2k G_k)      13u (pq 10u, bracket 1.2u: rb times the sum
//                                                   is below 1/72 of 1/2 and within 5u, product u)
// both positive, one addition; remainder |B_18| (t p^9 + (p - q) G_9) rb.
BoundedValue trigamma_asymptotic(double n, double a) noexcept {
    const SharedTerms s = shared_terms(n, a);
    double powers = 0.0, differences = 0.0;
    for (int k = 8; k >= 1; --k) {
        powers += kTrigammaSeries[k - 1] * s.p_power[k];
        differences += kTrigammaSeries[k - 1] * s.g[k];
    }
    const double first = (s.t * s.rb) * (1.0 + powers);
    const double second = s.pq * (0.5 + s.rb * differences);
    const double value = first + second;
    const double remainder =
        1.01 * kTrigammaOmitted * (s.t * s.p_power[9] + s.pq * s.g[9]) * s.rb +
        (s.truncated ? 0x1p-896 * (s.t * s.p + 9.0 * s.pq) * s.rb : 0.0);
    const double error = 7 * kUnit * first + 13 * kUnit * second + remainder + kUnit * value;
    return {value, error};
}

// The recurrence: the first r terms of the sum directly, where r is the
// fewest that bring theta + r to 12 (at most 12), then the series at
// a = theta + r, n - r. a is rounded (u a at most); the differences change
// by at most n-free multiples of that: |d/da (psi(a+m) - psi(a))| <= D/a and
// |d/da (psi'(a) - psi'(a+m))| <= 2E/a, so u D and 2u E respectively.
std::int32_t shift_to_asymptotic(double theta) noexcept {
    std::int32_t r = 0;
    while (theta + r < kAsymptoticFrom) ++r;
    return r;
}

}  // namespace

BoundedValue log1p_ratio(double num, double den, double num_error) noexcept {
    if (num == 0.0) return {0.0, 0.0};
    const double x = num / den;
    const double x_error = num_error + kUnit;
    if (x < 0.5) {
        // s = x/(2 + x) < 1/5 within x_error + 2u (s's sensitivity to x is
        // 2/(2 + x) <= 1; the addition and the division). ln(1 + x) =
        // 2 atanh(s) = 2 (s + tail), tail <= 0.014 s within 21u: 2u of the
        // result with the addition. atanh's sensitivity to s is at most
        // s/((1 - s^2) atanh s) <= 1.03 for s <= 1/5.
        const double s = x / (2.0 + x);
        const double value = 2.0 * (s + atanh_tail(s, 1));
        return {value, (1.03 * (x_error + 2 * kUnit) + 2 * kUnit) * value};
    }
    if (x < 0x1p1000) {
        // ln(fl(1 + x)): x's error shifts the logarithm by at most x_error
        // x/(1 + x) <= x_error, the addition by u, the logarithm's rounding
        // by u/2 of itself (at least ln 1.5 here, so within 5u + 2.5 x_error).
        const double value = portable_log(1.0 + x);
        return {value, x_error + kUnit + 0.5 * kUnit * value};
    }
    // num/den beyond 2^1000 (possibly infinite): ln num - ln den, whose
    // terms have one sign apart from ln num <= 22 against ln den < -670:
    // the two roundings, num's error, the subtraction, and the dropped
    // ln(1 + 1/x) < 2^-1000.
    const double ln_num = portable_log(num), ln_den = portable_log(den);
    const double value = ln_num - ln_den;
    return {value, num_error + 0.5 * kUnit * (std::fabs(ln_num) + std::fabs(ln_den)) +
                       kUnit * value + 0x1p-1000};
}

BoundedValue cubic_log_remainder(double t, double t_error) noexcept {
    if (t == 0.0) return {0.0, 0.0};
    if (t < 1.0) {
        // With s = t/(2 + t) < 1/3 and 1 - s = 2/(2 + t), both without
        // cancellation (s within t_error + 2u, 1 - s within t_error/3 + 2u),
        //   ln(1 + t) - t + t^2/2 = 2 s^3 (4 - 2s + s^2) / (3 (1 - s)^2)
        //                          + 2 (s^5/5 + s^7/7 + ...),
        // two positive terms (the first is 2 atanh(s) to s^3 less t - t^2/2
        // in s, exactly). First term: s^3 and (1 - s)^-2 carry 3 and 2 times
        // their inputs' errors, 4 - 2s + s^2 0.2 times s's: 3.87 t_error +
        // 10.4u; its own eight roundings 8.1u. The series is below 0.02 of
        // the first term and within 21u + 5.5 s-errors: 0.6u + 0.1 t_error.
        // The addition u. In all 4 t_error + 21u.
        const double d = 2.0 + t;
        const double s = t / d;
        const double one_minus_s = 2.0 / d;
        const double s2 = s * s;
        const double first = (2.0 * (s * s2) * ((4.0 - 2.0 * s) + s2)) /
                             (3.0 * (one_minus_s * one_minus_s));
        const double value = first + 2.0 * atanh_tail(s, 2);
        return {value, (4 * t_error + 21 * kUnit) * value};
    }
    // t >= 1: (ln(1 + t) - t) + t^2/2, the logarithm at least ln 2 and the
    // result at least 0.19: each part's error (t's own, the logarithm's,
    // t^2's 2 t_error + u) and the two roundings of the sums.
    const BoundedValue l = log1p_ratio(t, 1.0, t_error);
    const double square = 0.5 * (t * t);
    const double difference = l.value - t;
    const double value = difference + square;
    return {value, l.error_bound + t_error * t + (2 * t_error + kUnit) * square +
                       kUnit * std::fabs(difference) + kUnit * value};
}

namespace {

// n <= 32 by the sums, above by the series at theta, or at theta + r after
// the first r terms (shift_to_asymptotic), where the rounding of theta + r
// costs `shift_units` u of the series part.
template <class Terms>
BoundedValue difference(std::int32_t n, double theta, BoundedValue (*series)(double, double),
                        double shift_units) noexcept {
    if (n <= 0) return {0.0, 0.0};
    if (n <= kDirectUpTo) return RunningSum<Terms>(theta).up_to(n);
    const std::int32_t r = shift_to_asymptotic(theta);
    if (r == 0) return series(n, theta);
    const BoundedValue head = RunningSum<Terms>(theta).up_to(r);
    const BoundedValue tail = series(n - r, theta + r);
    const double value = head.value + tail.value;
    return {value, head.error_bound + tail.error_bound + shift_units * kUnit * tail.value +
                       kUnit * value};
}

}  // namespace

BoundedValue digamma_difference(std::int32_t n, double theta) noexcept {
    return difference<DigammaTerms>(n, theta, digamma_asymptotic, 1.0);
}

BoundedValue trigamma_difference(std::int32_t n, double theta) noexcept {
    return difference<TrigammaTerms>(n, theta, trigamma_asymptotic, 2.0);
}

// U = ln(1 + t) - t + t^2/2 - t^2/(2b) + (p - q) sum_k c_k G_k  (theta >= 12,
// from D's series less n/theta and n(n-1)/(2 theta^2)): the cubic remainder
// (t within u), h = t^2 rb / 2 (6u), the series part (13u). For n > 32, h
// is below 3/(2n) < 0.05 of the cubic remainder (both near n^3/(3 theta^3)
// and n^2/(2 theta^3) where n << theta; n^2/(2 theta^2) against t/2 beyond),
// so the subtraction costs little: its rounding and the sum's are counted.
BoundedValue digamma_excess(std::int32_t n, double theta) noexcept {
    if (n <= 1) return {0.0, 0.0};
    if (n <= kDirectUpTo) return RunningSum<DigammaExcessTerms>(theta).up_to(n);
    const SharedTerms s = shared_terms(n, theta);
    const BoundedValue cubic = cubic_log_remainder(s.t, kUnit);
    const double h = ((s.t * s.t) * 0.5) * s.rb;
    const SeriesPart c = digamma_tail(s);
    const double difference = cubic.value - h;
    const double value = difference + c.value;
    return {value, cubic.error_bound + 6 * kUnit * h + 13 * kUnit * c.value + c.remainder +
                       kUnit * std::fabs(difference) + kUnit * std::fabs(value)};
}

// V = t^3 rb - t^2 (3 + 2t) rb^2 / 2 + rb sum_k B_2k (t p^k + (p - q) G_k)
// (theta >= 12, from E's series less n/theta^2 and n(n-1)/theta^3):
// first 8u (t^3 5u, rb 3u), second 12u (t^2 3u, 3 + 2t 2u, the product u,
// rb twice 6u), the series 18u (its leading (t p + (p - q))/6 13u, the
// rest below 3e-3 of it, the sum u, rb 3u). The second is below 3/(2n) of
// the first for n > 32 (n^3/theta^4 against 3 n^2/(2 theta^4) where
// n << theta, t^2/theta against t/theta beyond).
BoundedValue trigamma_excess(std::int32_t n, double theta) noexcept {
    if (n <= 1) return {0.0, 0.0};
    if (n <= kDirectUpTo) return RunningSum<TrigammaExcessTerms>(theta).up_to(n);
    const SharedTerms s = shared_terms(n, theta);
    const double t2 = s.t * s.t;
    const double first = (t2 * s.t) * s.rb;
    const double second = (((t2 * (3.0 + 2.0 * s.t)) * 0.5) * s.rb) * s.rb;
    double sum = 0.0;
    for (int k = 8; k >= 1; --k)
        sum += kTrigammaSeries[k - 1] * (s.t * s.p_power[k] + s.pq * s.g[k]);
    const double series = s.rb * sum;
    const double remainder = 1.01 * kTrigammaOmitted * (s.t * s.p_power[9] + s.pq * s.g[9]) * s.rb +
                             (s.truncated ? 0x1p-896 * (s.t * s.p + 9.0 * s.pq) * s.rb : 0.0);
    const double difference = first - second;
    const double value = difference + series;
    return {value, 8 * kUnit * first + 12 * kUnit * second + 18 * kUnit * series + remainder +
                       kUnit * std::fabs(difference) + kUnit * std::fabs(value)};
}

}  // namespace quorvane::host
