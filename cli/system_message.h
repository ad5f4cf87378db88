// The system's own words for a Windows error code, as one line.
#ifndef QUORVANE_CLI_SYSTEM_MESSAGE_H
#define QUORVANE_CLI_SYSTEM_MESSAGE_H

#ifdef _WIN32
#  include <string>

#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>

namespace quorvane::cli {

// FormatMessage's text for `code` without its trailing line end, blanks and
// full stop (it goes inside a sentence of ours), or "error N".
std::string system_message(DWORD code);

}  // namespace quorvane::cli
#endif

#endif
