#include "long_table_reader.h"

#include <algorithm>

#include "count_rules.h"
#include "delimited_text.h"

namespace quorvane::cli {

namespace {

using detail::Field;

// A field that cannot be a count or a missing one: no number, no marker
// such as NA, and not starting like a number (`2.5x` is a bad count).
bool cannot_be_data(std::string_view field) noexcept {
    if (field.empty()) return false;
    const char c = field.front();
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') return false;
    std::int32_t unused = 0;
    return host::count_problem(field, unused) == host::CountProblem::not_a_number;
}

bool is_position(const std::string& wanted) noexcept {
    if (wanted.empty() || wanted.size() > 9 || wanted[0] == '0') return false;
    for (const char c : wanted)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string joined(const std::array<std::string, 3>& names, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i) s += ", ";
        s += host::describe_field(names[i]);
    }
    return s;
}

// Where the group and the count are on a line, and how many fields a line
// has: the outcome of reading the first lines.
struct Layout {
    std::size_t group = 0, count = 1;  // 0-based field indexes
    std::size_t width = 2;
    bool two_columns = true;
    bool header = false;
};

// The 0-based field of `wanted` among the header's names, or npos.
std::size_t named_column(const std::string& wanted, const std::vector<Field>& names) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].text == wanted) return i;
    return std::string::npos;
}

Layout find_layout(const std::vector<Field>& first, std::uint64_t first_number,
                   std::ptrdiff_t second_width, const std::string& source,
                   const LongTableOptions& options) {
    Layout layout;
    const std::size_t width = detail::width_of(first);
    if (options.group_column.empty() && options.count_column.empty()) {
        layout.header = first.size() >= 2 && cannot_be_data(first[1].text);
        return layout;
    }
    layout.two_columns = false;
    layout.width = width;
    const std::string* wanted_columns[2] = {&options.group_column, &options.count_column};
    std::size_t found[2] = {std::string::npos, std::string::npos};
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
    // The first line is the header when it names a column, or else when it
    // cannot be data where the counts are.
    layout.header = found[0] != std::string::npos || found[1] != std::string::npos;
    if (!layout.header) {
        const std::size_t at = found[1] != std::string::npos ? found[1] : std::stoul(*wanted_columns[1]) - 1;
        layout.header = cannot_be_data(first[std::min(at, first.size() - 1)].text);
    }
    if (layout.header && second_width == static_cast<std::ptrdiff_t>(width) + 1) {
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
          fixed_order_(!options.group_order.empty()) {
        if (!fixed_order_) return;
        if (options.group_order.size() != 3)
            throw InputError("--groups", 0, 0, "exactly 3 group names",
                             std::to_string(options.group_order.size()));
        for (int g = 0; g < 3; ++g) {
            table_.group_names[g] = options.group_order[g];
            for (int h = 0; h < g; ++h)
                if (table_.group_names[h] == table_.group_names[g])
                    throw InputError("--groups", 0, 0, "3 different group names",
                                     host::describe_field(table_.group_names[g]) + " twice");
        }
        known_groups_ = 3;
    }

    void add(const Field& group_field, const Field& count_field, std::uint64_t number) {
        const std::string_view name = group_field.text;
        if (name.empty())
            throw InputError(source_, number, group_field.column, "a group name", "an empty field");
        if (detail::has_control_character(name))
            throw InputError(source_, number, group_field.column,
                             "a group name without control characters", host::describe_field(name));
        int group = -1;
        for (int g = 0; g < known_groups_; ++g)
            if (table_.group_names[g] == name) group = g;
        if (group < 0) {
            if (fixed_order_)
                throw InputError(source_, number, group_field.column,
                                 "one of the groups " + joined(table_.group_names, 3) +
                                     " given by --groups",
                                 host::describe_field(name));
            if (known_groups_ == 3)
                throw InputError(source_, number, group_field.column,
                                 "exactly 3 groups (" + joined(table_.group_names, 3) + ")",
                                 "a fourth, " + host::describe_field(name));
            group = known_groups_++;
            table_.group_names[group] = std::string(name);
        }
        const std::int32_t count = detail::parse_count(count_field, source_, number);
        if (observations_ >= options_.max_observations)
            throw InputError(source_, number, 0,
                             "at most " + std::to_string(options_.max_observations) +
                                 " observations",
                             "more");
        sink_(group, count);
        ++observations_;
        ++table_.sizes[group];
        table_.sums[group] += count;
    }

    LongTableGroups finish() {
        if (observations_ == 0)
            throw InputError(source_, 0, 0, "rows of group and count", "no data");
        if (known_groups_ != 3)
            throw InputError(source_, 0, 0, "exactly 3 groups",
                             std::to_string(known_groups_) + " (" +
                                 joined(table_.group_names, known_groups_) + ")");
        return std::move(table_);
    }

private:
    const std::string& source_;
    const LongTableOptions& options_;
    const ObservationSink& sink_;
    const bool fixed_order_;
    LongTableGroups table_;
    std::int64_t observations_ = 0;
    int known_groups_ = 0;
};

}  // namespace

LongTableGroups read_long_table(LineSource& lines, const std::string& source,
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
    if (!layout.header)
        take(first_number);
    else if (layout.two_columns)
        check_width(first_number);
    std::uint64_t number = 0;
    while (detail::next_data_line(lines, view, number)) {
        detail::split_fields(detail::strip_carriage_return(view), delimiter, fields, scratch,
                             source, number);
        take(number);
    }
    return builder.finish();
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
