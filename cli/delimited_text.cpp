#include "delimited_text.h"

#include <charconv>
#include <cstdio>

#include "input_error.h"

namespace quorvane::host::detail {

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

std::string_view strip_byte_order_mark(std::string_view text) noexcept {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

char detect_delimiter(std::string_view line) noexcept {
    return line.find('\t') != std::string_view::npos ? '\t' : ',';
}

namespace {

bool is_blank(char c, char delimiter) noexcept {
    return c == ' ' || (c == '\t' && delimiter != '\t');
}

}  // namespace

void split_fields(std::string_view line, char delimiter, std::vector<Field>& fields,
                  std::string& scratch, const std::string& source,
                  std::uint64_t line_number, std::string_view row_id) {
    fields.clear();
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
            while (i < n && is_blank(line[i], delimiter)) ++i;
            if (i < n && line[i] != delimiter)
                throw InputError(source, line_number, i + 1,
                                 "a delimiter after the closing quote",
                                 describe_field(line.substr(i, 1)), std::string(row_id));
            fields.push_back({std::string_view(scratch).substr(out_begin, scratch_used - out_begin),
                              start + 1});
        } else {
            std::size_t end = line.find(delimiter, i);
            if (end == std::string_view::npos) end = n;
            std::size_t last = end;
            while (last > start && is_blank(line[last - 1], delimiter)) --last;
            fields.push_back({line.substr(start, last - start), start + 1});
            i = end;
        }
        if (i >= n) break;
        ++i;  // the delimiter
    }
}

std::string describe_field(std::string_view text) {
    if (text.empty()) return "an empty field";
    constexpr std::size_t kShown = 40;
    std::string out = "'";
    for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F || c == '\'' || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (text.size() > kShown) out += "...";
    out += "'";
    return out;
}

bool has_control_character(std::string_view text) noexcept {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

std::int32_t parse_count(const Field& field, const std::string& source,
                         std::uint64_t line_number, std::string_view row_id) {
    const char* first = field.text.data();
    const char* last = first + field.text.size();
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec == std::errc() && ptr == last) {
        if (value < 0)
            throw InputError(source, line_number, field.column, "a count of 0 or more",
                             describe_field(field.text), std::string(row_id));
        if (value > 2147483647)
            throw InputError(source, line_number, field.column,
                             "a count of at most 2147483647", describe_field(field.text),
                             std::string(row_id));
        return static_cast<std::int32_t>(value);
    }
    if (ec == std::errc::result_out_of_range && ptr == last) {
        // A whole integer, just beyond 64 bits.
        if (field.text.front() == '-')
            throw InputError(source, line_number, field.column, "a count of 0 or more",
                             describe_field(field.text), std::string(row_id));
        throw InputError(source, line_number, field.column,
                         "a count of at most 2147483647", describe_field(field.text),
                         std::string(row_id));
    }
    throw InputError(source, line_number, field.column, "an integer count",
                     describe_field(field.text), std::string(row_id));
}

[[noreturn]] void throw_field_count(const std::string& source, std::uint64_t line_number,
                                    const char* first, char delimiter, const char* second,
                                    std::size_t found) {
    throw InputError(source, line_number, 0,
                     std::string("2 fields (") + first + delimiter + second + ")",
                     std::to_string(found));
}

}  // namespace quorvane::host::detail
