// The tab-separated tables the tests read (the fixtures every front end
// shares, the reference cases): a header line, then one row a line, fields
// split at every tab and list fields at every comma.
#ifndef QUORVANE_TESTS_SUPPORT_TSV_TABLE_H
#define QUORVANE_TESTS_SUPPORT_TSV_TABLE_H

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane::test_support {

// s cut at every sep, empty fields kept: n separators give n + 1 fields
// ("a,,b" three, "a," two), and "" gives none.
inline std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(s);
    while (std::getline(in, item, sep)) out.push_back(item);
    if (!s.empty() && s.back() == sep) out.emplace_back();
    return out;
}

struct Table {
    bool readable = false;  // the file could be opened
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;  // blank lines skipped
};

inline Table read_table(const std::string& path) {
    Table table;
    std::ifstream in(path);
    table.readable = static_cast<bool>(in);
    std::string line;
    if (std::getline(in, line)) table.header = split(line, '\t');
    while (std::getline(in, line))
        if (!line.empty()) table.rows.push_back(split(line, '\t'));
    return table;
}

}  // namespace quorvane::test_support

#endif  // QUORVANE_TESTS_SUPPORT_TSV_TABLE_H
