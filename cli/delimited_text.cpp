#include "delimited_text.h"

#include "count_rules.h"

namespace quorvane::cli::detail {

std::string_view strip_carriage_return(std::string_view line) noexcept {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool is_skipped_line(std::string_view line) noexcept {
    for (const char c : line) {
        if (c == ' ' || c == '\t' || c == '\r') continue;
        return c == '#';
    }
    return true;
}

bool next_data_line(LineSource& lines, std::string_view& line, std::uint64_t& number) {
    while (lines.next_line(line)) {
        if (is_skipped_line(line)) continue;
        number = lines.lines_read();
        return true;
    }
    return false;
}

bool peek_data_line(LineSource& lines, std::string_view& line, std::uint64_t& number) {
    while (lines.peek_line(line)) {
        if (!is_skipped_line(line)) {
            number = lines.lines_read() + 1;
            return true;
        }
        lines.next_line(line);
    }
    return false;
}

namespace {

bool is_blank(char c, char delimiter) noexcept {
    return c == ' ' || (c == '\t' && delimiter != '\t');
}

// The candidates for the delimiter that occur in the line outside quotes;
// blanks only where none of the others does and a blank stands between two
// fields (not only at the line's ends).
std::string delimiters_outside_quotes(std::string_view line) {
    bool tab = false, comma = false, semicolon = false, quoted = false, inner_blank = false;
    bool seen_text = false, blank_after_text = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;  // "" inside a quote toggles twice
            inner_blank |= blank_after_text;
            seen_text = true;
        } else if (!quoted) {
            tab |= c == '\t';
            comma |= c == ',';
            semicolon |= c == ';';
            if (c == ' ') {
                blank_after_text = seen_text;
            } else if (c != '\r') {
                inner_blank |= blank_after_text;
                seen_text = true;
            }
        }
    }
    std::string found;
    if (tab) found += '\t';
    if (comma) found += ',';
    if (semicolon) found += ';';
    if (found.empty() && inner_blank) found += ' ';
    return found;
}

// Fields of a line at a candidate delimiter, or -1 where it does not split
// (a quote left open, text after a closing quote).
std::ptrdiff_t width_at(std::string_view line, char delimiter, std::vector<Field>& fields,
                        std::string& scratch) {
    try {
        split_fields(line, delimiter, fields, scratch, {}, 0);
    } catch (const InputError&) {
        return -1;
    }
    return static_cast<std::ptrdiff_t>(width_of(fields));
}

}  // namespace

void split_fields(std::string_view line, char delimiter, std::vector<Field>& fields,
                  std::string& scratch, const std::string& source,
                  std::uint64_t line_number, std::string_view row_id) {
    fields.clear();
    // Blanks as the delimiter: a run of them ends a field, and the next
    // field starts at the first character after it.
    const bool blanks = delimiter == ' ';
    bool scratch_ready = false;
    std::size_t scratch_used = 0;
    std::size_t i = 0;
    const std::size_t n = line.size();
    for (;;) {
        while (i < n && is_blank(line[i], delimiter)) ++i;
        const std::size_t start = i;
        if (i < n && line[i] == '"') {
            // Quoted: the text up to the closing quote, "" standing for ".
            if (!scratch_ready) {
                scratch.resize(n);
                scratch_ready = true;
            }
            const std::size_t out_begin = scratch_used;
            ++i;
            bool closed = false;
            while (i < n) {
                if (line[i] == '"') {
                    if (i + 1 < n && line[i + 1] == '"') {
                        scratch[scratch_used++] = '"';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                scratch[scratch_used++] = line[i++];
            }
            if (!closed)
                throw InputError(source, line_number, start + 1,
                                 "a closing quote before the end of the line",
                                 {}, std::string(row_id));
            const std::size_t closed_at = i;
            while (i < n && is_blank(line[i], delimiter)) ++i;
            if (i < n && (blanks ? i == closed_at : line[i] != delimiter))
                throw InputError(source, line_number, i + 1,
                                 blanks ? "a blank after the closing quote"
                                        : "a delimiter after the closing quote",
                                 host::describe_field(line.substr(i, 1)), std::string(row_id));
            fields.push_back({std::string_view(scratch).substr(out_begin, scratch_used - out_begin),
                              start + 1, true});
        } else if (blanks) {
            while (i < n && !is_blank(line[i], delimiter)) ++i;
            fields.push_back({line.substr(start, i - start), start + 1, false});
            while (i < n && is_blank(line[i], delimiter)) ++i;
        } else {
            std::size_t end = line.find(delimiter, i);
            if (end == std::string_view::npos) end = n;
            std::size_t last = end;
            while (last > start && is_blank(line[last - 1], delimiter)) --last;
            fields.push_back({line.substr(start, last - start), start + 1, false});
            i = end;
        }
        if (i >= n) break;
        if (!blanks) ++i;  // the delimiter
    }
}

bool drop_trailing_empty_field(std::vector<Field>& fields, std::size_t width) noexcept {
    if (fields.size() != width + 1 || fields.size() < 2) return false;
    const Field& last = fields.back();
    if (!last.text.empty() || last.quoted) return false;
    fields.pop_back();
    return true;
}

std::size_t width_of(const std::vector<Field>& fields) noexcept {
    const std::size_t n = fields.size();
    return n >= 2 && fields.back().text.empty() && !fields.back().quoted ? n - 1 : n;
}

std::string delimiter_name(char delimiter) {
    if (delimiter == '\t') return "tab";
    if (delimiter == ' ') return "blanks";
    return std::string("'") + delimiter + "'";
}

char choose_delimiter(char given, std::string_view first, std::uint64_t first_number,
                      const std::string_view* second, const std::string& source,
                      const std::function<bool(const std::vector<Field>&)>& fits) {
    if (given != 0) return given;
    const std::string found = delimiters_outside_quotes(first);
    if (found.empty()) return ',';
    if (found.size() == 1) return found[0];
    std::vector<Field> fields;
    std::string scratch;
    std::string fitting;
    for (const char c : found)
        if (width_at(first, c, fields, scratch) >= 0 && fits(fields)) fitting += c;
    if (fitting.empty()) fitting = found;
    if (fitting.size() > 1 && second != nullptr) {
        std::string alike;
        for (const char c : fitting) {
            const std::ptrdiff_t a = width_at(first, c, fields, scratch);
            const std::ptrdiff_t b = width_at(*second, c, fields, scratch);
            if (a >= 0 && (b == a || b == a + 1)) alike += c;
        }
        if (!alike.empty()) fitting = alike;
    }
    if (fitting.size() == 1) return fitting[0];
    std::string names;
    for (std::size_t i = 0; i < fitting.size(); ++i)
        names += (i == 0 ? "" : i + 1 == fitting.size() ? " and " : ", ") + delimiter_name(fitting[i]);
    throw InputError(source, first_number, 0,
                     "one delimiter that splits the lines (or --delimiter)",
                     "lines that split alike at " + names);
}

namespace {

bool equals_ignoring_case(std::string_view text, std::string_view lower) noexcept {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace

bool could_be_column_name(std::string_view field) noexcept {
    if (field.empty() || has_control_character(field)) return false;
    const auto first = static_cast<unsigned char>(field[0]);
    const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_';
    // U+FF00 to U+FFEF, the halfwidth and fullwidth forms, are EF BC xx to
    // EF BF xx in UTF-8: their digits and signs read as numbers to a person.
    const bool full_width = field.size() >= 2 && first == 0xEF &&
                            static_cast<unsigned char>(field[1]) >= 0xBC;
    if (!(letter || (first >= 0x80 && !full_width))) return false;
    // Spellings of a missing value, and the numbers that start with a letter.
    for (const char* token : {"na", "n/a", "n.a.", "nan", "null", "none", "nil", "missing",
                              "inf", "infinity"})
        if (equals_ignoring_case(field, token)) return false;
    return true;
}

bool has_control_character(std::string_view text) noexcept {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

namespace {

// A number or a missing-value marker is shown as written, as the other
// front ends show the value (`found 2.5`, `found NA`); anything else is
// quoted as a field.
std::string shown_count(std::string_view text, host::CountProblem problem) {
    if (problem == host::CountProblem::not_a_number || text.empty() || text.size() > 40)
        return host::describe_field(text);
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F ||
            c == '\'' || c == '\\')
            return host::describe_field(text);
    return std::string(text);
}

}  // namespace

std::int32_t parse_count(const Field& field, const std::string& source,
                         std::uint64_t line_number, std::string_view row_id) {
    std::int32_t value = 0;
    const host::CountProblem problem = host::count_problem(field.text, value);
    if (problem == host::CountProblem::none) return value;
    throw InputError(source, line_number, field.column, host::count_expected,
                     shown_count(field.text, problem) + " (" + host::count_problem_text(problem) + ")",
                     std::string(row_id));
}

[[noreturn]] void throw_field_count(const std::string& source, std::uint64_t line_number,
                                    std::size_t width, const std::string& what,
                                    std::size_t found, std::string_view row_id) {
    throw InputError(source, line_number, 0, std::to_string(width) + " fields (" + what + ")",
                     std::to_string(found), std::string(row_id));
}

}  // namespace quorvane::cli::detail
