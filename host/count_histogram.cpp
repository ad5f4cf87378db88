#include "count_histogram.h"

#include <algorithm>

namespace quorvane::host {

GroupParameters parameters_of(const CountHistogram& h) noexcept {
    return group_parameters(h.sizes, h.sums);
}

namespace {

// Counts whose largest value is small next to their number (the common
// case for long tables: millions of observations of a few hundred values)
// are tallied in one pass over a table indexed by value, O(n + max); others
// are sorted, O(n log n). Both give the same histogram. The tally is used
// while its table is no larger than the counts themselves and 1 MiB-ish.
constexpr std::size_t kTallyFrom = 256;
constexpr std::int32_t kLargestTallied = 1 << 17;

void distinct_by_sorting(const std::int32_t* counts, std::size_t n, CountHistogram& h) {
    h.values.assign(counts, counts + n);
    std::sort(h.values.begin(), h.values.end());
    h.multiplicities.resize(n);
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
