#include "count_histogram.h"

#include <algorithm>
#include <limits>

namespace quorvane::host {

GroupParameters parameters_of(const CountHistogram& h) noexcept {
    return group_parameters(h.sizes, h.sums);
}

namespace {

// Counts whose largest value is small next to their number (the common
// case for long tables: millions of observations of a few hundred values)
// are tallied in one pass over a table indexed by value, O(n + max); others
// are sorted. Both give the same histogram. The tally is used while its
// table is no larger than the counts themselves and 1 MiB-ish.
constexpr std::size_t kTallyFrom = 256;
constexpr std::int32_t kLargestTallied = 1 << 17;

// The sort is a least-significant-digit radix sort of the counts as
// unsigned 32-bit keys, O(n) a digit: one pass takes the counts of every
// digit at once, then each digit moves the values stably into the order of
// that digit, from the lowest digit to the highest. Only the bits where
// the counts differ take part: a bit set in every count or in none cannot
// change their order. That span of b <= 31 bits is cut into the fewest
// digits of at most 11 bits (2048 counters of 4 bytes, 8 KiB a digit, so
// all of them stay in the first-level cache), of equal width
// ceil(b / passes) so that the counters to clear and to sum are as few as
// they can be: counts below 2^11 take one pass, below 2^22 two, any others
// three. A digit that is the same for every count is not moved.
//
// A pass costs a few cycles a value and about one a counter, while
// std::sort costs about one cycle a value per halving, log2(n) of them; so
// the radix sort pays from a size that grows with its passes and with its
// counters, 2^bits a digit, and below it std::sort stays: the radix sort of
// p passes from kRadixFrom[p - 1] + 2^bits / kCountersPerValue[p - 1]
// counts, a fit to the crossovers measured on uniform counts (AMD EPYC
// Zen 3 under KVM, GCC 12 -O2, this sort on dea0178): for one pass of 4, 8
// and 11 bits about 32, 96 and 400 counts; for two of 6, 8, 10 and 11 bits
// 128, 192, 512 and 768; for three of 8, 9 and 11 bits 1536, 2048 and 3500.
constexpr int kDigitBitsAtMost = 11;
constexpr int kPassesAtMost = 3;  // ceil(31 / 11)
constexpr std::size_t kRadixFrom[kPassesAtMost] = {32, 128, 1280};
constexpr std::size_t kCountersPerValue[kPassesAtMost] = {4, 2, 1};

// The digits of a set of counts: `passes` digits of `bits` bits each, the
// lowest starting at bit `lowest`; no digit at all when the counts are all
// equal (or there are none).
struct Digits {
    int lowest = 0;
    int bits = 0;
    int passes = 0;
};

Digits digits_of(const std::int32_t* counts, std::size_t n) {
    std::uint32_t in_any = 0, in_all = ~std::uint32_t{0};
    for (std::size_t i = 0; i < n; ++i) {
        in_any |= static_cast<std::uint32_t>(counts[i]);
        in_all &= static_cast<std::uint32_t>(counts[i]);
    }
    std::uint32_t varying = in_any & ~in_all;
    Digits d;
    if (varying == 0) return d;
    while ((varying & 1u) == 0) {
        varying >>= 1;
        ++d.lowest;
    }
    int span = 0;
    for (; varying != 0; varying >>= 1) ++span;
    d.passes = (span + kDigitBitsAtMost - 1) / kDigitBitsAtMost;
    d.bits = (span + d.passes - 1) / d.passes;
    return d;
}

// Moves the n keys of `from` into `to` in the stable order of the digit at
// `shift`, `next[digit]` being where the next key with that digit goes.
template <typename From, typename To>
void move_by_digit(const From* from, std::size_t n, To* to, std::uint32_t* next, int shift,
                   std::uint32_t mask) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto key = static_cast<std::uint32_t>(from[i]);
        to[next[(key >> shift) & mask]++] = static_cast<To>(key);
    }
}

// The n counts into `sorted`, ascending. The passes alternate between
// `sorted` and `scratch`, in the order that ends in `sorted`; the first
// reads the counts themselves, so nothing is copied.
template <int Passes>
void radix_sort(const std::int32_t* counts, std::size_t n, const Digits& d,
                std::int32_t* sorted, std::int64_t* scratch) {
    const std::uint32_t digits = std::uint32_t{1} << d.bits;
    const std::uint32_t mask = digits - 1;
    std::uint32_t next[Passes][std::size_t{1} << kDigitBitsAtMost];
    for (int p = 0; p < Passes; ++p) std::fill(next[p], next[p] + digits, 0u);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t key = static_cast<std::uint32_t>(counts[i]) >> d.lowest;
        for (int p = 0; p < Passes; ++p) ++next[p][(key >> (p * d.bits)) & mask];
    }

    // The digits whose counts are not all in one place (the lowest always
    // moves, its lowest bit varying); their counters become the positions
    // where the keys of each digit start.
    int moving[Passes];
    int passes = 0;
    const std::uint32_t first = static_cast<std::uint32_t>(counts[0]) >> d.lowest;
    for (int p = 0; p < Passes; ++p) {
        if (next[p][(first >> (p * d.bits)) & mask] == n) continue;
        moving[passes++] = p;
        std::uint32_t start = 0;
        for (std::uint32_t digit = 0; digit < digits; ++digit) {
            const std::uint32_t here = next[p][digit];
            next[p][digit] = start;
            start += here;
        }
    }

    for (int k = 0; k < passes; ++k) {
        const int p = moving[k];
        const int shift = d.lowest + p * d.bits;
        const bool into_sorted = (passes - 1 - k) % 2 == 0;
        if (k == 0) {
            if (into_sorted)
                move_by_digit(counts, n, sorted, next[p], shift, mask);
            else
                move_by_digit(counts, n, scratch, next[p], shift, mask);
        } else if (into_sorted) {
            move_by_digit(scratch, n, sorted, next[p], shift, mask);
        } else {
            move_by_digit(sorted, n, scratch, next[p], shift, mask);
        }
    }
}

// Whether the radix sort of these digits is the faster for n counts (its
// counters are 32-bit).
bool radix_sort_pays(const Digits& d, std::size_t n) {
    return d.passes > 0 && n <= std::numeric_limits<std::uint32_t>::max() &&
           n >= kRadixFrom[d.passes - 1] + (std::size_t{1} << d.bits) / kCountersPerValue[d.passes - 1];
}

// h.values becomes the n counts, ascending, h.multiplicities n entries
// (the radix sort's scratch, which the folding of runs then overwrites).
void sort_counts(const std::int32_t* counts, std::size_t n, CountHistogram& h) {
    h.multiplicities.resize(n);
    if (n >= kRadixFrom[0]) {  // below, no radix sort pays whatever the digits
        const Digits d = digits_of(counts, n);
        if (radix_sort_pays(d, n)) {
            h.values.resize(n);
            std::int32_t* sorted = h.values.data();
            std::int64_t* scratch = h.multiplicities.data();
            switch (d.passes) {
                case 1: radix_sort<1>(counts, n, d, sorted, scratch); break;
                case 2: radix_sort<2>(counts, n, d, sorted, scratch); break;
                default: radix_sort<kPassesAtMost>(counts, n, d, sorted, scratch); break;
            }
            return;
        }
    }
    h.values.assign(counts, counts + n);
    std::sort(h.values.begin(), h.values.end());
}

void distinct_by_sorting(const std::int32_t* counts, std::size_t n, CountHistogram& h) {
    sort_counts(counts, n, h);
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && h.values[j] == h.values[i]) ++j;
        h.values[distinct] = h.values[i];
        h.multiplicities[distinct] = static_cast<std::int64_t>(j - i);
        ++distinct;
        i = j;
    }
    h.values.resize(distinct);
    h.multiplicities.resize(distinct);
}

void distinct_by_tally(const std::int32_t* counts, std::size_t n, std::int32_t largest,
                       CountHistogram& h) {
    std::vector<std::int64_t> tally(static_cast<std::size_t>(largest) + 1, 0);
    for (std::size_t i = 0; i < n; ++i) ++tally[static_cast<std::size_t>(counts[i])];
    h.values.clear();
    h.multiplicities.clear();
    for (std::size_t v = 0; v < tally.size(); ++v)
        if (tally[v] != 0) {
            h.values.push_back(static_cast<std::int32_t>(v));
            h.multiplicities.push_back(tally[v]);
        }
}

}  // namespace

void histogram_of(const std::int32_t* counts, const std::uint8_t* codes, std::size_t n,
                  CountHistogram& h) {
    h.sizes = {};
    h.sums = {};
    std::int32_t largest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ++h.sizes[codes[i]];
        h.sums[codes[i]] += counts[i];
        largest = std::max(largest, counts[i]);
    }
    if (n >= kTallyFrom && largest <= kLargestTallied &&
        static_cast<std::size_t>(largest) <= n)
        distinct_by_tally(counts, n, largest, h);
    else
        distinct_by_sorting(counts, n, h);
}

CountHistogram histogram_of(const std::int32_t* counts, const std::uint8_t* codes, std::size_t n) {
    CountHistogram h;
    histogram_of(counts, codes, n, h);
    return h;
}

void CountHistogramBuilder::add(int group, std::int32_t count) {
    ++frequency_[count];
    ++sizes_[group];
    sums_[group] += count;
}

CountHistogram CountHistogramBuilder::finish() const {
    CountHistogram h;
    h.values.reserve(frequency_.size());
    h.multiplicities.reserve(frequency_.size());
    for (const auto& [value, times] : frequency_) {
        h.values.push_back(value);
        h.multiplicities.push_back(times);
    }
    h.sizes = sizes_;
    h.sums = sums_;
    return h;
}

}  // namespace quorvane::host
