// The one error type of the readers: where in the input the problem is and
// what was expected there.
#ifndef QUORVANE_CLI_INPUT_ERROR_H
#define QUORVANE_CLI_INPUT_ERROR_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "message_text.h"

namespace quorvane::cli {

// Bad user data. `line` and `column` are 1-based; 0 means the problem belongs
// to the input as a whole (no rows, too few groups) or to a whole line. A
// count-matrix row also carries its feature ID. what() is the full message,
// the source escaped and the ID quoted as a field:
//
//   counts.tsv:7:14: row 'gene6': expected a whole number from 0 to 2147483647, found '2.5' (not a whole number)
//   long.csv: expected exactly 3 groups, found 2 ('A', 'B')
class InputError : public std::runtime_error {
public:
    InputError(std::string source, std::uint64_t line, std::uint64_t column,
               std::string expected, std::string found = {},
               std::string row_id = {});

    const std::string& source() const noexcept { return source_; }
    std::uint64_t line() const noexcept { return line_; }
    std::uint64_t column() const noexcept { return column_; }
    // "an integer count", "exactly 3 groups", ...
    const std::string& expected() const noexcept { return expected_; }
    // What was there instead, already quoted or described; may be empty.
    const std::string& found() const noexcept { return found_; }
    // The first 64 bytes of the row's ID: all that a message shows of it.
    const std::string& row_id() const noexcept { return row_id_; }

private:
    std::string source_;
    std::uint64_t line_;
    std::uint64_t column_;
    std::string expected_;
    std::string found_;
    std::string row_id_;
};

}  // namespace quorvane::cli

#endif
