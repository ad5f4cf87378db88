#include "sample_groups.h"

#include <unordered_map>

#include "delimited_text.h"
#include "group_coding.h"
#include "message_text.h"

namespace quorvane::cli {

namespace {

// An InputError from one of the host's messages, "expected X, found Y" (or
// "expected X"), at a place in the design or the labels.
InputError input_error_of(const std::string& source, std::uint64_t line, std::uint64_t column,
                          std::string_view message, const std::string& more_found = {}) {
    constexpr std::string_view expected = "expected ", found = ", found ";
    if (message.substr(0, expected.size()) == expected) message.remove_prefix(expected.size());
    const std::size_t cut = message.find(found);
    if (cut == std::string_view::npos) return InputError(source, line, column, std::string(message));
    return InputError(source, line, column, std::string(message.substr(0, cut)),
                      std::string(message.substr(cut + found.size())) + more_found);
}

// Codes the sample columns by the host's group rule (group_coding.h): the
// groups in order of first appearance across the columns, the default
// order of every front end. label_of(i) is the label of sample column i, or
// nullptr for a column left out; where(i) says where it came from, for the
// message when there are too many groups.
template <class LabelOf, class Where>
SampleGroups number_groups(const MatrixHeader& header, LabelOf label_of, Where where,
                           const std::string& source) {
    SampleGroups groups;
    host::GroupCoder coder;
    groups.group_of_column.reserve(header.samples.size());
    for (std::size_t i = 0; i < header.samples.size(); ++i) {
        const std::string* label = label_of(i);
        if (label == nullptr) {
            groups.group_of_column.push_back(column_left_out);
            groups.left_out.push_back(header.samples[i]);
            continue;
        }
        std::uint8_t g = 0;
        const host::GroupProblem problem = coder.add(*label, g);
        if (problem != host::GroupProblem::none) {
            const auto [line, column] = where(i);
            // The host's message after "<where>: ", and the sample it is for.
            const std::string message = coder.message("", problem, *label).substr(2);
            throw input_error_of(source, line, column, message,
                                 ", for sample " + host::describe_field(header.samples[i]));
        }
        groups.group_of_column.push_back(g);
        groups.group_of_count.push_back(g);
    }
    const std::string problem = coder.finish_problem();
    if (!problem.empty()) throw input_error_of(source, 0, 0, problem);
    for (std::size_t k = 0; k < 3; ++k) {
        groups.names[k] = coder.labels()[k];
        groups.sizes[k] = static_cast<std::int32_t>(coder.sizes()[k]);
    }
    return groups;
}

}  // namespace

SampleGroups groups_from_labels(const MatrixHeader& header,
                                const std::vector<std::string>& labels) {
    const std::string source = "--groups";
    if (labels.size() != header.samples.size())
        throw InputError(source, 0, 0,
                         "one group label for each of the " +
                             std::to_string(header.samples.size()) + " sample columns",
                         std::to_string(labels.size()) + " labels");
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (labels[i].empty() || detail::has_control_character(labels[i]))
            throw InputError(source, 0, 0,
                             "a group label for sample " + host::describe_field(header.samples[i]),
                             host::describe_field(labels[i]));
    return number_groups(
        header, [&](std::size_t i) { return &labels[i]; },
        [](std::size_t i) { return std::pair<std::uint64_t, std::uint64_t>(0, 0 * i); }, source);
}

SampleGroups read_design(LineSource& lines, const std::string& source,
                         const MatrixHeader& header, char delimiter) {
    std::unordered_map<std::string_view, std::size_t> column_of;
    for (std::size_t i = 0; i < header.samples.size(); ++i) column_of[header.samples[i]] = i;

    struct Entry {
        std::string group;
        std::uint64_t line = 0, column = 0;
    };
    std::vector<Entry> entry_of_column(header.samples.size());
    auto not_a_sample = [&source](std::uint64_t line, std::uint64_t column, std::string_view name) {
        return InputError(source, line, column, "a sample name from the matrix header",
                          host::describe_field(name));
    };

    // A first line whose sample is no column of the matrix: a header, unless
    // its group is the group of another line, which makes it a line of the
    // design with a sample misspelt (dropping that sample with a note would
    // hide the typo). Decided once every line is read.
    struct {
        std::string sample, group;
        std::uint64_t line = 0, column = 0;
    } first_unknown;

    std::vector<detail::Field> fields;
    std::string scratch;
    auto take = [&](std::uint64_t number, bool first) {
        detail::drop_trailing_empty_field(fields, 2);
        if (fields.size() != 2)
            detail::throw_field_count(source, number, 2,
                                      std::string("sample") + delimiter + "group", fields.size());
        const auto it = column_of.find(fields[0].text);
        if (first && it == column_of.end()) {
            first_unknown.sample = std::string(fields[0].text);
            first_unknown.group = std::string(fields[1].text);
            first_unknown.line = number;
            first_unknown.column = fields[0].column;
            return;
        }
        if (it == column_of.end()) throw not_a_sample(number, fields[0].column, fields[0].text);
        Entry& e = entry_of_column[it->second];
        if (e.line != 0)
            throw InputError(source, number, fields[0].column,
                             "each sample once (first on line " + std::to_string(e.line) + ")",
                             host::describe_field(fields[0].text) + " again");
        if (fields[1].text.empty() || detail::has_control_character(fields[1].text))
            throw InputError(source, number, fields[1].column, "a group name",
                             host::describe_field(fields[1].text));
        e.group = std::string(fields[1].text);
        e.line = number;
        e.column = fields[1].column;
    };

    std::string_view view;
    std::uint64_t number = 0;
    if (detail::next_data_line(lines, view, number)) {
        const std::string first(detail::strip_carriage_return(view));
        const std::uint64_t first_number = number;
        std::uint64_t second_number = 0;
        const bool have_second = detail::peek_data_line(lines, view, second_number);
        view = detail::strip_carriage_return(view);
        delimiter = detail::choose_delimiter(
            delimiter, first, first_number, have_second ? &view : nullptr, source,
            [](const std::vector<detail::Field>& f) { return detail::width_of(f) == 2; });
        detail::split_fields(first, delimiter, fields, scratch, source, first_number);
        take(first_number, true);
        while (detail::next_data_line(lines, view, number)) {
            detail::split_fields(detail::strip_carriage_return(view), delimiter, fields, scratch,
                                 source, number);
            take(number, false);
        }
    }
    if (first_unknown.line != 0)
        for (const Entry& e : entry_of_column)
            if (e.line != 0 && e.group == first_unknown.group)
                throw not_a_sample(first_unknown.line, first_unknown.column, first_unknown.sample);

    return number_groups(
        header,
        [&](std::size_t i) -> const std::string* {
            return entry_of_column[i].line == 0 ? nullptr : &entry_of_column[i].group;
        },
        [&](std::size_t i) {
            return std::pair<std::uint64_t, std::uint64_t>(entry_of_column[i].line,
                                                           entry_of_column[i].column);
        },
        source);
}

SampleGroups parse_design(std::string_view text, const std::string& source,
                          const MatrixHeader& header) {
    LineSource lines = lines_of_text(text, source);
    return read_design(lines, source, header);
}

std::string left_out_note(const SampleGroups& groups) {
    const std::size_t n = groups.left_out.size();
    if (n == 0) return {};
    std::string note = std::to_string(n) + (n == 1 ? " sample" : " samples") +
                       " the design does not name " + (n == 1 ? "is" : "are") + " left out: ";
    constexpr std::size_t kNamed = 5;
    for (std::size_t i = 0; i < n && i < kNamed; ++i)
        note += (i ? ", " : "") + host::describe_field(groups.left_out[i]);
    if (n > kNamed) note += ", ...";
    return note;
}

}  // namespace quorvane::cli
