// The two ways anything from the user's input is shown in a message, for
// every message of every front end, so that no message prints raw bytes of
// it (a label with a newline cannot forge a line of output, an escape
// sequence cannot move the terminal's cursor).
#ifndef QUORVANE_HOST_MESSAGE_TEXT_H
#define QUORVANE_HOST_MESSAGE_TEXT_H

#include <string>
#include <string_view>

namespace quorvane::host {

// A field as it is quoted in messages: 'text', cut after 40 bytes (at a
// character boundary, with "..."), control bytes, quote, backslash and every
// byte that is not part of well-formed UTF-8 (a Latin-1 label, a truncated
// character) written \xNN, so that two different fields never print alike
// within those 40 bytes; "an empty field" for an empty one. Every label and
// name a message echoes goes through here.
std::string describe_field(std::string_view text);

// A file name as messages show it: whole, control bytes (a newline, an
// escape sequence) written \xNN, so that a name cannot forge a line of
// output or move the terminal's cursor.
std::string escape_name(std::string_view name);

}  // namespace quorvane::host

#endif
