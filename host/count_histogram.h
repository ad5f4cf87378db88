// The counts of one estimate as the maximum-likelihood fit reads them: the
// distinct values with their multiplicities, pooled over the three groups,
// and each group's size and exact sum.
//
// The score, its curvature and the log-likelihood of the model whose group
// means are the sample means depend on the counts only through these: the
// terms of a count do not depend on its group, and a group enters only
// through N_k and its mean Y_k / N_k. So an estimate needs memory for its
// distinct counts, not for its observations, and its cost per evaluation
// grows with the number of distinct values (a few hundred on the largest
// real rows), not with the observations or with the size of the counts.
#ifndef QUORVANE_HOST_COUNT_HISTOGRAM_H
#define QUORVANE_HOST_COUNT_HISTOGRAM_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "group_summary.h"

namespace quorvane::host {

struct CountHistogram {
    std::vector<std::int32_t> values;          // distinct counts, ascending, each >= 0
    std::vector<std::int64_t> multiplicities;  // observations with values[i], each > 0
    std::array<std::int64_t, 3> sizes{};       // N_k, observations in group k
    std::array<std::int64_t, 3> sums{};        // Y_k, the exact sum of group k's counts
};

// The library's inputs for the same data (group_parameters of the sizes and
// sums): the means as the library and every front end round them.
GroupParameters parameters_of(const CountHistogram& h) noexcept;

// n checked counts (each in [0, max_count]) whose groups are codes[i] in
// {0, 1, 2}.
CountHistogram histogram_of(const std::int32_t* counts, const std::uint8_t* codes, std::size_t n);

// The same into `h`, reusing its vectors' storage: what a loop over the
// rows of a matrix calls, with no allocation once the first row has sized
// them (but for the tally's table, on many small counts). One sort of the n
// counts into h's own vectors (a radix sort where it pays, else std::sort),
// then one pass that folds the runs of equal values; or, on many counts
// that are small next to their number, one tally by value.
void histogram_of(const std::int32_t* counts, const std::uint8_t* codes, std::size_t n,
                  CountHistogram& h);

// The same, one observation at a time, for a reader that never holds the
// observations: memory grows with the distinct values only. The counts must
// be checked already; the caller keeps the total within max_observations.
class CountHistogramBuilder {
public:
    void add(int group, std::int32_t count);
    std::int64_t observations() const noexcept { return sizes_[0] + sizes_[1] + sizes_[2]; }
    CountHistogram finish() const;

private:
    std::map<std::int32_t, std::int64_t> frequency_;
    std::array<std::int64_t, 3> sizes_{};
    std::array<std::int64_t, 3> sums_{};
};

}  // namespace quorvane::host

#endif
