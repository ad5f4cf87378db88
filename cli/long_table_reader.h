// Reader of the long table that `quorvane estimate`, `score` and `profile`
// take: one observation a line, a group and a count. One reading feeds
// either an array of the counts or a histogram of them.
//
//  - By default two fields, `group,count`. With columns given (a header name
//    or a 1-based position each, --group and --count), any number of fields,
//    the same on every line; R's write.csv layout (a first column of row
//    names, named "") and a header one name short of the rows (R's
//    write.table: no name for the row names) work with names as with
//    positions.
//  - Comma-, tab- or semicolon-separated, or by blanks as R's write.table
//    writes by default (detail::choose_delimiter: from the first lines,
//    never a guess between two that read alike), or the given delimiter. Fields may be double-quoted ("" inside is one quote) and are
//    trimmed of surrounding blanks. A line may end in one more, empty field
//    (a delimiter at the end of every line).
//  - Blank lines and lines whose first non-blank character is '#' are
//    skipped; CRLF line ends and a UTF-8 byte order mark are accepted.
//  - The first data line is a header only when it plainly is one: with
//    columns named, the line naming them; otherwise when its count field
//    could name a column (detail::could_be_column_name: a word, not a
//    number, a missing-value marker such as `n/a`, a symbol such as `?`, a
//    quoted ` 5` or a full-width digit) and the line cannot be a row of the
//    table: its group is none of the table's groups (nor the third of a
//    table that has two without it), or with a group order none of the
//    order's, or it is one field short of the next line (R's write.table).
//    So `group,count` and `tension,breaks` are headers, while `A,five` in a
//    table with a group `A`, and `A,n/a` anywhere, are rows with a bad
//    count: an error on line 1, never a row left out. `header` in the
//    options says it instead of the text.
//  - A count is a whole number from 0 to 2147483647 however written (`5`,
//    `5.0`, `1e+05`, `+5`), by the rule of every front end (count_rules.h).
//  - Exactly three groups, coded by the host's group rule and worded by it
//    (host::GroupCoder): without a group order they are numbered in order
//    of first appearance and each has at least one observation; with one,
//    every group in the data must be in it and a group named there may have
//    no rows (size 0, mean 0).
//  - At most max_observations rows in all (the library's sizes and their
//    total are 32-bit).
// Anything else is an InputError naming the line and column.
#ifndef QUORVANE_CLI_LONG_TABLE_READER_H
#define QUORVANE_CLI_LONG_TABLE_READER_H

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "count_histogram.h"
#include "delimited_text.h"
#include "input_error.h"
#include "line_source.h"

namespace quorvane::cli {

struct LongTableOptions {
    // The three group names in the order the library receives them; empty
    // for the order of first appearance.
    std::vector<std::string> group_order;
    // Largest number of observations accepted. The default is the library's
    // limit; tests lower it to reach the error cheaply.
    std::int64_t max_observations = 2147483647;
    // The columns of the group and the count: a name from the header or a
    // 1-based position. Both empty: the two-column table group,count.
    std::string group_column, count_column;
    // The delimiter; 0 to detect it.
    char delimiter = 0;
    // Whether the first data line is a header (--header, --no-header), or
    // detected.
    HeaderLine header = HeaderLine::detect;
};

// What every reading of the table gives: the groups in order, and per
// group the number of observations and the exact sum of their counts.
struct LongTableGroups {
    std::array<std::string, 3> group_names;
    std::array<std::int64_t, 3> sizes{};
    std::array<std::int64_t, 3> sums{};
};

// Receives each checked observation, in input order: its group (0, 1 or 2,
// by the final order) and its count.
using ObservationSink = std::function<void(int group, std::int32_t count)>;

// Reads the table line by line and hands every observation to `sink`, so
// memory is the longest line and whatever the sink keeps. Throws InputError;
// `source` is the name used in messages.
LongTableGroups read_long_table(LineSource& lines, const std::string& source,
                                const LongTableOptions& options, const ObservationSink& sink);

struct LongTable : LongTableGroups {
    // Every count, pooled, in input order (the library's count vector).
    std::vector<std::int32_t> counts;
};

// The table with every count held: what the library's estimate and the
// score read.
LongTable read_long_table(LineSource& lines, const std::string& source,
                          const LongTableOptions& options = {});

// The table as a histogram of its counts (count_histogram.h): memory grows
// with the distinct counts, not with the observations; what the
// maximum-likelihood estimate reads.
struct LongTableHistogram : LongTableGroups {
    host::CountHistogram histogram;
};
LongTableHistogram read_long_table_histogram(LineSource& lines, const std::string& source,
                                             const LongTableOptions& options = {});

// For tests, fuzz targets and benchmarks only (the commands read through a
// LineSource): the array form from a buffer.
LongTable parse_long_table(std::string_view text, const std::string& source,
                           const LongTableOptions& options = {});

}  // namespace quorvane::cli

#endif
