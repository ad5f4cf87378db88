#include "input_error.h"

#include <utility>

namespace quorvane::cli {

namespace {

std::string compose(const std::string& source, std::uint64_t line, std::uint64_t column,
                    const std::string& expected, const std::string& found,
                    const std::string& row_id) {
    std::string m = host::escape_name(source);
    if (line != 0) {
        m += ':' + std::to_string(line);
        if (column != 0) m += ':' + std::to_string(column);
    }
    m += ": ";
    if (!row_id.empty()) m += "row " + host::describe_field(row_id) + ": ";
    m += "expected " + expected;
    if (!found.empty()) m += ", found " + found;
    return m;
}

}  // namespace

InputError::InputError(std::string source, std::uint64_t line, std::uint64_t column,
                       std::string expected, std::string found, std::string row_id)
    : std::runtime_error(compose(source, line, column, expected, found, row_id)),
      source_(std::move(source)),
      line_(line),
      column_(column),
      expected_(std::move(expected)),
      found_(std::move(found)),
      // Only its first bytes are ever shown (describe_field), so only they
      // are kept: an error about a huge row does not hold a copy of it.
      row_id_(row_id.substr(0, 64)) {}

}  // namespace quorvane::cli
