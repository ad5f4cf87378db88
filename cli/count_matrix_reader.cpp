#include "count_matrix_reader.h"

#include <istream>
#include <unordered_set>
#include <utility>

#include "delimited_text.h"

namespace quorvane::host {

bool is_skipped_line(std::string_view line) noexcept {
    return detail::is_skipped_line(line);
}

MatrixHeader parse_matrix_header(std::string_view line, const std::string& source,
                                 std::uint64_t line_number) {
    line = detail::strip_carriage_return(line);
    MatrixHeader header;
    header.line = line_number;
    header.delimiter = detail::detect_delimiter(line);
    std::vector<detail::Field> fields;
    std::string scratch;
    detail::split_fields(line, header.delimiter, fields, scratch, source, line_number);
    if (fields.size() < 2)
        throw InputError(source, line_number, 0,
                         "a header line: an ID column name, then the sample names",
                         "no sample names");
    // Group sizes and their total reach the library as 32-bit integers.
    if (fields.size() - 1 > 2147483647u)
        throw InputError(source, line_number, 0, "at most 2147483647 samples",
                         std::to_string(fields.size() - 1));
    header.id_column = std::string(fields[0].text);
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const detail::Field& f = fields[i];
        if (f.text.empty())
            throw InputError(source, line_number, f.column, "a sample name", "an empty field");
        if (detail::has_control_character(f.text))
            throw InputError(source, line_number, f.column,
                             "a sample name without control characters",
                             detail::describe_field(f.text));
        if (!seen.insert(f.text).second)
            throw InputError(source, line_number, f.column, "a unique sample name",
                             detail::describe_field(f.text) + " a second time");
        header.samples.emplace_back(f.text);
    }
    return header;
}

void parse_matrix_row(std::string_view line, std::uint64_t line_number,
                      const MatrixHeader& header, const std::string& source,
                      MatrixRow& row) {
    line = detail::strip_carriage_return(line);
    row.line = line_number;
    row.counts.clear();
    const char delimiter = header.delimiter;
    const std::size_t samples = header.samples.size();

    // The ID: quoted IDs (R's write.csv) take the general splitter; the
    // counts after it are plain fields, scanned here without building a list.
    std::size_t pos = 0;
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
    {
        const std::size_t start = skip_blanks(0);
        if (start < n && line[start] == '"') {
            // Rare path: split the whole line generally.
            static thread_local std::vector<detail::Field> fields;
            static thread_local std::string scratch;
            detail::split_fields(line, delimiter, fields, scratch, source, line_number);
            row.id.assign(fields[0].text);
            if (row.id.empty())
                throw InputError(source, line_number, fields[0].column, "a feature ID",
                                 "an empty field");
            if (detail::has_control_character(row.id))
                throw InputError(source, line_number, fields[0].column,
                                 "a feature ID without control characters",
                                 detail::describe_field(row.id));
            if (fields.size() != samples + 1)
                throw InputError(source, line_number, 0,
                                 std::to_string(samples + 1) + " fields (an ID and " +
                                     std::to_string(samples) + " counts)",
                                 std::to_string(fields.size()), row.id);
            for (std::size_t i = 1; i < fields.size(); ++i)
                row.counts.push_back(
                    detail::parse_count(fields[i], source, line_number, row.id));
            return;
        }
        const auto [end, last] = field_end(start);
        row.id.assign(line.substr(start, last - start));
        if (row.id.empty())
            throw InputError(source, line_number, start + 1, "a feature ID", "an empty field");
        if (detail::has_control_character(row.id))
            throw InputError(source, line_number, start + 1,
                             "a feature ID without control characters",
                             detail::describe_field(row.id));
        pos = end;
    }

    auto wrong_width = [&](std::size_t found) {
        return InputError(source, line_number, 0,
                          std::to_string(samples + 1) + " fields (an ID and " +
                              std::to_string(samples) + " counts)",
                          std::to_string(found), row.id);
    };
    while (pos < n) {
        ++pos;  // the delimiter
        if (row.counts.size() == samples) {
            // Count the surplus fields for the message.
            std::size_t found = samples + 2;
            for (std::size_t i = pos; i < n; ++i)
                if (line[i] == delimiter) ++found;
            throw wrong_width(found);
        }
        const std::size_t start = skip_blanks(pos);
        const auto [end, last] = field_end(start);
        std::string_view text = line.substr(start, last - start);
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"' &&
            text.substr(1, text.size() - 2).find('"') == std::string_view::npos)
            text = text.substr(1, text.size() - 2);
        row.counts.push_back(
            detail::parse_count({text, start + 1}, source, line_number, row.id));
        pos = end;
    }
    if (row.counts.size() != samples) throw wrong_width(row.counts.size() + 1);
}

CountMatrixReader::CountMatrixReader(std::istream& in, std::string source)
    : in_(in), source_(std::move(source)) {
    std::string line;
    if (!next_data_line(line))
        throw InputError(source_, 0, 0, "a header line: an ID column name, then the sample names",
                         "no data");
    header_ = parse_matrix_header(line, source_, line_number_);
}

bool CountMatrixReader::next_data_line(std::string& line) {
    while (std::getline(in_, line)) {
        ++line_number_;
        if (line_number_ == 1) line.erase(0, line.size() - detail::strip_byte_order_mark(line).size());
        if (!is_skipped_line(line)) return true;
    }
    if (in_.bad()) throw InputError(source_, 0, 0, "a readable input", "a read error");
    return false;
}

bool CountMatrixReader::next(MatrixRow& row) {
    if (!next_data_line(line_)) return false;
    parse_matrix_row(line_, line_number_, header_, source_, row);
    return true;
}

CountMatrix parse_count_matrix(std::string_view text, const std::string& source) {
    CountMatrix matrix;
    bool have_header = false;
    MatrixRow row;
    text = detail::strip_byte_order_mark(text);
    detail::for_each_line(text, 1, [&](std::string_view line, std::uint64_t number) {
        if (detail::is_skipped_line(line)) return;
        if (!have_header) {
            matrix.header = parse_matrix_header(line, source, number);
            have_header = true;
            return;
        }
        parse_matrix_row(line, number, matrix.header, source, row);
        matrix.rows.push_back(row);
    });
    if (!have_header)
        throw InputError(source, 0, 0, "a header line: an ID column name, then the sample names",
                         "no data");
    return matrix;
}

}  // namespace quorvane::host
