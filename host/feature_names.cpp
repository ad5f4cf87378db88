/*
 * Finds names that occur more than once in a single pass, using a hash map from each name to its
 * first row, and words the result as one sentence.
 */
#include "feature_names.h"

#include <unordered_map>

#include "message_text.h"

namespace quorvane::host {

std::string repeated_names_note(std::size_t n,
                                const std::function<std::string_view(std::size_t)>& name_at) {
    std::unordered_map<std::string_view, std::size_t> first_row;
    first_row.reserve(n);
    std::size_t repeated = 0;
    std::size_t first_a = 0, first_b = 0;
    std::string_view first_name;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view name = name_at(i);
        if (name.empty()) continue;
        const auto [at, inserted] = first_row.emplace(name, i);
        if (inserted) continue;
        // Count each repeated name once, at its second appearance.
        if (at->second != static_cast<std::size_t>(-1)) {
            // The name reported is the one whose second appearance comes earliest: a, b, b, a
            // reports b with rows 2 and 3.
            if (repeated == 0) {
                first_name = name;
                first_a = at->second;
                first_b = i;
            }
            ++repeated;
            // The largest size_t marks the name as counted, so a third or later appearance changes
            // nothing.
            at->second = static_cast<std::size_t>(-1);
        }
    }
    if (repeated == 0) return {};
    return std::to_string(repeated) + (repeated == 1 ? " feature name repeats" : " feature names repeat") +
           ", first " + describe_field(first_name) + " (rows " + std::to_string(first_a + 1) + " and " +
           std::to_string(first_b + 1) + "); every row is estimated and named as given";
}

}  // namespace quorvane::host
