// A second, independent reading of the host's delimited-text format, for the
// reader fuzz targets to compare against. It follows the format as the
// readers' headers document it, written for clarity: whole lines, whole
// fields, std::string everywhere, no shared code with cli/.
//
//  - A UTF-8 byte order mark at the very start is dropped (spreadsheet
//    exports write one). Lines end at '\n'; one '\r' before it is dropped. A line of only blanks
//    (space, tab, '\r'), or whose first other character is '#', holds no data.
//  - The delimiter is a tab if the first data line has one, else a comma.
//    Blanks around a field are a space, and a tab when commas delimit.
//  - A field starting with '"' runs to the closing quote ("" is one quote
//    inside it); only blanks may follow before the delimiter or the line end.
//  - A count is what std::from_chars reads as a whole long long field, from 0
//    to 2^31 - 1: an optional '-' and digits ("-0" is 0).
#ifndef QUORVANE_FUZZ_TEXT_FORMAT_ORACLE_H
#define QUORVANE_FUZZ_TEXT_FORMAT_ORACLE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input_error.h"

namespace text_format_oracle {

struct Line {
    std::uint64_t number;
    std::string text;
};

// Every line with data, numbered from 1 over all lines.
inline std::vector<Line> data_lines(std::string_view input) {
    if (input.substr(0, 3) == "\xEF\xBB\xBF") input.remove_prefix(3);
    std::vector<Line> lines;
    std::uint64_t number = 0;
    std::size_t begin = 0;
    while (begin < input.size()) {
        std::size_t end = input.find('\n', begin);
        if (end == std::string_view::npos) end = input.size();
        std::string text(input.substr(begin, end - begin));
        ++number;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        bool data = false;
        for (char c : text) {
            if (c == ' ' || c == '\t' || c == '\r') continue;
            data = c != '#';
            break;
        }
        if (data) lines.push_back({number, text});
        begin = end + 1;
    }
    return lines;
}

// The number of lines the input has, as a line number can name them.
inline std::uint64_t line_count(std::string_view input) {
    std::uint64_t n = 0;
    std::size_t begin = 0;
    while (begin < input.size()) {
        ++n;
        const std::size_t end = input.find('\n', begin);
        if (end == std::string_view::npos) break;
        begin = end + 1;
    }
    return n;
}

inline char delimiter_of(const std::string& line) {
    return line.find('\t') == std::string::npos ? ',' : '\t';
}

// The fields of a line, or nothing if a quote is left open or followed by
// anything but blanks and the delimiter.
inline std::optional<std::vector<std::string>> split(const std::string& line, char delimiter) {
    auto blank = [&](char c) { return c == ' ' || (c == '\t' && delimiter == ','); };
    std::vector<std::string> fields;
    std::size_t i = 0;
    for (;;) {
        while (i < line.size() && blank(line[i])) ++i;
        std::string field;
        if (i < line.size() && line[i] == '"') {
            bool closed = false;
            for (++i; i < line.size(); ++i) {
                if (line[i] != '"') {
                    field += line[i];
                } else if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    closed = true;
                    ++i;
                    break;
                }
            }
            if (!closed) return std::nullopt;
            while (i < line.size() && blank(line[i])) ++i;
            if (i < line.size() && line[i] != delimiter) return std::nullopt;
        } else {
            while (i < line.size() && line[i] != delimiter) field += line[i++];
            while (!field.empty() && blank(field.back())) field.pop_back();
        }
        fields.push_back(field);
        if (i >= line.size()) return fields;
        ++i;  // past the delimiter; a delimiter at the end leaves an empty field
    }
}

inline bool has_control_character(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

inline std::optional<std::int32_t> count(const std::string& field) {
    std::size_t i = field.empty() || field[0] != '-' ? 0 : 1;
    const bool negative = i == 1;
    if (i == field.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < field.size(); ++i) {
        if (field[i] < '0' || field[i] > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(field[i] - '0');
        if (value > 2147483647u) return std::nullopt;  // too large, or below -2^31 + 1
    }
    if (negative && value != 0) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

[[noreturn]] inline void fail(const char* what, std::string_view input) {
    std::fprintf(stderr, "%s\ninput (%zu bytes): ", what, input.size());
    for (unsigned char c : input) std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

// A rejection must say where and what: the source's name first, a
// non-empty expectation in the message, and a line and column that exist.
inline void check_rejection(const quorvane::host::InputError& e, const std::string& source,
                            std::string_view input) {
    const std::string message = e.what();
    if (message.rfind(source, 0) != 0 && message.rfind("--groups", 0) != 0)
        fail(("the message does not start with the input's name: " + message).c_str(), input);
    if (e.expected().empty() || message.find(e.expected()) == std::string::npos)
        fail(("the message does not say what was expected: " + message).c_str(), input);
    if (e.line() > line_count(input))
        fail(("the message names a line past the end: " + message).c_str(), input);
    if (e.column() > 0) {
        std::size_t begin = 0;
        for (std::uint64_t n = 1; n < e.line(); ++n) begin = input.find('\n', begin) + 1;
        const std::size_t end = std::min(input.find('\n', begin), input.size());
        if (e.line() == 0 || e.column() > end - begin + 1)
            fail(("the message names a column past the end of its line: " + message).c_str(), input);
    }
}

}  // namespace text_format_oracle

#endif
