// Coding observations into the three groups, and the order of the groups.
//
// The order matters: it fixes which mean goes with which size in the
// library's call, and so the order of the score's logarithmic terms and its
// last bit. The default is one rule for every front end: the groups in the
// order their labels first appear in the data. It needs no ordering of
// labels (which have no common order across types and locales), and it is
// the order a table is usually written in, which an R factor's levels
// usually follow too. The counts are passed in input order as well, so the
// same rows in the same order give the same bits from the command line, R
// and Python. A front end may let the user fix the order instead (--groups,
// labels=, the levels of an R factor).
#ifndef QUORVANE_HOST_GROUP_CODING_H
#define QUORVANE_HOST_GROUP_CODING_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::host {

// Why a label cannot be coded.
enum class GroupProblem : std::uint8_t {
    none,
    fourth_group,   // free order: a fourth distinct label
    not_in_order,   // fixed order: a label that is not one of the three
};

// The group rule, one label at a time, for every reader of labels (a long
// table's rows, a design's samples, a vector from R or Python): the front
// end supplies only where each label is. Without an order the groups are
// the distinct labels in order of first appearance; with one (three
// different labels, see checked_group_order) every label must be one of
// them and a group may be empty.
class GroupCoder {
public:
    GroupCoder() = default;
    explicit GroupCoder(const std::vector<std::string>& order);  // checked_group_order's result

    // The label's code (0, 1 or 2) in `code`, or the problem; a problem
    // leaves the coder as it was.
    GroupProblem add(std::string_view label, std::uint8_t& code);

    // After the last label: "" when there are exactly three groups (or an
    // order was given), else group_count_message of those found.
    std::string finish_problem() const;

    // "<where>: expected exactly 3 groups ('a', 'b', 'c'), found a fourth,
    // 'd'" or "<where>: expected one of the groups 'a', 'b', 'c', found 'x'":
    // the message for the problem `add` returned for `label`. Labels are
    // quoted by describe_field (message_text.h), as every echoed field is.
    std::string message(std::string_view where, GroupProblem problem, std::string_view label) const;

    const std::vector<std::string>& labels() const { return labels_; }
    const std::array<std::int64_t, 3>& sizes() const { return sizes_; }

private:
    std::vector<std::string> labels_;
    std::array<std::int64_t, 3> sizes_{};
    bool fixed_ = false;
};

// A group order as the user gave it (--order, labels=, levels): empty (no
// order), or exactly three different, non-empty labels. Throws UsageError:
// "<what>: expected 3 group labels, found 2", "<what>: expected 3 different
// group labels, found 'a' twice", "<what>: expected a group label, found an
// empty one".
std::vector<std::string> checked_group_order(const std::vector<std::string>& order,
                                             std::string_view what);

// "expected exactly 3 groups, found 2 ('A', 'B')" for the distinct labels
// found so far (at most the first few are named).
std::string group_count_message(const std::vector<std::string>& distinct);

struct GroupCoding {
    std::array<std::string, 3> labels;  // the groups, in order
    std::vector<std::uint8_t> codes;    // 0, 1 or 2 for each observation
    std::array<std::int64_t, 3> sizes{};
};

// Codes n observations whose labels are label_at(0 .. n-1). With `fixed`
// empty the groups are the distinct labels, which must be exactly three, in
// order of first appearance; otherwise `fixed` (three different labels) gives the
// groups and their order, every label must be one of them, and a group may
// be empty. `what` names the labels in messages ("group"). Throws
// DataError; and UsageError for an order that is not three different
// labels, named by `what` too, so a front end checks its order option first
// with checked_group_order and the option's own name.
GroupCoding code_groups(std::size_t n, const std::function<std::string_view(std::size_t)>& label_at,
                        const std::vector<std::string>& fixed, std::string_view what);

// Labels held as an index per observation into a table of entries (an R
// factor's codes and levels): observation i's label is
// entry(index[i] - first), every index in [first, first + entries).
struct IndexedLabels {
    const std::int32_t* index = nullptr;
    std::int32_t first = 0;
    std::size_t entries = 0;
    std::function<std::string_view(std::size_t)> entry;
};

// code_groups on such labels: each entry is coded by the same rule, once,
// at its first observation, and every later observation of it by its index
// alone, so the coding, the order of the groups and every message are
// those of code_groups on the labels themselves, for a table look-up an
// observation in place of a comparison of text.
GroupCoding code_groups(std::size_t n, const IndexedLabels& labels, const std::vector<std::string>& fixed,
                        std::string_view what);

}  // namespace quorvane::host

#endif
