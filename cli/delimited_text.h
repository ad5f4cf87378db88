// Lines and fields of comma- or tab-separated text, shared by the readers.
#ifndef QUORVANE_CLI_DELIMITED_TEXT_H
#define QUORVANE_CLI_DELIMITED_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::host::detail {

struct Field {
    std::string_view text;  // unquoted and trimmed
    std::uint64_t column;   // 1-based byte position where the field starts
};

// A line without its trailing '\r' (CRLF input).
std::string_view strip_carriage_return(std::string_view line) noexcept;

// True for a line that holds no data: blank, or a '#' comment.
bool is_skipped_line(std::string_view line) noexcept;

// The text without a leading UTF-8 byte order mark (spreadsheet exports).
std::string_view strip_byte_order_mark(std::string_view text) noexcept;

// Tab if the line holds one, else comma.
char detect_delimiter(std::string_view line) noexcept;

// Calls fn(line, line_number) for every line of text, line numbers from
// first_line on; the last line need not end in '\n'. The '\n' is removed;
// a '\r' before it is left for the reader of the line to drop, once (of
// "\r\r\n" only the last '\r' belongs to the line end).
template <class Fn>
void for_each_line(std::string_view text, std::uint64_t first_line, Fn&& fn) {
    std::uint64_t number = first_line;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        fn(line, number++);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// The InputError of a two-column line with `found` fields.
[[noreturn]] void throw_field_count(const std::string& source, std::uint64_t line_number,
                                    const char* first, char delimiter, const char* second,
                                    std::size_t found);

// Splits a line into fields. A field may be double-quoted ("" is a quote
// inside it); blanks around a field are dropped. Field texts point into the
// line or into `scratch` (which this resizes once and never again, so every
// view stays valid until the next call). Throws InputError (with the given
// source, line number and row ID) for an unterminated quote or text after a
// closing quote.
void split_fields(std::string_view line, char delimiter, std::vector<Field>& fields,
                  std::string& scratch, const std::string& source,
                  std::uint64_t line_number, std::string_view row_id = {});

// Calls fn(fields, line_number) for every data line of a two-column table
// (`first`<delimiter>`second`): a byte order mark dropped, each line's '\r'
// dropped, blank and '#' lines skipped, the delimiter detected from the first
// data line. A line without exactly two fields is an InputError.
template <class Fn>
void for_each_two_field_line(std::string_view text, const std::string& source,
                             const char* first, const char* second, Fn&& fn) {
    std::vector<Field> fields;
    std::string scratch;
    char delimiter = 0;
    for_each_line(strip_byte_order_mark(text), 1, [&](std::string_view line, std::uint64_t number) {
        line = strip_carriage_return(line);
        if (is_skipped_line(line)) return;
        if (delimiter == 0) delimiter = detect_delimiter(line);
        split_fields(line, delimiter, fields, scratch, source, number);
        if (fields.size() != 2)
            throw_field_count(source, number, first, delimiter, second, fields.size());
        fn(fields, number);
    });
}

// A field as it is quoted in messages: 'text' (long ones cut, control bytes
// escaped), or "an empty field".
std::string describe_field(std::string_view text);

// True if the name holds a byte below 0x20 or 0x7F.
bool has_control_character(std::string_view text) noexcept;

// A count: a whole decimal integer field in 0 ... 2147483647, by
// std::from_chars over the whole field. Throws InputError otherwise, saying
// which of non-integer, negative or too large it is.
std::int32_t parse_count(const Field& field, const std::string& source,
                         std::uint64_t line_number, std::string_view row_id = {});

}  // namespace quorvane::host::detail

#endif
