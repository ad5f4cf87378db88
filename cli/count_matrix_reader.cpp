#include "count_matrix_reader.h"

#include <unordered_set>
#include <utility>

#include "delimited_text.h"

namespace quorvane::cli {

namespace {

const char* const kHeaderExpected = "a header line: an ID column name, then the sample names";

// The shape of the first row, as the header is compared with it.
struct RowShape {
    std::size_t fields = 0;  // 0: no row, or one that does not split
    bool trailing_empty = false;
    // Its width for a header of `names` fields: a trailing empty field
    // counts only where it is one too many (it then belongs to neither
    // reading).
    std::size_t width(std::size_t names) const noexcept {
        if (trailing_empty && (fields == names + 1 || fields == names + 2)) return fields - 1;
        return fields;
    }
};

// Parses a header line (without its line end; a trailing '\r' is dropped);
// `first_row`, the next data line if there is one, as read_matrix_header says.
MatrixHeader parse_matrix_header(std::string_view line, const std::string& source,
                                 std::uint64_t line_number, const std::string_view* first_row,
                                 char delimiter) {
    line = detail::strip_carriage_return(line);
    const std::string_view row_line =
        first_row ? detail::strip_carriage_return(*first_row) : std::string_view();
    if (first_row) first_row = &row_line;
    MatrixHeader header;
    header.line = line_number;
    header.delimiter = detail::choose_delimiter(
        delimiter, line, line_number, first_row, source,
        [](const std::vector<detail::Field>& fields) { return detail::width_of(fields) >= 2; });
    std::vector<detail::Field> fields;
    std::string scratch;
    RowShape row;
    if (first_row) {
        try {
            detail::split_fields(*first_row, header.delimiter, fields, scratch, source, 0);
            row.fields = fields.size();
            row.trailing_empty = fields.back().text.empty() && !fields.back().quoted;
        } catch (const InputError&) {
            // The row's own reading reports it, in its place.
        }
    }
    detail::split_fields(line, header.delimiter, fields, scratch, source, line_number);
    fields.resize(detail::width_of(fields));
    const bool one_short = row.fields != 0 && row.width(fields.size()) == fields.size() + 1;
    header.unnamed_id_column = one_short;
    if (!one_short && fields.size() < 2)
        throw InputError(source, line_number, 0, kHeaderExpected, "no sample names");
    // Group sizes and their total reach the library as 32-bit integers.
    const std::size_t samples = one_short ? fields.size() : fields.size() - 1;
    if (samples > 2147483647u)
        throw InputError(source, line_number, 0, "at most 2147483647 samples",
                         std::to_string(samples));
    if (!one_short) header.id_column = std::string(fields[0].text);
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = one_short ? 0 : 1; i < fields.size(); ++i) {
        const detail::Field& f = fields[i];
        if (f.text.empty())
            throw InputError(source, line_number, f.column, "a sample name", "an empty field");
        if (detail::has_control_character(f.text))
            throw InputError(source, line_number, f.column,
                             "a sample name without control characters", host::describe_field(f.text));
        if (!seen.insert(f.text).second)
            throw InputError(source, line_number, f.column, "a unique sample name",
                             host::describe_field(f.text) + " a second time");
        header.samples.emplace_back(f.text);
    }
    return header;
}

}  // namespace

void check_unnamed_id_column(const MatrixHeader& header, const std::string& source,
                             bool first_sample_read) {
    if (!header.unnamed_id_column || first_sample_read || header.samples.empty()) return;
    throw InputError(source, header.line, 0,
                     "a name for every column, or R's write.table header (one name short) "
                     "whose first name is a sample of the design",
                     "one name fewer than the rows, and the design does not name " +
                         host::describe_field(header.samples[0]));
}

MatrixHeader read_matrix_header(LineSource& lines, const std::string& source, char delimiter) {
    std::string_view view;
    std::uint64_t number = 0;
    if (!detail::next_data_line(lines, view, number))
        throw InputError(source, 0, 0, kHeaderExpected, "no data");
    const std::string line(view);
    std::uint64_t row_number = 0;
    const bool have_row = detail::peek_data_line(lines, view, row_number);
    try {
        return parse_matrix_header(line, source, number, have_row ? &view : nullptr, delimiter);
    } catch (const InputError&) {
        // Bad data in a damaged stream may be the damage: it is told first.
        lines.check_rest();
        throw;
    }
}

void parse_matrix_row(std::string_view line, std::uint64_t line_number,
                      const MatrixHeader& header, const std::string& source,
                      MatrixRow& row, const std::vector<std::uint8_t>* group_of_column) {
    line = detail::strip_carriage_return(line);
    row.line = line_number;
    row.counts.clear();
    const char delimiter = header.delimiter;
    const std::size_t samples = header.samples.size();
    auto is_read = [&](std::size_t column) {
        return group_of_column == nullptr || (*group_of_column)[column] != column_left_out;
    };
    auto wrong_width = [&](std::size_t found) {
        return InputError(source, line_number, 0,
                          std::to_string(samples + 1) + " fields (an ID and " +
                              std::to_string(samples) + " counts)",
                          std::to_string(found), row.id);
    };
    auto check_id = [&](std::string_view id, std::uint64_t column) {
        if (id.empty())
            throw InputError(source, line_number, column, "a feature ID", "an empty field");
        if (detail::has_control_character(id))
            throw InputError(source, line_number, column, "a feature ID without control characters",
                             host::describe_field(id));
    };

    if (delimiter == ' ' || line.find('"') != std::string_view::npos) {
        // Rare path (R's write.csv quotes IDs and names; write.table
        // separates by blanks): split the whole line generally, quotes and
        // all.
        static thread_local std::vector<detail::Field> fields;
        static thread_local std::string scratch;
        detail::split_fields(line, delimiter, fields, scratch, source, line_number);
        check_id(fields[0].text, fields[0].column);
        row.id.assign(fields[0].text);
        detail::drop_trailing_empty_field(fields, samples + 1);
        if (fields.size() != samples + 1) throw wrong_width(fields.size());
        for (std::size_t i = 1; i < fields.size(); ++i)
            if (is_read(i - 1))
                row.counts.push_back(detail::parse_count(fields[i], source, line_number, row.id));
        return;
    }

    // The common path: plain fields, scanned here without building a list.
    const std::size_t n = line.size();
    auto skip_blanks = [&](std::size_t i) {
        while (i < n && (line[i] == ' ' || (line[i] == '\t' && delimiter != '\t'))) ++i;
        return i;
    };
    // The end of the field that starts at `start` (the next delimiter, or the
    // line's end) and the end of its text without trailing blanks.
    auto field_end = [&](std::size_t start) {
        std::size_t end = line.find(delimiter, start);
        if (end == std::string_view::npos) end = n;
        std::size_t last = end;
        while (last > start && (line[last - 1] == ' ' ||
                                (line[last - 1] == '\t' && delimiter != '\t')))
            --last;
        return std::pair<std::size_t, std::size_t>(end, last);
    };
    std::size_t pos = 0;
    {
        const std::size_t start = skip_blanks(0);
        const auto [end, last] = field_end(start);
        check_id(line.substr(start, last - start), start + 1);
        row.id.assign(line.substr(start, last - start));
        pos = end;
    }
    std::size_t column = 0;
    while (pos < n) {
        ++pos;  // the delimiter
        const std::size_t start = skip_blanks(pos);
        if (column == samples) {
            if (start == n) break;  // a delimiter at the end of the line
            // Count the surplus fields for the message.
            std::size_t found = samples + 2;
            for (std::size_t i = pos; i < n; ++i)
                if (line[i] == delimiter) ++found;
            throw wrong_width(found);
        }
        const auto [end, last] = field_end(start);
        if (is_read(column))
            row.counts.push_back(detail::parse_count(
                {line.substr(start, last - start), start + 1}, source, line_number, row.id));
        ++column;
        pos = end;
    }
    if (column != samples) throw wrong_width(column + 1);
}

CountMatrix parse_count_matrix(std::string_view text, const std::string& source,
                               std::size_t block_size) {
    LineSource lines = lines_of_text(text, source, default_max_line_bytes, block_size);
    CountMatrix matrix;
    matrix.header = read_matrix_header(lines, source);
    MatrixRow row;
    std::string_view line;
    std::uint64_t number = 0;
    try {
        while (detail::next_data_line(lines, line, number)) {
            parse_matrix_row(line, number, matrix.header, source, row);
            matrix.rows.push_back(row);
        }
    } catch (const InputError&) {
        lines.check_rest();
        throw;
    }
    return matrix;
}

}  // namespace quorvane::cli
