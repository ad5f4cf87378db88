// The data of one estimate, checked and summarised: the counts as the
// library reads them, their three groups and the groups' sizes and means.
// What R's theta_ml(counts, group) and Python's theta_ml(counts, groups)
// build from their own objects before calling fit_shape.
#ifndef QUORVANE_HOST_GROUPED_COUNTS_H
#define QUORVANE_HOST_GROUPED_COUNTS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "count_rules.h"
#include "group_coding.h"
#include "group_summary.h"

namespace quorvane::host {

struct GroupedCounts {
    std::vector<std::int32_t> counts;
    GroupCoding groups;
    GroupParameters parameters;
};

// `labels` observations labelled label_at(0 .. labels-1), one per count;
// `fixed` as for code_groups. Throws DataError for a count that is not one,
// for lengths that differ, and for other than three groups.
GroupedCounts group_counts(const CountVector& counts, std::size_t labels,
                           const std::function<std::string_view(std::size_t)>& label_at,
                           const std::vector<std::string>& fixed = {});

// The same from labels held as indices into a table (group_coding.h).
GroupedCounts group_counts(const CountVector& counts, std::size_t labels, const IndexedLabels& indexed,
                           const std::vector<std::string>& fixed = {});

}  // namespace quorvane::host

#endif
