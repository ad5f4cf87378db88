#include "group_coding.h"

#include <stdexcept>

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

namespace {

// Observation i's label to the coder; a problem is thrown as the error
// that names the observation.
std::uint8_t code_of(GroupCoder& coder, std::string_view label, std::size_t i, std::string_view what) {
    std::uint8_t code = 0;
    const GroupProblem problem = coder.add(label, code);
    if (problem != GroupProblem::none)
        throw DataError(coder.message(std::string(what) + ", observation " + std::to_string(i + 1),
                                      problem, label));
    return code;
}

// The groups found, once every label is coded.
void finish(const GroupCoder& coder, std::string_view what, GroupCoding& c) {
    const std::string unfinished = coder.finish_problem();
    if (!unfinished.empty()) throw DataError(std::string(what) + ": " + unfinished);
    for (int k = 0; k < 3; ++k) c.labels[k] = coder.labels()[k];
    c.sizes = coder.sizes();
}

}  // namespace

GroupCoding code_groups(std::size_t n, const std::function<std::string_view(std::size_t)>& label_at,
                        const std::vector<std::string>& fixed, std::string_view what) {
    GroupCoder coder(checked_group_order(fixed, what));
    GroupCoding c;
    c.codes.resize(n);
    for (std::size_t i = 0; i < n; ++i) c.codes[i] = code_of(coder, label_at(i), i, what);
    finish(coder, what, c);
    return c;
}

GroupCoding code_groups(std::size_t n, const IndexedLabels& labels, const std::vector<std::string>& fixed,
                        std::string_view what) {
    GroupCoder coder(checked_group_order(fixed, what));
    GroupCoding c;
    c.codes.resize(n);
    constexpr std::uint8_t kNotYet = 0xff;
    std::vector<std::uint8_t> entry_code(labels.entries, kNotYet);
    std::array<std::int64_t, 3> later{};  // observations coded by their entry's code
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = static_cast<std::size_t>(static_cast<std::int64_t>(labels.index[i]) - labels.first);
        if (k >= labels.entries)
            throw std::out_of_range("code_groups: observation " + std::to_string(i + 1) +
                                    "'s index lies outside the table of labels");
        std::uint8_t& code = entry_code[k];
        if (code == kNotYet) {
            code = code_of(coder, labels.entry(k), i, what);
        } else {
            ++later[code];
        }
        c.codes[i] = code;
    }
    finish(coder, what, c);
    for (int k = 0; k < 3; ++k) c.sizes[k] += later[k];
    return c;
}

}  // namespace quorvane::host
