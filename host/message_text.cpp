#include "message_text.h"

#include <cstdio>

namespace quorvane::host {

namespace {

void append_escaped(std::string& out, unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    out += buf;
}

// The length of the well-formed UTF-8 character at text[i] (1 to 4), or 0
// where the bytes there are not one: a stray continuation byte, a lead byte
// without its continuations, an overlong form, a surrogate or a code point
// above U+10FFFF (Unicode's table of well-formed UTF-8 byte sequences).
std::size_t utf8_length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;   // no overlong forms
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;   // no overlong forms
        if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - i < length) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

}  // namespace

std::string describe_field(std::string_view text) {
    if (text.empty()) return "an empty field";
    constexpr std::size_t kShown = 40;
    std::string out = "'";
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = utf8_length(text, i);
        // Cut at a character boundary: a character that would end past the
        // 40th byte is not shown (a byte that is no character is one byte).
        if (i + (length ? length : 1) > kShown) break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (length == 0 || c < 0x20 || c == 0x7F || c == '\'' || c == '\\') {
            // Escaped, so that the quoted text reads back as the very bytes:
            // two different fields never print alike.
            append_escaped(out, c);
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    if (i < text.size()) out += "...";
    out += "'";
    return out;
}

std::string escape_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            append_escaped(out, c);
        else
            out += ch;
    }
    return out;
}

}  // namespace quorvane::host
