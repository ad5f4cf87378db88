#include "count_histogram.h"

#include <algorithm>

namespace quorvane::host {

GroupParameters parameters_of(const CountHistogram& h) noexcept {
    return group_parameters(h.sizes, h.sums);
}

void histogram_of(const std::int32_t* counts, const std::uint8_t* codes, std::size_t n,
                  CountHistogram& h) {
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
    h.sizes = {};
    h.sums = {};
    for (std::size_t i = 0; i < n; ++i) {
        ++h.sizes[codes[i]];
        h.sums[codes[i]] += counts[i];
    }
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
