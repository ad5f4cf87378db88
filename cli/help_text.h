// What the command line says about itself: the help (led by examples, each
// option with a plain placeholder for its value rather than CLI11's type
// names), the short help that a bare `quorvane` prints, `quorvane help
// [COMMAND]`, and --version.
#ifndef QUORVANE_CLI_HELP_TEXT_H
#define QUORVANE_CLI_HELP_TEXT_H

#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace quorvane::cli {

// The formatter every command's --help goes through.
std::shared_ptr<CLI::Formatter> help_formatter();

// What `quorvane` with no arguments prints (to standard error, exit 2): the
// usage, the commands, a few examples and where the rest is.
const char* short_help() noexcept;

// `quorvane [--library X] help [COMMAND]` is `quorvane [--library X]
// [COMMAND] --help`: the arguments with that word replaced, or the
// arguments as they are. The strings point into argv or to literals.
std::vector<char*> with_help_as_option(int argc, char** argv);

// What --version prints: the program's version, the library a command
// would load (or that none was found, the loader's reasons going to
// standard error) and the licence. --version succeeds without a library.
std::string version_text(const std::string& library);

}  // namespace quorvane::cli

#endif
