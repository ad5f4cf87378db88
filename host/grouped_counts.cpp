#include "grouped_counts.h"

#include "data_error.h"

namespace quorvane::host {

namespace {

// The counts checked and their groups coded by `code` (the labels' own
// or their indices' form), then summarised.
template <class Code>
GroupedCounts grouped(const CountVector& counts, std::size_t labels, const Code& code) {
    GroupedCounts g;
    if (labels != counts.n)
        throw DataError("group has " + std::to_string(labels) + " labels but counts has " +
                        std::to_string(counts.n) +
                        " entries; expected one group label per count");
    g.counts = checked_counts(counts, "counts");
    g.groups = code();
    g.parameters = summarise_groups(g.counts.data(), g.groups.codes.data(), g.counts.size());
    return g;
}

}  // namespace

GroupedCounts group_counts(const CountVector& counts, std::size_t labels,
                           const std::function<std::string_view(std::size_t)>& label_at,
                           const std::vector<std::string>& fixed) {
    return grouped(counts, labels, [&] { return code_groups(labels, label_at, fixed, "group"); });
}

GroupedCounts group_counts(const CountVector& counts, std::size_t labels, const IndexedLabels& indexed,
                           const std::vector<std::string>& fixed) {
    return grouped(counts, labels, [&] { return code_groups(labels, indexed, fixed, "group"); });
}

}  // namespace quorvane::host
