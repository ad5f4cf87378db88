// Exact fast evaluation of the sequential sums over counts.
//
// The sums to evaluate are H = sum over counts y, j = 0..y-1, of a positive
// term t_j (1/(theta + j) or 1/(theta + j)^2), each addition rounded in turn:
// H <- fl(H + t_j). The rounded chain is what fixes the bits; this file gets
// the same bits with far fewer dependent operations.
//
// Method. Let H lie in the binade [2^e, 2^(e+1)) with ulp u = 2^(e-52), so
// H = m*u with m an integer in [2^52, 2^53). For t >= 0 with
// m + rne(t/u) < 2^53 the exact sum H + t lies below 2^(e+1) - u/2, where the
// doubles are spaced by u, so
//     fl(H + t) = (m + rne(t/u)) * u,
// rne rounding to the nearest integer - unless t/u is exactly half-way
// between two integers (a tie, decided by the parity of m). So while H stays
// in one binade and meets no tie, a run of terms adds the exact integer
// sum of their increments k_j = rne(t_j/u) to m. t/u = t * 2^(52-e) is exact,
// and x < 2^52 gives rne(x) = (x + 2^52) - 2^52 in round-to-nearest.
//
// Every count runs j from 0, so the increments do not depend on the count:
// for the current binade a table of prefix sums K[j] = k_0 + ... + k_{j-1}
// turns a whole count into one subtraction K[y] - K[j0] and one comparison
// against the room 2^53 - m left in the binade. A tie, or a term t with
// t/u >= 2^52, is entered as the increment 2^53, larger than any room, so
// the same comparison also rejects a run containing it. A rejected run is
// taken exactly up to the last index the room allows (binary search on the
// monotone prefix sums), the one blocking term is added by a plain rounded
// addition, and the count goes on in the binade that addition left H in.
// Tables are built lazily, only as far as the counts of the current binade
// need, and rebuilt when H moves to the next binade; the terms themselves
// are computed once per evaluation. All of it lives in a fixed-size buffer
// on the stack. Counts longer than the buffer are summed in runs of
// consecutive counts, a chunk of indices at a time for the whole run (see
// add_run), or by the blockwise path.
//
// The blockwise path applies the same test to blocks of kBlock consecutive
// terms computed on the fly: their increments are summed (integers, exact
// below 2^53, and any partial sum reaching 2^53 keeps the total >= 2^53, so
// the comparison with the room is exact in any summation order); a block
// that fails is added term by term.
//
// Preconditions for both paths, checked by the caller: theta finite and
// > 0, so every term is positive; a plain addition is used whenever H is
// below 2^-960 (u would be subnormal or 2^(52-e) would overflow) or not
// finite. Cost: table path, one lookup per count plus one table entry per
// index and visited binade; runs, one table entry per index of the run's
// largest count and one lookup per count and chunk; blockwise, one SIMD
// division per term and one dependent addition per block; plain, one
// dependent addition per term. Stack: 32 KiB of table, 2 KiB per run.
#ifndef QUORVANE_SRC_EXACT_SUM_H
#define QUORVANE_SRC_EXACT_SUM_H

#include <cmath>
#include <cstdint>

#include "platform.h"

namespace quorvane {
namespace exact_sum {

// Indices j < kTableSize are covered by the table: 2047 * 2^53 < 2^64, so no
// prefix sum of increments (each at most 2^53) overflows 64 bits. The buffer
// takes 32 KiB of stack.
constexpr std::int32_t kTableSize = 2047;
constexpr std::int32_t kBlock = 16;
constexpr double kTwo52 = 4503599627370496.0;  // 2^52
constexpr double kTwo53 = 9007199254740992.0;  // 2^53
constexpr std::uint64_t kBlocked = std::uint64_t{1} << 53;
constexpr double kLowestFast = 0x1p-960;

// The binade [2^e, 2^(e+1)) of a running sum: its ulp u = 2^(e-52) and the
// exact scale 1/u = 2^(52-e).
struct Binade {
    int exponent;
    double ulp;
    double scale;
};

// Fills b for h in [2^-960, +inf); false for anything else (0, tiny, inf, NaN).
inline bool binade_of(double h, Binade& b) noexcept {
    if (!(h >= kLowestFast) || !(h <= 1.7976931348623157e308)) return false;
    const int biased = static_cast<int>((to_bits(h) >> 52) & 0x7ff);
    b.exponent = biased - 1023;
    b.ulp = from_bits(static_cast<std::uint64_t>(biased - 52) << 52);
    b.scale = from_bits(static_cast<std::uint64_t>(2046 - biased + 52) << 52);
    return true;
}

// Increment of a term in units of the ulp: rne(x) for x = t/u, or kBlocked
// when the rounding of the addition is not the integer rule (a tie) or the
// term alone would leave the binade (x >= 2^52).
inline std::uint64_t increment(double x) noexcept {
    if (!(x < kTwo52)) return kBlocked;
    const double r = (x + kTwo52) - kTwo52;
    const double diff = x - r;  // exact: |diff| <= 1/2
    if (diff == 0.5 || diff == -0.5) return kBlocked;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(r));
}

// The terms. Each gives the same bits whether computed one at a time or two
// per SSE2 instruction: lane-wise IEEE operations, j converted exactly.
struct DigammaTerm {
    double theta;
    double operator()(std::int32_t j) const noexcept {
        return 1.0 / (theta + static_cast<double>(j));
    }
    // About the sum of the terms j < y (the first exactly, the rest by the
    // midpoint rule); it only sizes runs of counts, never a result.
    double approximate_sum(std::int32_t y) const noexcept {
        return 1.0 / theta + std::log((theta + y - 0.5) / (theta + 0.5));
    }
#ifdef QUORVANE_HAVE_SSE2
    __m128d pair(std::int32_t j) const noexcept {
        const __m128d t = _mm_add_pd(_mm_set1_pd(theta),
                                     _mm_set_pd(static_cast<double>(j + 1), static_cast<double>(j)));
        return _mm_div_pd(_mm_set1_pd(1.0), t);
    }
#endif
};

struct TrigammaTerm {
    double theta;
    double operator()(std::int32_t j) const noexcept {
        const double t = theta + static_cast<double>(j);
        return 1.0 / (t * t);
    }
    double approximate_sum(std::int32_t y) const noexcept {
        return 1.0 / (theta * theta) + (1.0 / (theta + 0.5) - 1.0 / (theta + y - 0.5));
    }
#ifdef QUORVANE_HAVE_SSE2
    __m128d pair(std::int32_t j) const noexcept {
        const __m128d t = _mm_add_pd(_mm_set1_pd(theta),
                                     _mm_set_pd(static_cast<double>(j + 1), static_cast<double>(j)));
        return _mm_div_pd(_mm_set1_pd(1.0), _mm_mul_pd(t, t));
    }
#endif
};

// Fills out[0..n) with term(first + i).
template <class Term>
inline void fill_terms(const Term& term, std::int32_t first, std::int32_t n, double* out) noexcept {
    std::int32_t i = 0;
#ifdef QUORVANE_HAVE_SSE2
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(out + i, term.pair(first + i));
#endif
    for (; i < n; ++i) out[i] = term(first + i);
}

// The running sum H, either as a double or, inside a binade, as m * u.
struct RunningSum {
    double h = 0.0;
    bool in_binade = false;
    Binade binade{};
    std::uint64_t m = 0;

    double value() const noexcept {
        return in_binade ? static_cast<double>(static_cast<std::int64_t>(m)) * binade.ulp : h;
    }
    // H takes the value v (>= 0, or -0), and the binade it is in.
    void set(double v) noexcept {
        h = v;
        in_binade = binade_of(h, binade);
        if (in_binade) m = static_cast<std::uint64_t>(static_cast<std::int64_t>(h * binade.scale));
    }
    // One plain rounded addition.
    void add_rounded(double t) noexcept { set(value() + t); }
    std::uint64_t room() const noexcept { return kBlocked - m; }
};

// Sum of the increments rne(t/u) of term(j), ..., term(j + kBlock - 1) at
// scale 1/u, or a negative value when one of them is a tie or has
// t/u >= 2^52. Each r is then an integer <= 2^52, so the sum is exact below
// 2^53 and, in any order of addition, >= 2^53 when the true sum is.
template <class Term>
inline double block_increments(const Term& term, std::int32_t j, double scale) noexcept {
#ifdef QUORVANE_HAVE_SSE2
    const __m128d sc = _mm_set1_pd(scale), two52 = _mm_set1_pd(kTwo52),
                  half = _mm_set1_pd(0.5), sign = _mm_set1_pd(-0.0);
    __m128d acc0 = _mm_setzero_pd(), acc1 = _mm_setzero_pd(), bad = _mm_setzero_pd();
    for (int i = 0; i < kBlock; i += 4) {
        const __m128d x0 = _mm_mul_pd(term.pair(j + i), sc);
        const __m128d x1 = _mm_mul_pd(term.pair(j + i + 2), sc);
        const __m128d r0 = _mm_sub_pd(_mm_add_pd(x0, two52), two52);
        const __m128d r1 = _mm_sub_pd(_mm_add_pd(x1, two52), two52);
        const __m128d d0 = _mm_andnot_pd(sign, _mm_sub_pd(x0, r0));
        const __m128d d1 = _mm_andnot_pd(sign, _mm_sub_pd(x1, r1));
        bad = _mm_or_pd(bad, _mm_or_pd(_mm_cmpeq_pd(d0, half), _mm_cmpnlt_pd(x0, two52)));
        bad = _mm_or_pd(bad, _mm_or_pd(_mm_cmpeq_pd(d1, half), _mm_cmpnlt_pd(x1, two52)));
        acc0 = _mm_add_pd(acc0, r0);
        acc1 = _mm_add_pd(acc1, r1);
    }
    if (_mm_movemask_pd(bad) != 0) return -1.0;
    const __m128d acc = _mm_add_pd(acc0, acc1);
    return _mm_cvtsd_f64(_mm_add_sd(acc, _mm_unpackhi_pd(acc, acc)));
#else
    double total = 0.0;
    for (int i = 0; i < kBlock; ++i) {
        const double x = term(j + i) * scale;
        const double r = (x + kTwo52) - kTwo52;
        const double diff = x - r;
        if (!(x < kTwo52) || diff == 0.5 || diff == -0.5) return -1.0;
        total += r;
    }
    return total;
#endif
}

// Adds term(j) for j in [j, y) to s: blocks of kBlock terms by the integer
// rule where it holds, one rounded addition at a time where it does not.
template <class Term>
inline void add_blockwise(RunningSum& s, const Term& term, std::int32_t j, std::int32_t y) noexcept {
    while (j < y) {
        if (!s.in_binade || y - j < kBlock) {
            s.add_rounded(term(j));
            ++j;
            continue;
        }
        const double total = block_increments(term, j, s.binade.scale);
        // 2^53 - m is exact; a blocked block (total < 0) fails the test too.
        if (total >= 0.0 && total < kTwo53 - static_cast<double>(static_cast<std::int64_t>(s.m))) {
            s.m += static_cast<std::uint64_t>(static_cast<std::int64_t>(total));
            j += kBlock;
            continue;
        }
        for (const std::int32_t stop = j + kBlock; j < stop; ++j) s.add_rounded(term(j));
    }
}

// Blockwise over every count, the sum starting at `start`.
template <class Term>
inline double blockwise_sum(const std::int32_t* counts, std::int32_t total, const Term& term,
                            double start) noexcept {
    RunningSum s;
    s.set(start);
    for (std::int32_t i = 0; i < total; ++i) {
        if (counts[i] > 0) add_blockwise(s, term, 0, counts[i]);
    }
    return s.value();
}

// The lazily built table of one binade and the terms it is built from.
struct Table {
    double terms[kTableSize];
    std::uint64_t prefix[kTableSize + 1];
    std::int32_t terms_built;
    std::int32_t prefix_built;
    int exponent;  // the binade the prefix sums are for
};

template <class Term>
inline void extend_table(Table& tab, const Term& term, const Binade& b, std::int32_t end) noexcept {
    if (tab.terms_built < end) {
        fill_terms(term, tab.terms_built, end - tab.terms_built, tab.terms + tab.terms_built);
        tab.terms_built = end;
    }
    const double scale = b.scale;
    std::uint64_t k = tab.prefix[tab.prefix_built];
    std::int32_t j = tab.prefix_built;
#ifdef QUORVANE_HAVE_SSE2
    // Two increments per step. For x < 2^52, fl(x + 2^52) = 2^52 + rne(x) has
    // the bits of 2^52 plus rne(x) (also at rne(x) = 2^52, where the exponent
    // steps up by one), so a 64-bit integer subtraction yields the increment.
    const __m128d sc = _mm_set1_pd(scale), two52 = _mm_set1_pd(kTwo52),
                  half = _mm_set1_pd(0.5), sign = _mm_set1_pd(-0.0);
    const __m128i two52_bits = _mm_castpd_si128(two52);
    const __m128i blocked = _mm_set1_epi64x(static_cast<long long>(kBlocked));
    alignas(16) std::uint64_t inc[2];
    for (; j + 2 <= end; j += 2) {
        const __m128d x = _mm_mul_pd(_mm_loadu_pd(tab.terms + j), sc);
        const __m128d biased = _mm_add_pd(x, two52);
        const __m128d diff = _mm_andnot_pd(sign, _mm_sub_pd(x, _mm_sub_pd(biased, two52)));
        const __m128i bad = _mm_castpd_si128(
            _mm_or_pd(_mm_cmpeq_pd(diff, half), _mm_cmpnlt_pd(x, two52)));
        const __m128i r = _mm_sub_epi64(_mm_castpd_si128(biased), two52_bits);
        _mm_store_si128(reinterpret_cast<__m128i*>(inc),
                        _mm_or_si128(_mm_and_si128(bad, blocked), _mm_andnot_si128(bad, r)));
        k += inc[0];
        tab.prefix[j + 1] = k;
        k += inc[1];
        tab.prefix[j + 2] = k;
    }
#endif
    for (; j < end; ++j) {
        k += increment(tab.terms[j] * scale);
        tab.prefix[j + 1] = k;
    }
    tab.prefix_built = end;
}

// Runs of counts. In one binade, with no blocked increment, the sum's
// integer m just adds up all increments, in any order; so for a run of
// consecutive counts the total is sum over j of k_j times the number of
// counts of the run longer than j. That is computed chunk by chunk over j,
// each chunk's terms computed once for the whole run, so a run of large
// counts costs one division per index of its largest count instead of one
// per unit. The counts are then committed in order while the running total
// stays below the room (every partial sum of every count stays in the binade,
// as all increments are >= 0); the first count that would leave it, or that
// reaches a blocked index, is left to the caller to take step by step.
constexpr std::int32_t kRunCounts = 256;
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 62;

// Builds tab for indices [first, first + len) (len <= kTableSize) at the
// binade b: terms[i] = term(first + i), prefix[i] = sum of increments below
// first + i. Returns the offset of the first blocked index, or len.
template <class Term>
inline std::int32_t build_chunk(Table& tab, const Term& term, const Binade& b,
                                std::int32_t first, std::int32_t len) noexcept {
    tab.terms_built = 0;
    tab.prefix_built = 0;
    tab.prefix[0] = 0;
    // Build as if the chunk started at index 0, then shift the terms' meaning.
    fill_terms(term, first, len, tab.terms);
    tab.terms_built = len;
    extend_table(tab, term, b, len);
    std::int32_t blocked = len;
    for (std::int32_t i = 0; i < len; ++i)
        if (tab.prefix[i + 1] - tab.prefix[i] >= kBlocked) { blocked = i; break; }
    return blocked;
}

// How many of a run's counts stay exactly in the binade, and their total
// increment.
struct RunResult {
    std::int32_t counts;
    std::uint64_t increment;
};

// The longest prefix of the counts c[0..r) that stays exactly in binade b
// with `room` left; tab is used as the chunk buffer and left invalid.
template <class Term>
inline RunResult add_run(const Binade& b, std::uint64_t room, const std::int32_t* c,
                                     std::int32_t r, const Term& term, Table& tab) noexcept {
    std::uint64_t acc[kRunCounts];
    std::int32_t longest = 0;
    for (std::int32_t k = 0; k < r; ++k) {
        acc[k] = 0;
        longest = c[k] > longest ? c[k] : longest;
    }
    std::int32_t blocked_at = longest;  // first blocked index below longest
    // Chunk starts step by kTableSize up to the longest count, which may be
    // 2147483647: the step is taken only while the next start is below it,
    // so the index never passes the largest 32-bit integer.
    for (std::int32_t first = 0; first < blocked_at;
         first = blocked_at - first > kTableSize ? first + kTableSize : blocked_at) {
        const std::int32_t len = longest - first < kTableSize ? longest - first : kTableSize;
        const std::int32_t blocked = build_chunk(tab, term, b, first, len);
        if (blocked < len) blocked_at = first + blocked;
        for (std::int32_t k = 0; k < r; ++k) {
            const std::int32_t y = c[k] < blocked_at ? c[k] : blocked_at;
            if (y <= first) continue;
            const std::int32_t upto = y - first < len ? y - first : len;
            acc[k] += tab.prefix[upto];
            if (acc[k] > kSaturated) acc[k] = kSaturated;
        }
    }
    tab.terms_built = 0;
    tab.prefix_built = 0;
    tab.exponent = 0x7fff;
    std::uint64_t sum = 0;
    std::int32_t k = 0;
    for (; k < r; ++k) {
        if (c[k] > blocked_at || sum + acc[k] >= room) break;
        sum += acc[k];
    }
    return {k, sum};
}

// When runs are tried: after a run that commits nothing, the next tries
// wait twice as long, so counts that each leave their binade (early in the
// sum) do not pay for failed runs.
struct RunPacing {
    std::int32_t wait;
    std::int32_t backoff;
};

// A run at a count past the table: it takes the counts that an estimate of
// their sums says fit in 90% of the room left in the binade, so it rarely
// fails. Out of line, so the per-count loop of table_sum stays small.
template <class Term>
QUORVANE_NOINLINE RunResult try_run(Binade b, std::uint64_t room, const std::int32_t* c,
                                    std::int32_t left, const Term& term, Table& tab,
                                    RunPacing& pacing) noexcept {
    if (pacing.wait > 0) {
        --pacing.wait;
        return {0, 0};
    }
    const double budget = 0.9 * static_cast<double>(room);
    double used = 0.0;
    std::int32_t r = 0;
    for (; r < kRunCounts && r < left; ++r) {
        const std::int32_t y = c[r];
        if (y > 0 && (used += term.approximate_sum(y) * b.scale) >= budget) break;
    }
    if (r == 0) return {0, 0};
    const RunResult run = add_run(b, room, c, r, term, tab);
    if (run.counts > 0) {
        pacing.backoff = 1;
    } else {
        pacing.wait = pacing.backoff;
        pacing.backoff = pacing.backoff < 1024 ? pacing.backoff * 2 : pacing.backoff;
    }
    return run;
}

// Table path for indices below kTableSize, blockwise beyond; the sum
// starting at `start`.
template <class Term>
inline double table_sum(const std::int32_t* counts, std::int32_t total, const Term& term,
                        Table& tab, double start) noexcept {
    RunningSum s;
    s.set(start);
    tab.terms_built = 0;
    tab.prefix_built = 0;
    tab.prefix[0] = 0;
    tab.exponent = 0x7fff;
    RunPacing pacing{0, 1};
    for (std::int32_t i = 0; i < total; ++i) {
        if (QUORVANE_UNLIKELY(counts[i] > kTableSize) && s.in_binade) {
            const RunResult run = try_run(s.binade, s.room(), counts + i, total - i, term, tab, pacing);
            s.m += run.increment;
            if (run.counts > 0) {
                i += run.counts - 1;  // the loop's ++i moves past the run
                continue;
            }
        }
        const std::int32_t y = counts[i];
        std::int32_t j = 0;
        while (j < y) {
            if (!s.in_binade) {
                s.add_rounded(j < tab.terms_built ? tab.terms[j] : term(j));
                ++j;
                continue;
            }
            if (j >= kTableSize) {
                add_blockwise(s, term, j, y);
                break;
            }
            if (tab.exponent != s.binade.exponent) {
                tab.exponent = s.binade.exponent;
                tab.prefix_built = 0;
            }
            const std::int32_t end = y < kTableSize ? y : kTableSize;
            if (tab.prefix_built < end) extend_table(tab, term, s.binade, end);
            const std::uint64_t base = tab.prefix[j];
            const std::uint64_t room = s.room();
            if (tab.prefix[end] - base < room) {
                s.m += tab.prefix[end] - base;
                j = end;
                continue;
            }
            // The largest p in [j, end) whose run [j, p) fits: prefix[lo] - base
            // < room <= prefix[hi] - base throughout.
            std::int32_t lo = j, hi = end;
            while (hi - lo > 1) {
                const std::int32_t mid = lo + (hi - lo) / 2;
                if (tab.prefix[mid] - base < room) lo = mid; else hi = mid;
            }
            s.m += tab.prefix[lo] - base;
            s.add_rounded(tab.terms[lo]);
            j = lo + 1;
        }
    }
    return s.value();
}

}  // namespace exact_sum
}  // namespace quorvane

#endif
