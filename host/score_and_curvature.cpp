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
// larger ones by series (a logarithm or an atanh series and about 40
// multiplications each); the excess form adds one pass of 128-bit integer
// products, and theta between 12 and the largest count one pass for the
// form's choice. No allocation.
#include "score_and_curvature.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "digamma_differences.h"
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
// u |result| + gamma_n^2 sum |terms| (gamma_n = n u / (1 - n u)).
class BoundedSum {
public:
    void add(double term, double error) noexcept {
        const double s = sum_ + term;
        const double b = s - sum_;
        compensation_ += (sum_ - (s - b)) + (term - b);
        sum_ = s;
        magnitude_ += std::fabs(term);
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

private:
    double sum_ = 0.0, compensation_ = 0.0, magnitude_ = 0.0, error_ = 0.0, terms_ = 0.0;
};

// The groups with observations, ordered by (N_k, Y_k).
struct Groups {
    int count = 0;
    std::int64_t size[3] = {};
    std::int64_t sum[3] = {};
};

Groups groups_of(const CountHistogram& h) noexcept {
    Groups g;
    for (int k = 0; k < 3; ++k) {
        if (h.sizes[k] <= 0) continue;
        int at = g.count++;
        while (at > 0 && (h.sizes[k] < g.size[at - 1] ||
                          (h.sizes[k] == g.size[at - 1] && h.sums[k] < g.sum[at - 1]))) {
            g.size[at] = g.size[at - 1];
            g.sum[at] = g.sum[at - 1];
            --at;
        }
        g.size[at] = h.sizes[k];
        g.sum[at] = h.sums[k];
    }
    return g;
}

double mean_of(const Groups& g, int k) noexcept {
    return static_cast<double>(g.sum[k]) / static_cast<double>(g.size[k]);
}

// The excess form where theta >= 12 and theta >= sum m v^2 / sum m v (in
// double: only the choice depends on it). That ratio is at most the largest
// count, so the sums are needed only for theta between 12 and it.
bool excess_form(const CountHistogram& h, double theta) noexcept {
    if (!(theta >= kExcessFrom)) return false;
    if (h.values.empty() || theta >= h.values.back()) return true;
    double first = 0.0, second = 0.0;
    for (std::size_t i = 0; i < h.values.size(); ++i) {
        const double v = h.values[i];
        const double mv = static_cast<double>(h.multiplicities[i]) * v;
        first += mv;
        second += mv * v;
    }
    return theta * first >= second;
}

// The coefficients the excess form takes out: A2 (with its error bound) and
// the first-order residue sum m v - sum Y_k (0 for a consistent histogram).
struct Leading {
    double residue = 0.0;
    BoundedValue a2;
};

// A2 = Z - F with the integer Z = sum m v(v-1) - sum_k floor(Y_k^2/N_k) and
// F = sum_k r_k/N_k in [0, 3), r_k = Y_k^2 mod N_k, all exact: v(v-1) < 2^62,
// Y_k < 2^62, N_k < 2^31, the sums below 2^94.
// - |Z| >= 2^24: Z rounded (3u), F (below 3, within 4u of itself) subtracted
//   (u): A2 within 4.01u of itself (|A2| > (1 - 2^-22)|Z|).
// - |Z| <  2^24: exactly A2 = P/L, L = prod N_k < 2^93, P = Z L - sum_k r_k L/N_k
//   (below 2^118), each rounded (3u) and one division: within 7u. This is
//   where A2 may be far below 1 (as small as 1/L), and where it is 0 exactly
//   it comes out 0.
Leading leading_coefficients(const CountHistogram& h, const Groups& g) noexcept {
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
    for (int k = 0; k < g.count; ++k) {
        const auto y = static_cast<std::uint64_t>(g.sum[k]);
        first -= y;
        const auto n = static_cast<std::uint32_t>(g.size[k]);
        if (y < (std::uint64_t{1} << 32)) {  // y^2 in one word: one division
            const std::uint64_t square = y * y;
            quotients = quotients + Unsigned128{0, square / n};
            remainders[k] = static_cast<std::uint32_t>(square % n);
        } else {
            quotients = quotients + quotient(full_product(y, y), n, remainders[k]);
        }
    }
    Leading lead;
    lead.residue = static_cast<double>(static_cast<std::int64_t>(first));

    const bool negative = factorial_moment < quotients;
    const Unsigned128 z = negative ? quotients - factorial_moment : factorial_moment - quotients;
    if (z.high != 0 || z.low >= (std::uint64_t{1} << 24)) {
        double f = 0.0;
        for (int k = 0; k < g.count; ++k)
            f += static_cast<double>(remainders[k]) / static_cast<double>(g.size[k]);
        const double zd = to_double(z);
        const double value = negative ? -zd - f : zd - f;
        lead.a2 = {value, 4.01 * kUnit * std::fabs(value)};
        return lead;
    }
    // L and, for each group, L / N_k (the product of the other sizes).
    Unsigned128 l{0, 1};
    for (int k = 0; k < g.count; ++k) l = product(l, static_cast<std::uint64_t>(g.size[k]));
    Unsigned128 r_sum;
    for (int k = 0; k < g.count; ++k) {
        std::uint64_t others = 1;
        for (int j = 0; j < g.count; ++j)
            if (j != k) others *= static_cast<std::uint64_t>(g.size[j]);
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
    lead.a2 = {p_negative ? -value : value, 7 * kUnit * value};
    return lead;
}

BoundedValue direct_score(const CountHistogram& h, const Groups& g, double theta) noexcept {
    BoundedSum sum;
    RunningSum<DigammaTerms> small(theta);
    for (std::size_t i = 0; i < h.values.size(); ++i) {
        const std::int32_t v = h.values[i];
        const BoundedValue d = v <= kDirectUpTo ? small.up_to(v) : digamma_difference(v, theta);
        if (d.value == 0.0) continue;
        const double m = static_cast<double>(h.multiplicities[i]);
        const double term = m * d.value;
        if (term == kInf) return {kInf, 0.0};  // theta below about n/1.8e308
        sum.add(term, m * d.error_bound + kUnit * term);
    }
    for (int k = 0; k < g.count; ++k) {
        const BoundedValue l = log1p_ratio(mean_of(g, k), theta, kMeanError);
        const double n = static_cast<double>(g.size[k]);
        const double term = n * l.value;
        sum.add(-term, n * l.error_bound + kUnit * term);
    }
    return sum.result();
}

BoundedValue excess_score(const CountHistogram& h, const Groups& g, double theta) noexcept {
    BoundedSum sum;
    const Leading lead = leading_coefficients(h, g);
    if (lead.residue != 0.0) {
        const double term = lead.residue / theta;
        sum.add(term, 2 * kUnit * std::fabs(term));
    }
    // -A2/(2 theta^2): A2's error and two divisions.
    const double quadratic = -0.5 * (lead.a2.value / theta / theta);
    sum.add(quadratic, lead.a2.error_bound / theta / theta * 0.5 + 2 * kUnit * std::fabs(quadratic));
    RunningSum<DigammaExcessTerms> small(theta);
    for (std::size_t i = 0; i < h.values.size(); ++i) {
        const std::int32_t v = h.values[i];
        const BoundedValue u = v <= kDirectUpTo ? small.up_to(v) : digamma_excess(v, theta);
        if (u.value == 0.0 && u.error_bound == 0.0) continue;
        const double m = static_cast<double>(h.multiplicities[i]);
        const double term = m * u.value;
        sum.add(term, m * u.error_bound + kUnit * term);
    }
    for (int k = 0; k < g.count; ++k) {
        // x = mu/theta within 3u.
        const BoundedValue l3 = cubic_log_remainder(mean_of(g, k) / theta, kMeanError + kUnit);
        const double n = static_cast<double>(g.size[k]);
        const double term = n * l3.value;
        sum.add(-term, n * l3.error_bound + kUnit * term);
    }
    return sum.result();
}

BoundedValue direct_curvature(const CountHistogram& h, const Groups& g, double theta) noexcept {
    BoundedSum sum;
    RunningSum<TrigammaTerms> small(theta);
    for (std::size_t i = 0; i < h.values.size(); ++i) {
        const std::int32_t v = h.values[i];
        const BoundedValue e = v <= kDirectUpTo ? small.up_to(v) : trigamma_difference(v, theta);
        if (e.value == 0.0) continue;
        const double m = static_cast<double>(h.multiplicities[i]);
        const double term = m * e.value;
        if (term == kInf) return {-kInf, 0.0};  // theta below about 7e-155
        sum.add(-term, m * e.error_bound + kUnit * term);
    }
    for (int k = 0; k < g.count; ++k) {
        // N mu/((theta + mu) theta): mu 2u, theta + mu 3u, the quotient 6u,
        // the division by theta and the product 8u.
        const double mu = mean_of(g, k);
        const double n = static_cast<double>(g.size[k]);
        const double term = n * (mu / (theta + mu) / theta);
        sum.add(term, 8 * kUnit * term);
    }
    return sum.result();
}

BoundedValue excess_curvature(const CountHistogram& h, const Groups& g, double theta) noexcept {
    BoundedSum sum;
    const Leading lead = leading_coefficients(h, g);
    if (lead.residue != 0.0) {
        const double term = -(lead.residue / theta / theta);
        sum.add(term, 3 * kUnit * std::fabs(term));
    }
    // A2/theta^3: A2's error and three divisions.
    const double cubic = lead.a2.value / theta / theta / theta;
    sum.add(cubic, lead.a2.error_bound / theta / theta / theta + 3 * kUnit * std::fabs(cubic));
    RunningSum<TrigammaExcessTerms> small(theta);
    for (std::size_t i = 0; i < h.values.size(); ++i) {
        const std::int32_t n = h.values[i];
        const BoundedValue v = n <= kDirectUpTo ? small.up_to(n) : trigamma_excess(n, theta);
        if (v.value == 0.0 && v.error_bound == 0.0) continue;
        const double m = static_cast<double>(h.multiplicities[i]);
        const double term = m * v.value;
        sum.add(-term, m * v.error_bound + kUnit * term);
    }
    for (int k = 0; k < g.count; ++k) {
        // N x^3/((1 + x) theta), x = mu/theta within 3u: x^3 11u, 1 + x 4u,
        // the quotient, the division and the product: 18u.
        const double x = mean_of(g, k) / theta;
        const double n = static_cast<double>(g.size[k]);
        const double term = n * (((x * x) * x / (1.0 + x)) / theta);
        sum.add(term, 18 * kUnit * term);
    }
    return sum.result();
}

// All counts 0 (and so every sum): S and S' are 0 for every theta.
bool all_zero(const CountHistogram& h, const Groups& g) noexcept {
    for (const std::int32_t v : h.values)
        if (v != 0) return false;
    for (int k = 0; k < g.count; ++k)
        if (g.sum[k] != 0) return false;
    return true;
}

}  // namespace

BoundedValue score(const CountHistogram& h, double theta) noexcept {
    if (!(theta > 0.0)) return {kNaN, 0.0};
    if (theta == kInf) return {0.0, 0.0};
    const Groups g = groups_of(h);
    if (all_zero(h, g)) return {0.0, 0.0};
    return excess_form(h, theta) ? excess_score(h, g, theta) : direct_score(h, g, theta);
}

BoundedValue curvature(const CountHistogram& h, double theta) noexcept {
    if (!(theta > 0.0)) return {kNaN, 0.0};
    if (theta == kInf) return {0.0, 0.0};
    const Groups g = groups_of(h);
    if (all_zero(h, g)) return {0.0, 0.0};
    return excess_form(h, theta) ? excess_curvature(h, g, theta) : direct_curvature(h, g, theta);
}

}  // namespace quorvane::host
