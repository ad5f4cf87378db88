// The maximum-likelihood estimate of the common shape theta: the root of the
// score S(theta), by a coarse start search and Newton's method.
//
// Start search. From S0 = S(0.01):
//  - S0 < 0: theta <- theta/10 (the repeated double quotients, not decimal
//    literals) until S(theta) is not negative (>= 0 or NaN); that theta starts
//    Newton. If the quotient reaches 0 first, the score is negative at every
//    positive double, the likelihood rises towards theta -> 0, and 0.0 is
//    returned: the boundary estimate. This bounds the search at 323 divisions.
//  - otherwise: candidates c = 0.01*5^k, k = 1..11 (0.05 ... 488281.25, each
//    exact as repeated products). The first c with S(c) < 0 after a previous
//    score > 0 (S0 for the first) brackets the root and c/5 starts Newton; both
//    tests are strict, so an exact 0 or a NaN never brackets. With no bracket
//    the start is 2441406.25/5 and, as 5*start > 1e6, +inf is returned.
// Newton: at most 500 steps theta <- theta - F/G with F = S(theta) and
// G = -sum 1/(theta + j)^2 + sum_k Nk*muk/((muk + theta)*theta), returning theta
// as soon as |F| < 1e-6 (strict; a NaN F never stops), or the 500th update
// unevaluated. No damping, no bracket safeguard: whatever the steps give
// (NaN, inf, negative) is what is stored.
// Cost: up to 13 score evaluations in the upward scan (323 downward), then one
// score and one curvature pass per Newton step; the first step reuses the
// score the search already computed at the start value.
#include <cmath>
#include <limits>

#include "quorvane.h"
#include "score_terms.h"
#include "start_search.h"

namespace quorvane {

std::int32_t wrapping_total(std::int32_t a, std::int32_t b,
                            std::int32_t c) noexcept {
    // The sum of three int32 values fits in int64; reduce it modulo 2^32 into
    // [-2^31, 2^31) by hand so no conversion is implementation-defined.
    std::int64_t sum = static_cast<std::int64_t>(a) + b + c;
    const std::int64_t two32 = std::int64_t{1} << 32;
    sum %= two32;
    if (sum < 0) sum += two32;
    if (sum >= (std::int64_t{1} << 31)) sum -= two32;
    return static_cast<std::int32_t>(sum);
}

double curvature(const std::int32_t* counts, double theta,
                 const CallGroups& g) noexcept {
    double curv = trigamma_difference_sum(counts, g.total, theta);
    curv += static_cast<double>(g.size1) * g.mu1 / ((g.mu1 + theta) * theta);
    curv += static_cast<double>(g.size2) * g.mu2 / ((g.mu2 + theta) * theta);
    curv += static_cast<double>(g.size3) * g.mu3 / ((g.mu3 + theta) * theta);
    return curv;
}

namespace {

using start_search::kFirstTheta;
using start_search::kUpCandidates;
using start_search::kUpFactor;
constexpr double kDownFactor = 10.0;
constexpr double kInfinityLimit = 1000000.0;
constexpr double kTolerance = 1e-6;
constexpr int kMaxNewtonSteps = 500;

// Outcome of the start search: a start value for Newton and the score there
// when the search has already evaluated it (the first Newton step needs
// exactly that value), or the final 0.0 boundary answer of a downward search
// that ran out of positive doubles.
struct StartValue {
    double theta;
    bool boundary;
    bool score_known;
    double score;
};

StartValue start_value(const std::int32_t* counts,
                       const CallGroups& g) noexcept {
    double previous = score(counts, kFirstTheta, g);
    if (previous < 0.0) {
        double theta = kFirstTheta;
        for (;;) {
            theta = theta / kDownFactor;
            if (theta == 0.0) return {0.0, true, false, 0.0};
            const double s = score(counts, theta, g);
            if (!(s < 0.0)) return {theta, false, true, s};
        }
    }
    double candidate = kFirstTheta;
    for (int k = 0; k < kUpCandidates; ++k) {
        const double before = candidate;
        candidate = candidate * kUpFactor;
        const double s = score(counts, candidate, g);
        if (s < 0.0 && previous > 0.0) {
            // The start c/5 is the previous candidate (each product by 5 is
            // exact, so the quotient returns it); its score is then `previous`.
            // Compared, not assumed, so the reuse can never change a bit.
            const double start = candidate / kUpFactor;
            return {start, false, start == before, previous};
        }
        previous = s;
    }
    // No bracket: the start is the last candidate, 2441406.25 / 5.
    return {candidate, false, false, 0.0};
}

}  // namespace
}  // namespace quorvane

extern "C" void newton_Shape(const int32_t* counts, const double* mu1,
                             const double* mu2, const double* mu3,
                             const int32_t* size1, const int32_t* size2,
                             const int32_t* size3, double* result) noexcept {
    using namespace quorvane;
    CallGroups g{*mu1, *mu2, *mu3, *size1, *size2, *size3, 0};
    g.total = wrapping_total(g.size1, g.size2, g.size3);

    const StartValue start = start_value(counts, g);
    if (start.boundary) {
        *result = 0.0;
        return;
    }
    // The infinity rule; it holds exactly when the upward scan found no bracket.
    if (kUpFactor * start.theta > kInfinityLimit) {
        *result = std::numeric_limits<double>::infinity();
        return;
    }
    double theta = start.theta;
    bool known = start.score_known;
    for (int remaining = kMaxNewtonSteps;;) {
        const double f = known ? start.score : score(counts, theta, g);
        known = false;
        if (std::fabs(f) < kTolerance) break;
        const double curv = curvature(counts, theta, g);
        theta = theta - f / curv;
        if (--remaining == 0) break;
    }
    *result = theta;
}
