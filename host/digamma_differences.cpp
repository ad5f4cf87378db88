// Digamma and trigamma differences in O(1) per count, with error bounds.
//
// Method. For a count n up to 32, the sums themselves (RunningSum in the
// header: at most 32 divisions, as cheap as anything else, and exact to a
// few ulps). Above, the asymptotic (Bernoulli) series of psi and psi' at
// a = theta, or, where theta < 32, at a = theta + r after the recurrence
// has taken the first r terms of the sum (r <= 32; at one theta those terms
// are the same for every count, so an evaluation over many counts sums
// them once), with every difference formed without cancellation:
//   psi(b) - psi(a)   = ln(b/a) + n/(2ab) + sum_k c_k (a^-2k - b^-2k),
//   psi'(a) - psi'(b) = n/(ab) + (a^-2 - b^-2)/2 + sum_k B_2k (a^-(2k+1) - b^-(2k+1)),
// b = a + n, c_k = B_2k/(2k), k = 1..K, where with p = a^-2, q = b^-2,
//   p^k - q^k = (p - q) G_k,  G_1 = 1,  G_(k+1) = p G_k + q^k,
//   p - q = t (2 + t) / b^2,  t = n/a,
//   a^-(2k+1) - b^-(2k+1) = (t p^k + (p - q) G_k) / b,
// all positive: each difference is a product of positive factors, never a
// difference of rounded values. ln(b/a) = ln(1 + t) = 2 atanh(t/(2 + t)),
// the atanh series of positive terms for t < 1/2, the correctly rounded
// logarithm of 1 + t above (where it is at least ln 1.5). The powers of p
// and sum_k B_2k p^k depend on a alone: computed once per theta.
//
// Remainders. Both series envelop their functions for real arguments (the
// remainder after K terms has the sign of the next term and is smaller),
// and the remainder of psi' is the derivative of that of psi, so the
// remainder of a difference is bounded by the difference of the first
// omitted terms: |c_(K+1)| (p - q) G_(K+1) and
// |B_(2K+2)| (t p^(K+1) + (p - q) G_(K+1))/b, both added to the bounds.
// K is the fewest terms (at most 8) for which these are below 2^-56 of the
// differences themselves. With G_(K+1) <= (K+1) p^K: (p - q)/p =
// t (2 + t)/(1 + t)^2 is below min(2t, 1) while D > ln(1 + t) >=
// 0.69 min(t, 1), and E >= t/b, so the relative remainders are at most
// |c_(K+1)| (K+1) p^(K+1) / 0.3 and |B_(2K+2)| (2K+3) p^(K+1): K = 8 at
// a = 12, 5 from 28.3 (so at a = 32, where the recurrence leaves every
// theta below 32), 4 from 47.9, 3 from 111, 2 from 482, 1 from 10521. The
// excesses U and V
// (below) are smaller, about n^3/(3 a^3) and n^3/a^4 against the omitted
// terms' 2 |c_(K+1)| (K+1) n p^K / a^3 and |B_(2K+2)| (2K+3) n p^K / a^4,
// so there, with n >= 33, the criteria are 6 |c_(K+1)| (K+1) p^K / 33^2 and
// |B_(2K+2)| (2K+3) p^K / 33^2: K = 5 from 27.5, 4 from 52.4, 3 from 166,
// 2 from 1826, 1 from 3.35e6.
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

// The per-count pieces below are inlined into their callers, so that a
// count's terms stay in registers from its quotients to its sums.
#define QUORVANE_PER_COUNT [[gnu::always_inline]] inline

// c_k = B_2k / (2k) and B_2k, k = 1..9 (the ninth is the first omitted one
// where K = 8).
constexpr int kMostTerms = 8;
constexpr double kDigammaSeries[9] = {1.0 / 12,  -1.0 / 120,       1.0 / 252, -1.0 / 240,
                                      1.0 / 132, -691.0 / 32760.0, 1.0 / 12,  -3617.0 / 8160.0,
                                      43867.0 / 14364.0};
constexpr double kTrigammaSeries[9] = {1.0 / 6,  -1.0 / 30,       1.0 / 42,        -1.0 / 30,
                                       5.0 / 66, -691.0 / 2730.0, 7.0 / 6.0,       -3617.0 / 510.0,
                                       43867.0 / 798.0};
// The remainder's target, relative to the differences (see the top).
constexpr double kRemainderTarget = 0x1p-56;

// Powers below this are left out (set to 0), so that large theta costs no
// arithmetic on subnormal numbers. What is left out is then below
// 2^-896 (9 (p - q)) of the digamma series (G_k <= k p^(k-1) < 9 2^-900 and
// sum |c_k| < 0.5), and below 2^-896 (t p + 9 (p - q)) rb of the trigamma
// series (sum |B_2k| < 8.9): `truncated` adds these to the remainders.
constexpr double kLeastPower = 0x1p-900;

// The terms of one count n at a (both exact doubles, a >= 12, n >= 1).
// Relative errors: t u; rb = 1/b 2u (b's rounding and the division);
// p = (1/a)^2 3u; q = rb^2 5u; pq = t (2 + t) rb rb 10u (t u, 2 + t 2u,
// three products, rb twice); G_k 6k u (by induction: p G_k 3u + 6k u + u,
// q^k 6k u, their sum u more), which matters little: every G_k with k >= 2
// is weighted by less than 3e-3 of the leading term.
struct CountTerms {
    double t, rb, pq;
    double g[10];  // g[k] = G_k, k = 1..K+1 (0 where the powers are left out)
};

QUORVANE_PER_COUNT CountTerms count_terms(double n, const SeriesAt& s) noexcept {
    CountTerms c;
    c.t = n / s.a;
    const double b = s.a + n;
    c.rb = 1.0 / b;
    const double q = c.rb * c.rb;
    c.pq = ((c.t * (2.0 + c.t)) * c.rb) * c.rb;
    double q_power = q;
    c.g[1] = 1.0;
    int k = 1;
    for (; k <= s.terms && s.p_power[k] >= kLeastPower; ++k) {
        c.g[k + 1] = s.p * c.g[k] + q_power;
        q_power *= q;
    }
    for (; k <= s.terms; ++k) c.g[k + 1] = 0.0;
    return c;
}

// sum_k c_k G_k, from the smallest term up: the leading 1/12 (rounded, u/2)
// carries all but 3e-3 of it, the final addition u: within 2u.
QUORVANE_PER_COUNT double digamma_series(const CountTerms& c, int terms) noexcept {
    double sum = 0.0;
    for (int k = terms; k >= 1; --k) sum += kDigammaSeries[k - 1] * c.g[k];
    return sum;
}

// (p - q) sum_k c_k G_k: 10u + 2u + u = 13u; and the remainder bound.
struct SeriesPart {
    double value, remainder;
};

QUORVANE_PER_COUNT SeriesPart digamma_tail(const CountTerms& c, const SeriesAt& s) noexcept {
    const double left_out = s.truncated ? 0x1p-896 * 9.0 * c.pq : 0.0;
    const int k = s.terms;
    return {c.pq * digamma_series(c, k),
            1.01 * std::fabs(kDigammaSeries[k]) * c.pq * c.g[k + 1] + left_out};
}

// |B_(2K+2)| (t p^(K+1) + (p - q) G_(K+1)) rb, and what truncation left out.
QUORVANE_PER_COUNT double trigamma_remainder(const CountTerms& c, const SeriesAt& s) noexcept {
    const int k = s.terms;
    return 1.01 * std::fabs(kTrigammaSeries[k]) * (c.t * s.p_power[k + 1] + c.pq * c.g[k + 1]) * c.rb +
           (s.truncated ? 0x1p-896 * (c.t * s.p + 9.0 * c.pq) * c.rb : 0.0);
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

// ln(1 + x) for x = fl(num/den) >= 0 within x_error of num/den (relative).
BoundedValue log1p_quotient(double num, double den, double x, double x_error) noexcept;

// The direct form of the differences D and E (theta below the counts, so
// a < 2^31 + 32 and p > 2^-63: nothing is truncated there in practice).
// Each series difference is taken as a difference of two polynomials,
//   sum_k c_k (p^k - q^k) = F(p) - F(q),  F(x) = sum_k c_k x^k,
//   sum_k B_2k (a^-(2k+1) - b^-(2k+1)) = H(a) - H(b),  H(x) = x^-1 sum_k B_2k x^-2k,
// F(p) and H(a) once per theta, F(q) and H(b) per count by Horner's rule.
// This does cancel where q is near p (n << a), but absolutely: the
// difference is within 5u F(p) + 7u F(q) + u of itself (p 3u, q 5u, each
// Horner sum 2u: its terms fall by p/10 <= 1/1440), at most u p = u/a^2
// against D >= ln(1 + t) >= n/b; and within 7u H(a) + 10u H(b) + u of
// itself, at most 17u/(6 a^3) against E >= 1/a - 1/b = n/(a b). Relative
// to D and E these are below u b/(a^2 n) and 3u b/(a^2 n), at most 0.1u for
// a >= 32 (where the recurrence leaves every theta below 32; the form is
// used above 32 as it stands). So the values keep a few u of themselves,
// as the all-positive products of the excess form (below) do, for about
// half the operations.
template <class V>
struct DirectTerms {
    V t, rb, q, pq;
};

template <class V>
struct Bounded {
    V value, error_bound;
};

template <class V>
QUORVANE_PER_COUNT DirectTerms<V> direct_terms(V n, const SeriesAt& s) noexcept {
    DirectTerms<V> c;
    c.t = n / s.a;
    const V b = s.a + n;
    c.rb = 1.0 / b;
    c.q = c.rb * c.rb;
    c.pq = ((c.t * (2.0 + c.t)) * c.rb) * c.rb;
    return c;
}

// sum_{k=1..kept} coefficient_k x^k by Horner's rule (the terms that p's
// powers keep; what truncation leaves out is bounded by the callers).
template <class V>
QUORVANE_PER_COUNT V polynomial(const double* coefficients, int terms, V x) noexcept {
    V sum = broadcast<V>(coefficients[terms - 1]);
    for (int k = terms - 1; k >= 1; --k) sum = sum * x + coefficients[k - 1];
    return sum * x;
}

int kept_terms(const SeriesAt& s) noexcept { return s.kept < s.terms ? s.kept : s.terms; }

// psi(a + n) - psi(a) for a >= 12, n >= 1:
//   L + h + c,  L = ln(1 + t)  (t = n/a, the quotient direct_terms made;
//   `l`, log1p_quotient's),
//   h = (t/2) rb  (4u),  c = F(p) - F(q)  (above),
// two additions; the remainder |c_(K+1)| (p - q) (K+1) p^K (pq 10u, so
// 1.01 of it), and where p's powers are truncated, 2^-899 p for the terms
// left out (sum |c_k| < 0.5 of p^k < 2^-900 p).
template <class V>
QUORVANE_PER_COUNT Bounded<V> digamma_asymptotic(const Bounded<V>& l, const DirectTerms<V>& c,
                                                 const SeriesAt& s) noexcept {
    const V h = (0.5 * c.t) * c.rb;
    const V fq = polynomial(kDigammaSeries, kept_terms(s), c.q);
    const V tail = s.digamma_powers - fq;
    const V remainder = 1.01 * std::fabs(kDigammaSeries[s.terms]) * c.pq * s.omitted +
                        (s.truncated ? 0x1p-899 * s.p : 0.0);
    const V lh = l.value + h;
    const V value = lh + tail;
    const V error = l.error_bound + 4 * kUnit * h +
                    kUnit * (5 * std::fabs(s.digamma_powers) + 7 * magnitude(fq) + magnitude(tail)) +
                    remainder + kUnit * lh + kUnit * value;
    return {value, error};
}

// psi'(a) - psi'(a + n) for a >= 12, n >= 1:
//   first  = t rb                4u (t u, rb 2u, the product u)
//   second = (p - q)/2           10u
//   tail   = H(a) - H(b)         (above)
// two additions; the remainder |B_(2K+2)| (t p^(K+1) + (p - q)(K+1) p^K) rb,
// and where p's powers are truncated 2^-896 p ra (sum |B_2k| < 8.9).
template <class V>
QUORVANE_PER_COUNT Bounded<V> trigamma_asymptotic(const DirectTerms<V>& c, const SeriesAt& s) noexcept {
    const V first = c.t * c.rb;
    const V second = 0.5 * c.pq;
    const double ha = s.ra * s.trigamma_powers;
    const V hb = c.rb * polynomial(kTrigammaSeries, kept_terms(s), c.q);
    const V tail = ha - hb;
    const V remainder =
        1.01 * std::fabs(kTrigammaSeries[s.terms]) *
            (c.t * s.p_power[s.terms + 1] + c.pq * s.omitted) * c.rb +
        (s.truncated ? 0x1p-896 * s.p * s.ra : 0.0);
    const V fs = first + second;
    const V value = fs + tail;
    const V error = 4 * kUnit * first + 10 * kUnit * second +
                    kUnit * (7 * std::fabs(ha) + 10 * magnitude(hb) + magnitude(tail)) +
                    remainder + kUnit * fs + kUnit * value;
    return {value, error};
}

// The recurrence's head and the series' tail: a = theta + r is rounded
// (u a at most); the differences change by at most n-free multiples of that:
// |d/da (psi(a+m) - psi(a))| <= D/a and |d/da (psi'(a) - psi'(a+m))| <= 2E/a,
// so u D and 2u E respectively (`shift_units`).
template <class V>
QUORVANE_PER_COUNT Bounded<V> with_head(const Bounded<V>& tail, const ShiftedSeries& s,
                                        const BoundedValue& head, double shift_units) noexcept {
    if (s.r == 0) return tail;
    const V value = head.value + tail.value;
    return {value, head.error_bound + tail.error_bound + shift_units * kUnit * tail.value +
                       kUnit * value};
}

BoundedValue scalar(const Bounded<double>& b) noexcept { return {b.value, b.error_bound}; }

}  // namespace

BoundedValue log1p_ratio(double num, double den, double num_error) noexcept {
    if (num == 0.0) return {0.0, 0.0};
    return log1p_quotient(num, den, num / den, num_error + kUnit);
}

namespace {

QUORVANE_PER_COUNT BoundedValue log1p_quotient(double num, double den, double x, double x_error) noexcept {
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
    return {value, x_error + 0.5 * kUnit * (std::fabs(ln_num) + std::fabs(ln_den)) +
                       kUnit * value + 0x1p-1000};
}

}  // namespace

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

SeriesAt series_at(double a, bool excess) noexcept {
    SeriesAt s;
    s.a = a;
    s.ra = 1.0 / a;
    s.p = s.ra * s.ra;
    // The fewest terms whose omitted ones are below the target (see the top):
    // relative to D and E, |c_(K+1)| (K+1) p^(K+1) / 0.3 and
    // |B_(2K+2)| (2K+3) p^(K+1); relative to U and V (n >= 33),
    // 6 |c_(K+1)| (K+1) p^K / 33^2 and |B_(2K+2)| (2K+3) p^K / 33^2.
    s.terms = kMostTerms;
    double power = excess ? s.p : s.p * s.p;  // p^(K+1), or p^K, for K = 1
    const double digamma_weight = excess ? 6.0 / 1089.0 : 1.0 / 0.3;
    const double trigamma_weight = excess ? 1.0 / 1089.0 : 1.0;
    for (int k = 1; k < kMostTerms; ++k, power *= s.p) {
        if (digamma_weight * std::fabs(kDigammaSeries[k]) * (k + 1) * power <= kRemainderTarget &&
            trigamma_weight * std::fabs(kTrigammaSeries[k]) * (2 * k + 3) * power <= kRemainderTarget) {
            s.terms = k;
            break;
        }
    }
    s.p_power[1] = s.p;
    s.kept = s.terms + 1;
    for (int k = 1; k <= s.terms; ++k) {
        if (s.p_power[k] < kLeastPower) {
            for (int j = k + 1; j <= s.terms + 1; ++j) s.p_power[j] = 0.0;
            s.truncated = true;
            s.kept = k;
            break;
        }
        s.p_power[k + 1] = s.p_power[k] * s.p;
    }
    for (int k = s.terms; k >= 1; --k) {
        s.trigamma_powers += kTrigammaSeries[k - 1] * s.p_power[k];
        s.digamma_powers += kDigammaSeries[k - 1] * s.p_power[k];
    }
    s.omitted = (s.terms + 1) * s.p_power[s.terms];
    return s;
}

namespace {

// Both heads at once: the running sums' terms 1/(theta + j) and their
// squares, each reciprocal computed once for the two sums (and, with packed
// operations, two at a time), the sums added in the running sums' order:
// their bits.
void both_heads(double theta, ShiftedSeries& s) noexcept {
    double digamma = 0.0, trigamma = 0.0;
    std::int32_t j = 0;
#if QUORVANE_HOST_PACKED
    for (; j + 1 < s.r; j += 2) {
        const PackedDouble r = 1.0 / (theta + PackedDouble{static_cast<double>(j), static_cast<double>(j + 1)});
        const PackedDouble square = r * r;
        digamma += r[0];
        digamma += r[1];
        trigamma += square[0];
        trigamma += square[1];
    }
#endif
    for (; j < s.r; ++j) {
        const double r = 1.0 / (theta + j);
        digamma += r;
        trigamma += r * r;
    }
    s.digamma_head = {digamma, (s.r + DigammaTerms::units) * 0x1p-53 * digamma};
    s.trigamma_head = {trigamma, (s.r + TrigammaTerms::units) * 0x1p-53 * trigamma};
}

}  // namespace

ShiftedSeries shifted_series(double theta, bool digamma, bool trigamma) noexcept {
    ShiftedSeries s;
    while (theta + s.r < kShiftTo) ++s.r;
    if (s.r > 0) {
        if (digamma && trigamma) {
            both_heads(theta, s);
        } else {
            if (digamma) s.digamma_head = RunningSum<DigammaTerms>(theta).up_to(s.r);
            if (trigamma) s.trigamma_head = RunningSum<TrigammaTerms>(theta).up_to(s.r);
        }
    }
    s.series = series_at(theta + s.r, false);
    return s;
}

namespace {

// D alone, as the pair below has it.
QUORVANE_PER_COUNT Bounded<double> digamma_of(double m, const DirectTerms<double>& c,
                                               const SeriesAt& s) noexcept {
    const BoundedValue l = log1p_quotient(m, s.a, c.t, kUnit);
    return digamma_asymptotic(Bounded<double>{l.value, l.error_bound}, c, s);
}

}  // namespace

BoundedValue digamma_difference(std::int32_t n, const ShiftedSeries& s) noexcept {
    const double m = n - s.r;
    const DirectTerms<double> c = direct_terms(m, s.series);
    return scalar(with_head(digamma_of(m, c, s.series), s, s.digamma_head, 1.0));
}

BoundedValue trigamma_difference(std::int32_t n, const ShiftedSeries& s) noexcept {
    const DirectTerms<double> c = direct_terms<double>(n - s.r, s.series);
    return scalar(with_head(trigamma_asymptotic(c, s.series), s, s.trigamma_head, 2.0));
}

DifferencePair digamma_and_trigamma(std::int32_t n, const ShiftedSeries& s) noexcept {
    const double m = n - s.r;
    const DirectTerms<double> c = direct_terms(m, s.series);
    return {scalar(with_head(digamma_of(m, c, s.series), s, s.digamma_head, 1.0)),
            scalar(with_head(trigamma_asymptotic(c, s.series), s, s.trigamma_head, 2.0))};
}

#if QUORVANE_HOST_PACKED
namespace {

// log1p_quotient's logarithm branch in both lanes (t at least 0.5 and
// finite after the addition): there its value is ln(1 + t), its bound t's
// error u, the addition's u and the logarithm's rounding, the same
// operations lane by lane. False for the atanh series below and the
// quotient past 2^1000, which are left to the scalar path.
QUORVANE_PER_COUNT bool packed_log1p(PackedDouble t, Bounded<PackedDouble>& l) noexcept {
    if (!both_lanes((t >= 0.5) & (t < 0x1p1000))) return false;
    const PackedDouble x = 1.0 + t;
    const LogPair logs = portable_log_pair(x[0], x[1]);
    l.value = PackedDouble{logs.first, logs.second};
    l.error_bound = (kUnit + kUnit) + 0.5 * kUnit * l.value;
    return true;
}

}  // namespace

namespace {

// A pair's quotients and logarithm, where both take the packed path.
struct PackedCounts {
    DirectTerms<PackedDouble> terms;
    Bounded<PackedDouble> log;
};

QUORVANE_PER_COUNT bool packed_counts(PackedDouble n, const ShiftedSeries& s, PackedCounts& p) noexcept {
    const PackedDouble m = n - static_cast<double>(s.r);  // exact: both integers below 2^31
    p.terms = direct_terms(m, s.series);
    return packed_log1p(p.terms.t, p.log);
}

}  // namespace

bool digamma_and_trigamma(PackedDouble n, const ShiftedSeries& s, PackedDifferences& out) noexcept {
    PackedCounts p;
    if (!packed_counts(n, s, p)) return false;
    const Bounded<PackedDouble> d = with_head(digamma_asymptotic(p.log, p.terms, s.series), s, s.digamma_head, 1.0);
    const Bounded<PackedDouble> e = with_head(trigamma_asymptotic(p.terms, s.series), s, s.trigamma_head, 2.0);
    out = {d.value, d.error_bound, e.value, e.error_bound};
    return true;
}

bool digamma_and_trigamma_values(PackedDouble n, const ShiftedSeries& s, PackedDouble& digamma,
                                 PackedDouble& trigamma) noexcept {
    PackedCounts p;
    if (!packed_counts(n, s, p)) return false;
    // The same values; the bounds, unused, are left out by the compiler.
    digamma = with_head(digamma_asymptotic(p.log, p.terms, s.series), s, s.digamma_head, 1.0).value;
    trigamma = with_head(trigamma_asymptotic(p.terms, s.series), s, s.trigamma_head, 2.0).value;
    return true;
}

bool digamma_difference(PackedDouble n, const ShiftedSeries& s, PackedDouble& value,
                        PackedDouble& error_bound) noexcept {
    PackedCounts p;
    if (!packed_counts(n, s, p)) return false;
    const Bounded<PackedDouble> d = with_head(digamma_asymptotic(p.log, p.terms, s.series), s, s.digamma_head, 1.0);
    value = d.value;
    error_bound = d.error_bound;
    return true;
}
#endif

BoundedValue digamma_difference(std::int32_t n, double theta) noexcept {
    if (n <= 0) return {0.0, 0.0};
    if (n <= kDirectUpTo) return RunningSum<DigammaTerms>(theta).up_to(n);
    return digamma_difference(n, shifted_series(theta, true, false));
}

BoundedValue trigamma_difference(std::int32_t n, double theta) noexcept {
    if (n <= 0) return {0.0, 0.0};
    if (n <= kDirectUpTo) return RunningSum<TrigammaTerms>(theta).up_to(n);
    return trigamma_difference(n, shifted_series(theta, false, true));
}

namespace {

// U = ln(1 + t) - t + t^2/2 - t^2/(2b) + (p - q) sum_k c_k G_k  (theta >= 12,
// from D's series less n/theta and n(n-1)/(2 theta^2)): the cubic remainder
// (t within u), h = t^2 rb / 2 (6u), the series part (13u). For n > 32, h
// is below 3/(2n) < 0.05 of the cubic remainder (both near n^3/(3 theta^3)
// and n^2/(2 theta^3) where n << theta; n^2/(2 theta^2) against t/2 beyond),
// so the subtraction costs little: its rounding and the sum's are counted.
QUORVANE_PER_COUNT BoundedValue digamma_excess_series(const CountTerms& c, const SeriesAt& s) noexcept {
    const BoundedValue cubic = cubic_log_remainder(c.t, kUnit);
    const double h = ((c.t * c.t) * 0.5) * c.rb;
    const SeriesPart tail = digamma_tail(c, s);
    const double difference = cubic.value - h;
    const double value = difference + tail.value;
    return {value, cubic.error_bound + 6 * kUnit * h + 13 * kUnit * tail.value + tail.remainder +
                       kUnit * std::fabs(difference) + kUnit * std::fabs(value)};
}

// V = t^3 rb - t^2 (3 + 2t) rb^2 / 2 + rb sum_k B_2k (t p^k + (p - q) G_k)
// (theta >= 12, from E's series less n/theta^2 and n(n-1)/theta^3):
// first 8u (t^3 5u, rb 3u), second 12u (t^2 3u, 3 + 2t 2u, the product u,
// rb twice 6u), the series 18u (its leading (t p + (p - q))/6 13u, the
// rest below 3e-3 of it, the sum u, rb 3u). The second is below 3/(2n) of
// the first for n > 32 (n^3/theta^4 against 3 n^2/(2 theta^4) where
// n << theta, t^2/theta against t/theta beyond).
QUORVANE_PER_COUNT BoundedValue trigamma_excess_series(const CountTerms& c, const SeriesAt& s) noexcept {
    const double t2 = c.t * c.t;
    const double first = (t2 * c.t) * c.rb;
    const double second = (((t2 * (3.0 + 2.0 * c.t)) * 0.5) * c.rb) * c.rb;
    double sum = 0.0;
    for (int k = s.terms; k >= 1; --k)
        sum += kTrigammaSeries[k - 1] * (c.t * s.p_power[k] + c.pq * c.g[k]);
    const double series = c.rb * sum;
    const double difference = first - second;
    const double value = difference + series;
    return {value, 8 * kUnit * first + 12 * kUnit * second + 18 * kUnit * series +
                       trigamma_remainder(c, s) + kUnit * std::fabs(difference) +
                       kUnit * std::fabs(value)};
}

}  // namespace

BoundedValue digamma_excess(std::int32_t n, const SeriesAt& series) noexcept {
    return digamma_excess_series(count_terms(n, series), series);
}

BoundedValue trigamma_excess(std::int32_t n, const SeriesAt& series) noexcept {
    return trigamma_excess_series(count_terms(n, series), series);
}

DifferencePair digamma_and_trigamma_excess(std::int32_t n, const SeriesAt& series) noexcept {
    const CountTerms c = count_terms(n, series);
    return {digamma_excess_series(c, series), trigamma_excess_series(c, series)};
}

BoundedValue digamma_excess(std::int32_t n, double theta) noexcept {
    if (n <= 1) return {0.0, 0.0};
    if (n <= kDirectUpTo) return RunningSum<DigammaExcessTerms>(theta).up_to(n);
    return digamma_excess(n, series_at(theta, true));
}

BoundedValue trigamma_excess(std::int32_t n, double theta) noexcept {
    if (n <= 1) return {0.0, 0.0};
    if (n <= kDirectUpTo) return RunningSum<TrigammaExcessTerms>(theta).up_to(n);
    return trigamma_excess(n, series_at(theta, true));
}

}  // namespace quorvane::host
