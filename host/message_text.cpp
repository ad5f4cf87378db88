#include "message_text.h"

#include <cstdio>

namespace quorvane::host {

namespace {

void append_escaped(std::string& out, unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    out += buf;
}

}  // namespace

std::string describe_field(std::string_view text) {
    if (text.empty()) return "an empty field";
    constexpr std::size_t kShown = 40;
    std::size_t shown = text.size();
    if (shown > kShown) {
        // Cut before a UTF-8 continuation byte, never inside a character.
        shown = kShown;
        while (shown > 0 && (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80) --shown;
    }
    std::string out = "'";
    for (std::size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F || c == '\'' || c == '\\')
            append_escaped(out, c);
        else
            out += static_cast<char>(c);
    }
    if (shown < text.size()) out += "...";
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
