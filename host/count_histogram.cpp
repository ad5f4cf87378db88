#include "count_histogram.h"

#include <algorithm>

namespace quorvane::host {

GroupParameters parameters_of(const CountHistogram& h) noexcept {
    return group_parameters(h.sizes, h.sums);
}

CountHistogram histogram_of(const std::int32_t* counts, const std::uint8_t* codes, std::size_t n) {
    CountHistogram h;
    std::vector<std::int32_t> sorted(counts, counts + n);
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i;
        while (j < n && sorted[j] == sorted[i]) ++j;
        h.values.push_back(sorted[i]);
        h.multiplicities.push_back(static_cast<std::int64_t>(j - i));
        i = j;
    }
    for (std::size_t i = 0; i < n; ++i) {
        ++h.sizes[codes[i]];
        h.sums[codes[i]] += counts[i];
    }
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
