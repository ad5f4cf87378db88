// Lines and fields of delimited text (comma, tab, semicolon, or blanks as R's
// write.table writes them), shared by the readers: splitting, the choice of
// the delimiter, the width of a table, whether a first line is a header,
// and counts.
#ifndef QUORVANE_CLI_DELIMITED_TEXT_H
#define QUORVANE_CLI_DELIMITED_TEXT_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "input_error.h"
#include "line_source.h"

namespace quorvane::cli {

// Whether a table's first data line is a header: decided from the text
// (the default), or as the user says (--header, --no-header).
enum class HeaderLine : std::uint8_t { detect, present, absent };

}  // namespace quorvane::cli

namespace quorvane::cli::detail {

struct Field {
    std::string_view text;  // unquoted and trimmed
    std::uint64_t column;   // 1-based byte position where the field starts
    bool quoted = false;
};

// A line without its trailing '\r' (CRLF input).
std::string_view strip_carriage_return(std::string_view line) noexcept;

// True for a line that holds no data: blank, or a '#' comment.
bool is_skipped_line(std::string_view line) noexcept;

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

// The next line that holds data, without its '\n' (a '\r' before it is
// left for the line's parser to drop, once), and its number;
// blank and '#' lines before it are consumed. peek_data_line leaves the
// line itself to be read again. The view lasts until the source is used
// again. False at the end.
bool next_data_line(LineSource& lines, std::string_view& line, std::uint64_t& number);
bool peek_data_line(LineSource& lines, std::string_view& line, std::uint64_t& number);

// Splits a line into fields. A field may be double-quoted ("" is a quote
// inside it); blanks (spaces, and tabs unless tab is the delimiter) around
// a field are dropped. The delimiter ' ' stands for blanks: a run of spaces
// and tabs separates two fields (R's write.table), and there is no empty
// field. Field texts point into the line or into `scratch`
// (which this resizes once and never again, so every view stays valid until
// the next call). Throws InputError (with the given source, line number and
// row ID) for an unterminated quote or text after a closing quote.
void split_fields(std::string_view line, char delimiter, std::vector<Field>& fields,
                  std::string& scratch, const std::string& source,
                  std::uint64_t line_number, std::string_view row_id = {});

// A line that ends in a delimiter has a last, empty field. Spreadsheets and
// some pipelines end every line so; such a field is dropped when it is one
// more than `width`, the table's number of fields. True if it was dropped.
bool drop_trailing_empty_field(std::vector<Field>& fields, std::size_t width) noexcept;

// The number of fields of a line once a trailing empty field is dropped:
// the width a first line gives its table.
std::size_t width_of(const std::vector<Field>& fields) noexcept;

// The delimiter of a table. `given` (from --delimiter) if not 0; else the
// one of tab, comma and semicolon that occurs, outside quotes, in the first
// data line; where none does, blanks (' ') if the line has a blank between
// two fields outside quotes (R's write.table), else comma. Where several do, only those are kept for which fits(fields of
// the first line) holds (a two-column table: two fields), and then those
// that split the second data line (if any) as the first, into as many
// fields or one more (a header without a name for the row names). One must
// remain: lines such as `L;2,0`, which read as well either way, are an
// InputError asking for --delimiter, never a guess.
char choose_delimiter(char given, std::string_view first, std::uint64_t first_number,
                      const std::string_view* second, const std::string& source,
                      const std::function<bool(const std::vector<Field>&)>& fits);

// "tab", "','", "';'", "blanks" for messages.
std::string delimiter_name(char delimiter);

// True if the name holds a byte below 0x20 or 0x7F.
bool has_control_character(std::string_view text) noexcept;

// True for a field that could name a column of a header: it starts with a
// letter (ASCII, or a character beyond ASCII other than the full-width
// forms, whose digits look like counts) or '_', holds no control character,
// and is no count, infinity or missing-value marker in any spelling (`NA`,
// `n/a`, `nan`, `null`, `none`, `missing`, ...). `count`, `breaks`, `five`
// could; `5`, `n/a`, `?`, ` 5`, `５` (a full-width digit) could not.
bool could_be_column_name(std::string_view field) noexcept;

// A count, by the rule every front end keeps (count_rules.h): `5`, `5.0`,
// `1e+05`, `+5` are counts; `5.5`, `1e400`, `-1`, `NaN`, `NA` and an
// empty field are not. Throws InputError with the core's wording,
//   in.csv:2:3: expected a whole number from 0 to 2147483647, found 2.5 (not a whole number)
std::int32_t parse_count(const Field& field, const std::string& source,
                         std::uint64_t line_number, std::string_view row_id = {});

// The InputError for a line of `found` fields where `width` were expected;
// `what` says what they are ("group,count", "an ID and 3 counts").
[[noreturn]] void throw_field_count(const std::string& source, std::uint64_t line_number,
                                    std::size_t width, const std::string& what,
                                    std::size_t found, std::string_view row_id = {});

}  // namespace quorvane::cli::detail

#endif
