// The host core's accurate score and curvature (score_and_curvature.h)
// against a slow evaluation of their definitions in MPFR, on arbitrary count
// histograms and theta:
//
//   S  = sum_v m_v sum_{j<v} 1/(theta + j) + sum_k N_k ln(theta / (theta + Y_k/N_k)),
//   S' = -sum_v m_v sum_{j<v} 1/(theta + j)^2 + sum_k N_k mu_k / (theta (theta + mu_k)),
//
// the plain sums term by term, at a precision that outlasts their
// cancellation (which grows as theta^2 against the terms: 200 bits plus
// three times the binary exponent of theta plus twice that of the counts'
// total). The fast value must be within its own error bound of the slow one,
// plus the slow one's rounding (a few units of 2^-precision of its terms'
// magnitudes); where the fast value is infinite, the slow one must be beyond
// the largest double. NaN, or a bound that is NaN or negative, fails.
//
// The slow sums cost one division per unit of the largest count (the values
// are summed as running sums over j), so counts are capped: 5000 where theta
// needs fewer than 600 bits, 300 beyond. Multiplicities cost nothing and go
// up to 2^20. The decoder favours the places where the fast evaluation
// changes method: counts near 32, theta near 12 and near the counts' second
// moment, data near Poisson (equal counts), and theta from 2^-1000 to 2^1000.
#include <fuzzer/FuzzedDataProvider.h>
#include <mpfr.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>

#include "count_histogram.h"
#include "score_and_curvature.h"

namespace {

using quorvane::host::BoundedValue;
using quorvane::host::CountHistogram;

constexpr double kMax = std::numeric_limits<double>::max();

double decode_theta(FuzzedDataProvider& in) {
    const std::uint8_t kind = in.ConsumeIntegral<std::uint8_t>();
    const double mantissa = 1.0 + in.ConsumeProbability<double>();
    switch (kind % 8) {
        case 0: return std::ldexp(mantissa, in.ConsumeIntegralInRange(-20, 60));
        case 1: return 12.0 * (1.0 + (in.ConsumeProbability<double>() - 0.5) * 1e-3);
        case 2: return std::nextafter(12.0, in.ConsumeBool() ? 0.0 : 24.0);
        case 3: return std::ldexp(mantissa, in.ConsumeIntegralInRange(16, 140));
        case 4: return std::ldexp(mantissa, in.ConsumeIntegralInRange(-1000, -20));
        case 5: return std::ldexp(mantissa, in.ConsumeIntegralInRange(140, 1000));
        case 6: return static_cast<double>(in.ConsumeIntegralInRange(1, 5000)) * 0.25;
        default: return std::ldexp(mantissa, in.ConsumeIntegralInRange(-4, 14));
    }
}

// Distinct values with their multiplicity in each group.
std::map<std::int32_t, std::array<std::int64_t, 3>> decode_counts(FuzzedDataProvider& in,
                                                                  std::int32_t cap) {
    std::map<std::int32_t, std::array<std::int64_t, 3>> runs;
    const int distinct = in.ConsumeIntegralInRange(1, 12);
    std::int32_t previous = 0;
    for (int r = 0; r < distinct; ++r) {
        std::int32_t v = 0;
        switch (in.ConsumeIntegral<std::uint8_t>() % 7) {
            case 0: v = 0; break;
            case 1: v = in.ConsumeIntegralInRange(1, 4); break;
            case 2: v = in.ConsumeIntegralInRange(1, 40); break;
            case 3: v = in.ConsumeIntegralInRange(28, 40); break;
            case 4: v = in.ConsumeIntegralInRange(0, cap); break;
            case 5: v = previous + in.ConsumeIntegralInRange(-2, 2); break;
            default: v = in.ConsumeIntegralInRange(0, 12); break;
        }
        if (v < 0) v = 0;
        if (v > cap) v = cap;
        previous = v;
        auto& m = runs[v];
        const bool many = in.ConsumeIntegral<std::uint8_t>() % 8 == 0;
        for (int k = 0; k < 3; ++k)
            m[k] += many ? in.ConsumeIntegralInRange<std::int64_t>(0, 1 << 20)
                         : in.ConsumeIntegralInRange<std::int64_t>(0, 3);
    }
    return runs;
}

struct Slow {
    mpfr_t score, curvature, score_magnitude, curvature_magnitude, t, u, v, w;
    explicit Slow(mpfr_prec_t precision) {
        for (mpfr_ptr x : {score, curvature, score_magnitude, curvature_magnitude, t, u, v, w}) {
            mpfr_init2(x, precision);
            mpfr_set_zero(x, 1);
        }
    }
    ~Slow() {
        for (mpfr_ptr x : {score, curvature, score_magnitude, curvature_magnitude, t, u, v, w})
            mpfr_clear(x);
    }
    Slow(const Slow&) = delete;
    Slow& operator=(const Slow&) = delete;
};

[[noreturn]] void fail(const char* what, const CountHistogram& h, double theta, const BoundedValue& fast,
                       mpfr_srcptr slow, double allowed) {
    std::fprintf(stderr, "score_fuzzer: %s at theta = %a: fast %.17g (bound %.3g), slow ", what, theta,
                 fast.value, fast.error_bound);
    mpfr_fprintf(stderr, "%.25Rg, allowed %.3g\n  sizes %lld %lld %lld sums %lld %lld %lld values", slow,
                 allowed, static_cast<long long>(h.sizes[0]), static_cast<long long>(h.sizes[1]),
                 static_cast<long long>(h.sizes[2]), static_cast<long long>(h.sums[0]),
                 static_cast<long long>(h.sums[1]), static_cast<long long>(h.sums[2]));
    for (std::size_t i = 0; i < h.values.size(); ++i)
        std::fprintf(stderr, " %d:%lld", h.values[i], static_cast<long long>(h.multiplicities[i]));
    std::fprintf(stderr, "\n");
    std::abort();
}

// |fast - slow| <= bound + slow_error, or, for an infinite fast value, slow
// beyond the largest double with the same sign.
void check(const char* what, const CountHistogram& h, double theta, const BoundedValue& fast,
           mpfr_srcptr slow, mpfr_srcptr magnitude, double slow_units, mpfr_ptr scratch) {
    if (std::isnan(fast.value) || std::isnan(fast.error_bound) || !(fast.error_bound >= 0))
        fail(what, h, theta, fast, slow, 0);
    if (std::isinf(fast.value)) {
        const double rounded = mpfr_get_d(slow, MPFR_RNDN);
        if (!(std::fabs(rounded) >= 0.99 * kMax && (rounded > 0) == (fast.value > 0)))
            fail(what, h, theta, fast, slow, 0);
        return;
    }
    mpfr_set_d(scratch, fast.value, MPFR_RNDN);
    mpfr_sub(scratch, scratch, slow, MPFR_RNDN);
    mpfr_abs(scratch, scratch, MPFR_RNDN);
    const double error = mpfr_get_d(scratch, MPFR_RNDD);
    const double slow_error =
        std::ldexp(mpfr_get_d(magnitude, MPFR_RNDU), 1 - static_cast<int>(mpfr_get_prec(slow))) * slow_units;
    const double allowed = fast.error_bound + slow_error;
    if (!(error <= allowed)) fail(what, h, theta, fast, slow, allowed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const double theta = decode_theta(in);
    if (!(theta > 0) || !std::isfinite(theta)) return 0;
    const int exponent = std::ilogb(theta);
    std::int32_t cap = exponent < 120 ? 5000 : 300;
    const auto runs = decode_counts(in, cap);

    CountHistogram h;
    for (const auto& [value, m] : runs) {
        const std::int64_t times = m[0] + m[1] + m[2];
        if (times == 0) continue;
        h.values.push_back(value);
        h.multiplicities.push_back(times);
        for (int k = 0; k < 3; ++k) {
            h.sizes[k] += m[k];
            h.sums[k] += m[k] * value;
        }
    }
    if (h.values.empty()) return 0;
    const BoundedValue fast_score = quorvane::host::score(h, theta);
    const BoundedValue fast_curvature = quorvane::host::curvature(h, theta);

    std::int64_t total = h.sums[0] + h.sums[1] + h.sums[2];
    int total_bits = 0;
    while (total > 0) {
        total >>= 1;
        ++total_bits;
    }
    const mpfr_prec_t precision = 200 + 3 * (exponent > 0 ? exponent : 0) + 2 * total_bits;
    Slow s(precision);
    mpfr_set_d(s.t, theta, MPFR_RNDN);  // exact
    // Running sums over j: s.u = sum_{j<v} 1/(theta + j), s.v = the squares'.
    std::int32_t j = 0;
    for (std::size_t i = 0; i < h.values.size(); ++i) {
        for (; j < h.values[i]; ++j) {
            mpfr_add_si(s.w, s.t, j, MPFR_RNDN);
            mpfr_si_div(s.w, 1, s.w, MPFR_RNDN);
            mpfr_add(s.u, s.u, s.w, MPFR_RNDN);
            mpfr_sqr(s.w, s.w, MPFR_RNDN);
            mpfr_add(s.v, s.v, s.w, MPFR_RNDN);
        }
        const auto m = static_cast<long>(h.multiplicities[i]);
        mpfr_mul_si(s.w, s.u, m, MPFR_RNDN);
        mpfr_add(s.score, s.score, s.w, MPFR_RNDN);
        mpfr_add(s.score_magnitude, s.score_magnitude, s.w, MPFR_RNDN);
        mpfr_mul_si(s.w, s.v, m, MPFR_RNDN);
        mpfr_sub(s.curvature, s.curvature, s.w, MPFR_RNDN);
        mpfr_add(s.curvature_magnitude, s.curvature_magnitude, s.w, MPFR_RNDN);
    }
    for (int k = 0; k < 3; ++k) {
        if (h.sizes[k] == 0) continue;
        const auto n = static_cast<long>(h.sizes[k]);
        mpfr_set_si(s.u, static_cast<long>(h.sums[k]), MPFR_RNDN);
        mpfr_div_si(s.u, s.u, n, MPFR_RNDN);       // mu
        mpfr_add(s.v, s.t, s.u, MPFR_RNDN);         // theta + mu
        mpfr_div(s.w, s.t, s.v, MPFR_RNDN);
        mpfr_log(s.w, s.w, MPFR_RNDN);
        mpfr_mul_si(s.w, s.w, n, MPFR_RNDN);
        mpfr_add(s.score, s.score, s.w, MPFR_RNDN);
        mpfr_abs(s.w, s.w, MPFR_RNDN);
        mpfr_add(s.score_magnitude, s.score_magnitude, s.w, MPFR_RNDN);
        mpfr_mul(s.v, s.v, s.t, MPFR_RNDN);         // theta (theta + mu)
        mpfr_div(s.w, s.u, s.v, MPFR_RNDN);
        mpfr_mul_si(s.w, s.w, n, MPFR_RNDN);
        mpfr_add(s.curvature, s.curvature, s.w, MPFR_RNDN);
        mpfr_add(s.curvature_magnitude, s.curvature_magnitude, s.w, MPFR_RNDN);
    }
    // Each slow term has at most (largest count + 8) roundings of 2^-precision
    // relative, and the sums of terms a few more: (cap + 16) units of the
    // magnitudes bounds the slow values' errors.
    const double units = static_cast<double>(cap) + 16.0;
    check("score", h, theta, fast_score, s.score, s.score_magnitude, units, s.w);
    check("curvature", h, theta, fast_curvature, s.curvature, s.curvature_magnitude, units, s.w);

    // The solver's evaluator: both in one pass gives the same bits, its
    // cheap bounds on the score, where offered, lie either side of the exact
    // one, and where it says the score is certainly positive, the exact score
    // and the fast one, whose sign the search reads, are.
    const quorvane::host::ScoreFunctions f(h);
    const quorvane::host::ScoreAndCurvature both = f.both(theta);
    if (std::memcmp(&both.score, &fast_score, sizeof fast_score) != 0 ||
        std::memcmp(&both.curvature, &fast_curvature, sizeof fast_curvature) != 0)
        fail("score and curvature in one pass", h, theta, both.score, s.score, 0);
    const double slow_error =
        std::ldexp(mpfr_get_d(s.score_magnitude, MPFR_RNDU), 1 - static_cast<int>(precision)) * units;
    const quorvane::host::ScoreFunctions::ScoreBounds bounds = f.score_bounds(theta);
    if (!std::isnan(bounds.lower)) {
        mpfr_set_d(s.w, bounds.lower, MPFR_RNDN);
        mpfr_sub(s.w, s.w, s.score, MPFR_RNDN);
        if (!(mpfr_get_d(s.w, MPFR_RNDD) <= slow_error))
            fail("score lower bound", h, theta, {bounds.lower, 0.0}, s.score, slow_error);
        mpfr_set_d(s.w, bounds.upper, MPFR_RNDN);
        mpfr_sub(s.w, s.score, s.w, MPFR_RNDN);
        if (!(mpfr_get_d(s.w, MPFR_RNDD) <= slow_error))
            fail("score upper bound", h, theta, {bounds.upper, 0.0}, s.score, slow_error);
    }
    if (f.certainly_positive(theta)) {
        if (!(mpfr_get_d(s.score, MPFR_RNDD) > slow_error) ||
            !(fast_score.value > 0.0))
            fail("score certainly positive", h, theta, fast_score, s.score, slow_error);
    }
    return 0;
}
