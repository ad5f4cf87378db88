// A second, independent reading of the host's delimited-text format, for the
// reader fuzz targets to compare against. It follows the format as the
// readers' headers document it, written for clarity: whole lines, whole
// fields, std::string everywhere, no shared code with cli/ or host/.
//
//  - A UTF-8 byte order mark at the very start is dropped (spreadsheet
//    exports write one). A first line with a '\r' inside it, not only
//    before its end (CR line ends), is refused. Lines end at '\n'; one '\r' before it is dropped. A line of only blanks
//    (space, tab, '\r'), or whose first other character is '#', holds no data.
//  - The delimiter: given, or else of tab, comma and semicolon those that
//    occur in the first data line outside quotes (every '"' opens or closes
//    one); none: blanks where a space outside quotes stands between two
//    other characters of the line, else comma; several: those that split the first line as the
//    table needs (two fields, or at least two), then those that split the
//    second data line into as many fields or one more; exactly one must be
//    left. Blanks around a field are a space, and a tab unless tabs delimit.
//    Blanks as the delimiter (' '): fields are separated by runs of spaces
//    and tabs, a closing quote must be followed by one or the line end, and
//    no field is empty unless quoted.
//  - A field starting with '"' runs to the closing quote ("" is one quote
//    inside it); only blanks may follow before the delimiter or the line end.
//    A last field that is empty and unquoted is a delimiter at the line end,
//    dropped where the line has one field too many.
//  - A count is decimal text: a sign, digits with at most one point, an
//    exponent; its exact value must be a whole number from 0 to 2^31 - 1
//    ("-0" is 0).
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

// Whether the input's first line (after a byte order mark) holds a '\r'
// followed by anything but another '\r': lines ending in CR alone, which
// the readers refuse by name.
inline bool classic_mac_line_ends(std::string_view input) {
    if (input.substr(0, 3) == "\xEF\xBB\xBF") input.remove_prefix(3);
    const std::string_view first = input.substr(0, input.find('\n'));
    for (std::size_t i = 0; i + 1 < first.size(); ++i)
        if (first[i] == '\r' && first[i + 1] != '\r') return true;
    return false;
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

struct Fields {
    std::vector<std::string> text;
    bool last_quoted = false;
    std::size_t size() const { return text.size(); }
    const std::string& operator[](std::size_t i) const { return text[i]; }
    // The number of fields without an empty, unquoted last one.
    std::size_t width() const {
        return text.size() >= 2 && text.back().empty() && !last_quoted ? text.size() - 1 : text.size();
    }
    bool trailing_empty() const { return text.size() >= 2 && text.back().empty() && !last_quoted; }
    void drop_trailing_empty_if(std::size_t want) {
        if (text.size() == want + 1 && trailing_empty()) text.pop_back();
    }
};

// The quoted field that starts at line[i] (a '"'), its doubled quotes read
// as one, into `field`; i is left after the closing quote. False where the
// quote is left open.
inline bool read_quoted(const std::string& line, std::size_t& i, std::string& field) {
    for (++i; i < line.size(); ++i) {
        if (line[i] != '"') {
            field += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            ++i;
        } else {
            ++i;
            return true;
        }
    }
    return false;
}

// The fields of a line, or nothing if a quote is left open or followed by
// anything but blanks and the delimiter.
inline std::optional<Fields> split_at_blanks(const std::string& line) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    Fields fields;
    std::size_t i = 0;
    while (i < line.size() && blank(line[i])) ++i;
    do {
        std::string field;
        bool quoted = false;
        if (i < line.size() && line[i] == '"') {
            quoted = true;
            if (!read_quoted(line, i, field)) return std::nullopt;
            if (i < line.size() && !blank(line[i])) return std::nullopt;
        } else {
            while (i < line.size() && !blank(line[i])) field += line[i++];
        }
        fields.text.push_back(field);
        fields.last_quoted = quoted;
        while (i < line.size() && blank(line[i])) ++i;
    } while (i < line.size());
    return fields;
}

inline std::optional<Fields> split(const std::string& line, char delimiter) {
    if (delimiter == ' ') return split_at_blanks(line);
    auto blank = [&](char c) { return c == ' ' || (c == '\t' && delimiter != '\t'); };
    Fields fields;
    std::size_t i = 0;
    for (;;) {
        while (i < line.size() && blank(line[i])) ++i;
        std::string field;
        bool quoted = false;
        if (i < line.size() && line[i] == '"') {
            quoted = true;
            if (!read_quoted(line, i, field)) return std::nullopt;
            while (i < line.size() && blank(line[i])) ++i;
            if (i < line.size() && line[i] != delimiter) return std::nullopt;
        } else {
            while (i < line.size() && line[i] != delimiter) field += line[i++];
            while (!field.empty() && blank(field.back())) field.pop_back();
        }
        fields.text.push_back(field);
        fields.last_quoted = quoted;
        if (i >= line.size()) return fields;
        ++i;  // past the delimiter; a delimiter at the end leaves an empty field
    }
}

// The delimiter of a table whose first data lines are `first` and (if not
// null) `second`; `fits` says which widths of the first line the table
// takes. Nothing when two or more are left.
template <class Fits>
std::optional<char> delimiter_of(const std::string& first, const std::string* second, char given,
                                 Fits fits) {
    if (given != 0) return given;
    std::vector<char> present;
    for (char c : {'\t', ',', ';'}) {
        bool inside = false, occurs = false;
        for (char x : first) {
            if (x == '"') inside = !inside;
            if (!inside && x == c) occurs = true;
        }
        if (occurs) present.push_back(c);
    }
    if (present.empty()) {
        const std::size_t from = first.find_first_not_of(" \r");
        const std::size_t to = first.find_last_not_of(" \r");
        bool inside = false;
        for (std::size_t i = 0; from != std::string::npos && i < to; ++i) {
            if (first[i] == '"') inside = !inside;
            if (!inside && i > from && first[i] == ' ') return ' ';
        }
        return ',';
    }
    if (present.size() == 1) return present[0];
    std::vector<char> left;
    for (char c : present) {
        const auto f = split(first, c);
        if (f && fits(f->width())) left.push_back(c);
    }
    if (left.empty()) left = present;
    if (left.size() > 1 && second != nullptr) {
        std::vector<char> alike;
        for (char c : left) {
            const auto a = split(first, c);
            const auto b = split(*second, c);
            if (a && b && (b->width() == a->width() || b->width() == a->width() + 1)) alike.push_back(c);
        }
        if (!alike.empty()) left = alike;
    }
    if (left.size() != 1) return std::nullopt;
    return left[0];
}

inline bool has_control_character(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

inline std::string lower(const std::string& s) {
    std::string out;
    for (char c : s) out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return out;
}

inline bool missing_marker(const std::string& s) {
    return s.empty() || s == "NA" || s == "N/A" || s == "#N/A" || s == "NULL" || s == "null" ||
           s == "None" || lower(s) == "nan";
}

// Whether a first line's count field could name a column: a letter (ASCII,
// '_', or any character beyond ASCII but the fullwidth forms U+FF00 to
// U+FFEF) first, no control character, and no spelling of a missing value
// or infinity.
inline bool could_name_a_column(const std::string& s) {
    if (s.empty() || has_control_character(s)) return false;
    const auto c = static_cast<unsigned char>(s[0]);
    const bool ascii_letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool fullwidth = c == 0xEF && s.size() > 1 && static_cast<unsigned char>(s[1]) >= 0xBC;
    if (!ascii_letter && (c < 0x80 || fullwidth)) return false;
    const std::string l = lower(s);
    return l != "na" && l != "n/a" && l != "n.a." && l != "nan" && l != "null" && l != "none" &&
           l != "nil" && l != "missing" && l != "inf" && l != "infinity";
}

// Decimal text: [+-] digits [. digits] [(e|E) [+-] digits], at least one
// mantissa digit; its digits without the point, the position of the point
// among them and the exponent (clamped: far beyond ten digits either way
// changes nothing).
struct Decimal {
    bool negative = false;
    std::string digits;
    long long point = 0;
    long long exponent = 0;
};

inline std::optional<Decimal> decimal(const std::string& s) {
    Decimal d;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] == '.' && !point) {
            point = true;
            d.point = static_cast<long long>(d.digits.size());
        } else if (s[i] >= '0' && s[i] <= '9') {
            d.digits += s[i];
        } else {
            break;
        }
    }
    if (!point) d.point = static_cast<long long>(d.digits.size());
    if (d.digits.empty()) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        if (i == s.size()) return std::nullopt;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
            d.exponent = std::min(d.exponent * 10 + (s[i] - '0'), 100000LL);
        if (negative) d.exponent = -d.exponent;
    }
    if (i != s.size()) return std::nullopt;
    return d;
}

// Whether the text is no number at all (not a count, and no missing or
// infinite one either).
inline bool not_a_number(const std::string& s) {
    if (missing_marker(s)) return false;
    std::string body = s;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) body = body.substr(1);
    if (lower(body) == "inf" || lower(body) == "infinity") return false;
    return !decimal(s);
}

inline std::optional<std::int32_t> count(const std::string& field) {
    const auto d = decimal(field);
    if (!d) return std::nullopt;
    // The digits with the point moved by the exponent: integer part and
    // fraction as digit strings.
    const long long at = d->point + d->exponent;
    const long long n = static_cast<long long>(d->digits.size());
    std::string integer, fraction;
    if (at <= 0) {
        fraction = d->digits;
    } else if (at >= n) {
        integer = d->digits + std::string(static_cast<std::size_t>(std::min(at - n, 40LL)), '0');
    } else {
        integer = d->digits.substr(0, static_cast<std::size_t>(at));
        fraction = d->digits.substr(static_cast<std::size_t>(at));
    }
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
    const bool whole = fraction.find_first_not_of('0') == std::string::npos;
    if (integer.empty() && whole) return 0;  // zero, "-0" too
    if (d->negative) return std::nullopt;
    if (!whole || integer.size() > 10) return std::nullopt;
    const unsigned long long v = std::stoull(integer);
    if (v > 2147483647ULL) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

[[noreturn]] inline void fail(const char* what, std::string_view input) {
    std::fprintf(stderr, "%s\ninput (%zu bytes): ", what, input.size());
    for (unsigned char c : input) std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

// A rejection must say where and what: the source's name first, a
// non-empty expectation in the message, and a line and column that exist.
inline void check_rejection(const quorvane::cli::InputError& e, const std::string& source,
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
