#include "long_table_reader.h"

#include <algorithm>

#include "count_rules.h"
#include "delimited_text.h"
#include "group_coding.h"
#include "usage_error.h"

namespace quorvane::cli {

namespace {

using detail::Field;

bool is_position(const std::string& wanted) noexcept {
    if (wanted.empty() || wanted.size() > 9 || wanted[0] == '0') return false;
    for (const char c : wanted)
        if (c < '0' || c > '9') return false;
    return true;
}

// The InputError at a place whose text is a message of the host core's,
// "expected ..., found ...", made with an empty `where` (GroupCoder's, so
// that the group rule is worded once).
InputError located(const std::string& source, std::uint64_t line, std::uint64_t column,
                   std::string_view host_message) {
    for (const std::string_view lead : {std::string_view(": expected "), std::string_view("expected ")})
        if (host_message.substr(0, lead.size()) == lead) {
            host_message.remove_prefix(lead.size());
            break;
        }
    return InputError(source, line, column, std::string(host_message));
}

// What the first data line is.
enum class FirstLine {
    row,
    header,
    // A header unless its group is one of the table's, which only the rows
    // after it tell: then it is a row whose count is bad.
    header_unless_its_group_is_known,
};

// Where the group and the count are on a line, and how many fields a line
// has: the outcome of reading the first lines.
struct Layout {
    std::size_t group = 0, count = 1;  // 0-based field indexes
    std::size_t width = 2;
    bool two_columns = true;
    FirstLine first = FirstLine::row;
};

// The 0-based field of `wanted` among the header's names, or npos.
std::size_t named_column(const std::string& wanted, const std::vector<Field>& names) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].text == wanted) return i;
    return std::string::npos;
}

// The first line by the option, or by its count field as the text shows it.
FirstLine first_line_by(HeaderLine option, const Field* count_field) {
    if (option == HeaderLine::present) return FirstLine::header;
    if (option == HeaderLine::absent || count_field == nullptr) return FirstLine::row;
    return detail::could_be_column_name(count_field->text) ? FirstLine::header_unless_its_group_is_known
                                                           : FirstLine::row;
}

Layout find_layout(const std::vector<Field>& first, std::uint64_t first_number,
                   std::ptrdiff_t second_width, const std::string& source,
                   const LongTableOptions& options) {
    Layout layout;
    const std::size_t width = detail::width_of(first);
    if (options.group_column.empty() && options.count_column.empty()) {
        layout.first = first_line_by(options.header, first.size() >= 2 ? &first[1] : nullptr);
        return layout;
    }
    layout.two_columns = false;
    layout.width = width;
    const std::string* wanted_columns[2] = {&options.group_column, &options.count_column};
    if (options.header == HeaderLine::absent)
        for (const std::string* wanted : wanted_columns)
            if (!is_position(*wanted))
                throw host::UsageError(
                    "--group and --count: a table without a header line has no column "
                    "names; expected positions from 1, found " + host::describe_field(*wanted));
    std::size_t found[2] = {std::string::npos, std::string::npos};
    if (options.header != HeaderLine::absent)
        for (int k = 0; k < 2; ++k) found[k] = named_column(*wanted_columns[k], first);
    for (int k = 0; k < 2; ++k) {
        if (found[k] != std::string::npos || is_position(*wanted_columns[k])) continue;
        std::string names;
        for (std::size_t i = 0; i < first.size() && i < 8; ++i)
            names += (i ? ", " : "") + host::describe_field(first[i].text);
        if (first.size() > 8) names += ", ...";
        throw InputError(source, first_number, 0,
                         std::string("a column named ") + host::describe_field(*wanted_columns[k]) + " (" +
                             (k == 0 ? "--group" : "--count") + ") in the header",
                         names.empty() ? "none" : names);
    }
    // The line naming a column is the header; with positions only, the
    // count field there tells, and a line one field short of the next (R's
    // write.table: no name for the row names) cannot be a row.
    if (found[0] != std::string::npos || found[1] != std::string::npos) {
        layout.first = FirstLine::header;
    } else {
        const std::size_t at = std::stoul(*wanted_columns[1]) - 1;
        layout.first = first_line_by(options.header, at < first.size() ? &first[at] : nullptr);
        if (layout.first == FirstLine::header_unless_its_group_is_known &&
            second_width == static_cast<std::ptrdiff_t>(width) + 1)
            layout.first = FirstLine::header;
    }
    if (layout.first == FirstLine::header && second_width == static_cast<std::ptrdiff_t>(width) + 1) {
        // A header without a name for the first column, the row names:
        // names and positions count the rows' fields.
        layout.width = width + 1;
        for (auto& f : found)
            if (f != std::string::npos) ++f;
    }
    for (int k = 0; k < 2; ++k) {
        if (found[k] != std::string::npos) continue;
        found[k] = std::stoul(*wanted_columns[k]) - 1;
        if (found[k] >= layout.width)
            throw InputError(source, first_number, 0,
                             std::string("a column ") + *wanted_columns[k] + " (" +
                                 (k == 0 ? "--group" : "--count") + ")",
                             "a line of " + std::to_string(layout.width) + " fields");
    }
    layout.group = found[0];
    layout.count = found[1];
    if (layout.group == layout.count)
        throw InputError(source, first_number, 0, "two different columns for --group and --count",
                         "column " + std::to_string(layout.group + 1) + " for both");
    return layout;
}

class TableBuilder {
public:
    TableBuilder(const std::string& source, const LongTableOptions& options,
                 const ObservationSink& sink)
        : source_(source), options_(options), sink_(sink),
          fixed_order_(!options.group_order.empty()),
          coder_(host::checked_group_order(options.group_order, "the group order")) {}

    // The first line, which reads as a header: it stays one unless its
    // group is one of the table's (with a group order, one of the order's),
    // and then it is the row with a bad count it would be in any other line.
    void set_header_candidate(const Field& group_field, const Field& count_field,
                              std::uint64_t number) {
        candidate_ = Candidate{std::string(group_field.text), std::string(count_field.text),
                               count_field.column, number};
        if (!fixed_order_) return;
        for (const std::string& label : coder_.labels())
            if (label == candidate_.group) candidate_is_a_row();
        candidate_.line = 0;
    }

    void add(const Field& group_field, const Field& count_field, std::uint64_t number) {
        const std::string_view name = group_field.text;
        if (name.empty())
            throw InputError(source_, number, group_field.column, "a group name", "an empty field");
        if (detail::has_control_character(name))
            throw InputError(source_, number, group_field.column,
                             "a group name without control characters", host::describe_field(name));
        const std::size_t known = coder_.labels().size();
        std::uint8_t group = 0;
        const host::GroupProblem problem = coder_.add(name, group);
        if (problem != host::GroupProblem::none)
            throw located(source_, number, group_field.column, coder_.message("", problem, name));
        if (candidate_.line != 0 && coder_.labels().size() != known && name == candidate_.group)
            candidate_is_a_row();
        const std::int32_t count = detail::parse_count(count_field, source_, number);
        if (observations_ >= options_.max_observations)
            throw InputError(source_, number, 0,
                             "at most " + std::to_string(options_.max_observations) +
                                 " observations",
                             "more");
        sink_(group, count);
        ++observations_;
        table_.sums[group] += count;
    }

    LongTableGroups finish() {
        if (observations_ == 0)
            throw InputError(source_, 0, 0, "rows of group and count", "no data");
        const std::string unfinished = coder_.finish_problem();
        if (!unfinished.empty()) throw located(source_, 0, 0, unfinished);
        for (int g = 0; g < 3; ++g) table_.group_names[g] = coder_.labels()[g];
        table_.sizes = coder_.sizes();
        return std::move(table_);
    }

private:
    struct Candidate {
        std::string group, count;
        std::uint64_t count_column = 0;
        std::uint64_t line = 0;  // 0: none
    };

    [[noreturn]] void candidate_is_a_row() const {
        detail::parse_count({candidate_.count, candidate_.count_column}, source_, candidate_.line);
        // Not reached: a field that could name a column is no count.
        throw InputError(source_, candidate_.line, candidate_.count_column, host::count_expected,
                         host::describe_field(candidate_.count));
    }

    const std::string& source_;
    const LongTableOptions& options_;
    const ObservationSink& sink_;
    const bool fixed_order_;
    host::GroupCoder coder_;
    Candidate candidate_;
    LongTableGroups table_;
    std::int64_t observations_ = 0;
};

LongTableGroups read_lines(LineSource& lines, const std::string& source,
                           const LongTableOptions& options, const ObservationSink& sink) {
    TableBuilder builder(source, options, sink);
    std::string_view view;
    std::uint64_t first_number = 0;
    if (!detail::next_data_line(lines, view, first_number)) return builder.finish();
    const std::string first(detail::strip_carriage_return(view));
    std::uint64_t second_number = 0;
    const bool have_second = detail::peek_data_line(lines, view, second_number);
    view = detail::strip_carriage_return(view);
    const bool two_columns = options.group_column.empty() && options.count_column.empty();
    const char delimiter = detail::choose_delimiter(
        options.delimiter, first, first_number, have_second ? &view : nullptr, source,
        [&](const std::vector<Field>& fields) {
            if (two_columns) return detail::width_of(fields) == 2;
            for (const std::string* wanted : {&options.group_column, &options.count_column})
                if (!is_position(*wanted) && named_column(*wanted, fields) == std::string::npos)
                    return false;
            return true;
        });

    std::vector<Field> fields;
    std::string scratch;
    std::ptrdiff_t second_width = -1;
    if (have_second) {
        detail::split_fields(view, delimiter, fields, scratch, source, second_number);
        second_width = static_cast<std::ptrdiff_t>(detail::width_of(fields));
    }
    detail::split_fields(first, delimiter, fields, scratch, source, first_number);
    const Layout layout = find_layout(fields, first_number, second_width, source, options);

    auto check_width = [&](std::uint64_t number) {
        detail::drop_trailing_empty_field(fields, layout.width);
        if (fields.size() != layout.width) {
            if (layout.two_columns)
                throw InputError(source, number, 0,
                                 std::string("2 fields (group") + delimiter + "count)",
                                 std::to_string(fields.size()) +
                                     (fields.size() > 2 ? " (pick two with --group and --count)" : ""));
            detail::throw_field_count(source, number, layout.width,
                                      "as on line " + std::to_string(first_number),
                                      fields.size());
        }
    };
    auto take = [&](std::uint64_t number) {
        check_width(number);
        builder.add(fields[layout.group], fields[layout.count], number);
    };
    switch (layout.first) {
    case FirstLine::row:
        take(first_number);
        break;
    case FirstLine::header:
        if (layout.two_columns) check_width(first_number);
        break;
    case FirstLine::header_unless_its_group_is_known:
        if (layout.two_columns) check_width(first_number);
        // A line of another width than the rows' cannot be one of them.
        detail::drop_trailing_empty_field(fields, layout.width);
        if (fields.size() == layout.width)
            builder.set_header_candidate(fields[layout.group], fields[layout.count], first_number);
        break;
    }
    std::uint64_t number = 0;
    while (detail::next_data_line(lines, view, number)) {
        detail::split_fields(detail::strip_carriage_return(view), delimiter, fields, scratch,
                             source, number);
        take(number);
    }
    return builder.finish();
}

}  // namespace

LongTableGroups read_long_table(LineSource& lines, const std::string& source,
                                const LongTableOptions& options, const ObservationSink& sink) {
    try {
        return read_lines(lines, source, options, sink);
    } catch (const InputError&) {
        // Bad data in a damaged stream may be the damage: it is told first.
        lines.check_rest();
        throw;
    }
}

LongTable read_long_table(LineSource& lines, const std::string& source,
                          const LongTableOptions& options) {
    LongTable table;
    std::vector<std::int32_t>& counts = table.counts;
    static_cast<LongTableGroups&>(table) = read_long_table(
        lines, source, options, [&counts](int, std::int32_t count) { counts.push_back(count); });
    return table;
}

LongTableHistogram read_long_table_histogram(LineSource& lines, const std::string& source,
                                             const LongTableOptions& options) {
    host::CountHistogramBuilder builder;
    LongTableHistogram table;
    static_cast<LongTableGroups&>(table) = read_long_table(
        lines, source, options,
        [&builder](int group, std::int32_t count) { builder.add(group, count); });
    table.histogram = builder.finish();
    return table;
}

LongTable parse_long_table(std::string_view text, const std::string& source,
                           const LongTableOptions& options) {
    LineSource lines = lines_of_text(text, source);
    return read_long_table(lines, source, options);
}

}  // namespace quorvane::cli
