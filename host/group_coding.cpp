#include "group_coding.h"

#include "data_error.h"
#include "message_text.h"
#include "usage_error.h"

namespace quorvane::host {

std::string group_count_message(const std::vector<std::string>& distinct) {
    std::string m = "expected exactly 3 groups, found " + std::to_string(distinct.size());
    if (distinct.empty()) return m;
    m += " (";
    const std::size_t shown = distinct.size() < 5 ? distinct.size() : 5;
    for (std::size_t i = 0; i < shown; ++i) m += (i ? ", " : "") + describe_field(distinct[i]);
    if (distinct.size() > shown) m += ", ...";
    return m + ")";
}

std::vector<std::string> checked_group_order(const std::vector<std::string>& order,
                                             std::string_view what) {
    if (order.empty()) return order;
    if (order.size() != 3)
        throw UsageError(std::string(what) + ": expected 3 group labels, found " +
                         std::to_string(order.size()));
    for (std::size_t k = 0; k < 3; ++k) {
        if (order[k].empty())
            throw UsageError(std::string(what) + ": expected a group label, found an empty one");
        for (std::size_t j = 0; j < k; ++j)
            if (order[k] == order[j])
                throw UsageError(std::string(what) + ": expected 3 different group labels, found " +
                                 describe_field(order[k]) + " twice");
    }
    return order;
}

GroupCoder::GroupCoder(const std::vector<std::string>& order) : labels_(order), fixed_(!order.empty()) {}

namespace {

// Labels are short ("A", "control", a sample sheet's condition): compared
// in line, with no call, the length first.
inline bool same_label(std::string_view label, const std::string& known) noexcept {
    if (label.size() != known.size()) return false;
    for (std::size_t i = 0; i < label.size(); ++i)
        if (label[i] != known[i]) return false;
    return true;
}

}  // namespace

GroupProblem GroupCoder::add(std::string_view label, std::uint8_t& code) {
    for (std::size_t k = 0; k < labels_.size(); ++k)
        if (same_label(label, labels_[k])) {
            code = static_cast<std::uint8_t>(k);
            ++sizes_[k];
            return GroupProblem::none;
        }
    if (fixed_) return GroupProblem::not_in_order;
    if (labels_.size() == 3) return GroupProblem::fourth_group;
    code = static_cast<std::uint8_t>(labels_.size());
    labels_.emplace_back(label);
    ++sizes_[code];
    return GroupProblem::none;
}

std::string GroupCoder::finish_problem() const {
    return fixed_ || labels_.size() == 3 ? std::string() : group_count_message(labels_);
}

std::string GroupCoder::message(std::string_view where, GroupProblem problem,
                                std::string_view label) const {
    const std::string three = describe_field(labels_[0]) + ", " + describe_field(labels_[1]) + ", " + describe_field(labels_[2]);
    if (problem == GroupProblem::not_in_order)
        return std::string(where) + ": expected one of the groups " + three + ", found " + describe_field(label);
    return std::string(where) + ": expected exactly 3 groups (" + three + "), found a fourth, " +
           describe_field(label);
}

GroupCoding code_groups(std::size_t n, const std::function<std::string_view(std::size_t)>& label_at,
                        const std::vector<std::string>& fixed, std::string_view what) {
    GroupCoder coder(checked_group_order(fixed, what));
    GroupCoding c;
    c.codes.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view label = label_at(i);
        const GroupProblem problem = coder.add(label, c.codes[i]);
        if (problem != GroupProblem::none)
            throw DataError(coder.message(std::string(what) + ", observation " + std::to_string(i + 1),
                                          problem, label));
    }
    const std::string unfinished = coder.finish_problem();
    if (!unfinished.empty()) throw DataError(std::string(what) + ": " + unfinished);
    for (int k = 0; k < 3; ++k) c.labels[k] = coder.labels()[k];
    c.sizes = coder.sizes();
    return c;
}

}  // namespace quorvane::host
