// The sums over counts behind the score and its derivative.
//
// For a count y, psi(y + theta) - psi(theta) = sum_{j=0}^{y-1} 1/(theta + j)
// and psi'(y + theta) - psi'(theta) = -sum_{j=0}^{y-1} 1/(theta + j)^2.
// No digamma or trigamma routine is used: the sums are defined term by term,
// one IEEE double rounding after each division and each addition, counts in
// array order and j ascending (j converted exactly to double). That order is
// what fixes the bits.
//
// The plain loops below are that definition. For theta finite and > 0 every
// term is positive, and the exact fast paths of exact_sum.h give the same
// bits with fewer dependent additions; a cost estimate made from one pass
// over the counts picks, per evaluation, the plain loop, the prefix tables
// or the blockwise path. The curvature's running value starts at 0 and
// subtracts every term: ((0 - q0) - q1) - ... = -(q0 + q1 + ...) exactly,
// since rounding to nearest is symmetric, so it is the negated sum of the
// same kind (with +0 kept when nothing is subtracted or every term is 0).
//
// Special cases: counts <= 0 add nothing, total <= 0 reads nothing (sum 0);
// theta = 0 makes the j = 0 term +inf; theta = -j makes a term infinite;
// NaN theta gives NaN as soon as one term is added. Any theta that is not
// finite and > 0 takes the plain loop.
// Cost: one division (two operations more for the square) per unit of count
// in the plain loop; see exact_sum.h for the fast paths.
#include <cmath>
#include <cstdint>

#include "exact_sum.h"
#include "platform.h"
#include "score_terms.h"

namespace quorvane {
namespace {

// What the cost estimate needs, from at most kSample counts taken at an even
// stride, so the estimate costs the same for 12 counts as for 10^6. It only
// chooses a path; every path gives the same bits, so a poor sample can cost
// time but never change a result.
constexpr std::int32_t kSample = 64;

struct CountProfile {
    double units;      // sum of the positive counts
    double positive;   // number of positive counts
    double beyond;     // units at indices past the table
    double largest;    // largest count seen
    double large;      // number of counts reaching past the table
};

CountProfile profile(const std::int32_t* counts, std::int32_t total) noexcept {
    const std::int32_t step = total > kSample ? total / kSample : 1;
    std::int64_t units = 0, beyond = 0, positive = 0, large = 0, seen = 0;
    std::int32_t largest = 0;
    for (std::int32_t i = 0; i < total && seen < kSample; i += step, ++seen) {
        const std::int32_t y = counts[i] > 0 ? counts[i] : 0;
        units += y;
        positive += y > 0;
        largest = y > largest ? y : largest;
        beyond += y > exact_sum::kTableSize ? y - exact_sum::kTableSize : 0;
        large += y > exact_sum::kTableSize;
    }
    const double scale = static_cast<double>(total) / static_cast<double>(seen);
    return {scale * static_cast<double>(units), scale * static_cast<double>(positive),
            scale * static_cast<double>(beyond), static_cast<double>(largest),
            scale * static_cast<double>(large)};
}

// Estimated costs in units of one plain term (a dependent addition behind a
// division, about 1.5 ns: docs/performance.md's score table, a10b0e0, on an
// AMD EPYC Zen 3 KVM guest with GCC 12.2), fitted to the benchmarks at
// 93e391c:
//  - table: a lookup per positive count (2.6), the terms once up to the
//    largest count (0.6 each, two divisions per SSE2 instruction), and for
//    every binade the sum visits one table entry per index reached (0.25)
//    plus a plain step and a binary search at its edge (30); past the table,
//    the blockwise cost. The sum climbs from its first term 1/theta to about
//    positive * log(1 + mean/theta) (a psi difference per count), so it
//    visits about log2 of their ratio binades, and at most one per count.
//    The curvature's sum climbs less, so the same figure bounds it.
//    Past the table, runs of counts (exact_sum.h) or the blockwise cost.
//  - blockwise: 0.9 per unit, and about 60 per count for the last y mod 16
//    units, added one at a time with the binade bookkeeping.
SumMethod choose_method(const std::int32_t* counts, std::int32_t total, double theta) noexcept {
    if (total < 1) return SumMethod::plain;
    const CountProfile p = profile(counts, total);
    if (p.units < 256 || p.positive < 1) return SumMethod::plain;
    const double plain = p.units;
    // Neither fast path can win when counts average a few units or less.
    if (2.6 * p.positive >= plain) return SumMethod::plain;
    const double mean = p.units / p.positive;
    const double reach = std::fmin(p.largest, exact_sum::kTableSize);
    const double climb = p.positive * std::log1p(mean / theta) * theta;
    const double binades = std::fmin(p.positive, std::fmax(std::log2(climb), 0.0) + 2.0);
    const double blockwise = 0.9 * p.units + 60.0 * p.positive;
    // Past the table, runs of up to 256 counts cost one chunked pass over
    // the indices of their largest count; a binade edge costs a failed run
    // and a count taken blockwise.
    const double runs = p.large / 128.0 + 2.0 * binades;
    const double past = p.large > 0 ? std::fmin(0.9 * p.beyond + 60.0 * p.large,
                                                0.9 * p.largest * runs +
                                                    2.0 * p.large * (p.largest / exact_sum::kTableSize) +
                                                    0.9 * binades * p.beyond / p.large)
                                    : 0.0;
    const double table = 2.6 * p.positive + 0.6 * reach + binades * (0.25 * reach + 30.0) + past;
    if (table <= blockwise && table < plain) return SumMethod::table;
    if (blockwise < plain) return SumMethod::blockwise;
    return SumMethod::plain;
}

// Data too small to repay a cost estimate never pays for one: the counts are
// summed plainly until kPlainUnits units have been added, and only the rest,
// if any, is profiled and given to the cheapest path, which continues from
// the plain partial sum. Counting the units costs an integer addition per
// count beside the sum's own chain of additions, so even a dozen counts pay
// nothing for it (a scan ahead of the sum, to skip the counting, cost more).
constexpr std::int32_t kPlainUnits = 256;

// The table's 32 KiB frame is only set up when the table is used: small
// sums, which never need it, do not pay for the stack probe.
template <class Term>
QUORVANE_NOINLINE double table_path(const std::int32_t* counts, std::int32_t total,
                                    const Term& term, double h) noexcept {
    exact_sum::Table table;  // uninitialised: filled as far as needed
    return exact_sum::table_sum(counts, total, term, table, h);
}

// The sum of term(j) over counts[first..total), positive terms, continuing
// from the partial sum h of the counts before.
template <class Term>
QUORVANE_NOINLINE double positive_term_sum(const std::int32_t* counts, std::int32_t total,
                                           const Term& term, SumMethod method, double h,
                                           std::int32_t first) noexcept {
    counts += first;
    total -= first;
    if (method == SumMethod::automatic) method = choose_method(counts, total, term.theta);
    switch (method) {
        case SumMethod::table:
            return table_path(counts, total, term, h);
        case SumMethod::blockwise:
            return exact_sum::blockwise_sum(counts, total, term, h);
        default:
            for (std::int32_t i = 0; i < total; ++i) {
                const std::int32_t y = counts[i];
                for (std::int32_t j = 0; j < y; ++j) h += term(j);
            }
            return h;
    }
}

bool fast_paths_apply(double theta) noexcept {
    return theta > 0.0 && theta <= 1.7976931348623157e308;
}

// The definitions themselves.
double plain_digamma_sum(const std::int32_t* counts, std::int32_t total, double theta) noexcept {
    double d = 0.0;
    for (std::int32_t i = 0; i < total; ++i) {
        const std::int32_t y = counts[i];
        for (std::int32_t j = 0; j < y; ++j) d += 1.0 / (theta + static_cast<double>(j));
    }
    return d;
}

double plain_trigamma_sum(const std::int32_t* counts, std::int32_t total, double theta) noexcept {
    double g = 0.0;
    for (std::int32_t i = 0; i < total; ++i) {
        const std::int32_t y = counts[i];
        for (std::int32_t j = 0; j < y; ++j) {
            const double t = theta + static_cast<double>(j);
            g -= 1.0 / (t * t);
        }
    }
    return g;
}

}  // namespace

double digamma_difference_sum(const std::int32_t* counts, std::int32_t total, double theta,
                              SumMethod method) noexcept {
    if (method == SumMethod::plain || !fast_paths_apply(theta))
        return plain_digamma_sum(counts, total, theta);
    double d = 0.0;
    std::int32_t i = 0;
    if (method == SumMethod::automatic) {
        std::int64_t units = 0;
        while (i < total) {
            const std::int32_t y = counts[i++];
            for (std::int32_t j = 0; j < y; ++j) d += 1.0 / (theta + static_cast<double>(j));
            if (y > 0 && (units += y) >= kPlainUnits) break;
        }
        if (i >= total) return d;
    }
    return positive_term_sum(counts, total, exact_sum::DigammaTerm{theta}, method, d, i);
}

double trigamma_difference_sum(const std::int32_t* counts, std::int32_t total, double theta,
                               SumMethod method) noexcept {
    if (method == SumMethod::plain || !fast_paths_apply(theta))
        return plain_trigamma_sum(counts, total, theta);
    // g = -h at every step, as fl(-a - b) = -fl(a + b); only the sign of a
    // zero can differ, and g is +0 whenever it is zero.
    double g = 0.0;
    std::int32_t i = 0;
    if (method == SumMethod::automatic) {
        std::int64_t units = 0;
        while (i < total) {
            const std::int32_t y = counts[i++];
            for (std::int32_t j = 0; j < y; ++j) {
                const double t = theta + static_cast<double>(j);
                g -= 1.0 / (t * t);
            }
            if (y > 0 && (units += y) >= kPlainUnits) break;
        }
        if (i >= total) return g;
    }
    const double h = positive_term_sum(counts, total, exact_sum::TrigammaTerm{theta}, method, -g, i);
    return h == 0.0 ? 0.0 : -h;
}

}  // namespace quorvane
