// Which of the three groups each sample column of a count matrix belongs to,
// from `--groups g1,g2,...` (one label per sample column) or from a design
// file of `sample,group` lines.
//
// The groups are numbered in the order they first appear across the matrix's
// sample columns, the default of every front end (group_coding.h), so that a
// matrix row gives the library the same counts and groups, in the same
// order, as the long table made from that row.
#ifndef QUORVANE_CLI_SAMPLE_GROUPS_H
#define QUORVANE_CLI_SAMPLE_GROUPS_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "count_matrix_reader.h"
#include "input_error.h"
#include "line_source.h"

namespace quorvane::cli {

struct SampleGroups {
    std::array<std::string, 3> names;
    // For each sample column: 0, 1 or 2, or column_left_out for a sample
    // the design does not name.
    std::vector<std::uint8_t> group_of_column;
    // The groups of the columns that are read, in column order: one for each
    // count of a row as parse_matrix_row gives it.
    std::vector<std::uint8_t> group_of_count;
    std::array<std::int32_t, 3> sizes{};
    // The samples left out, in column order.
    std::vector<std::string> left_out;
};

// `labels` holds one group label per sample column. Throws InputError
// (source "--groups") for a wrong number of labels or not exactly 3 groups.
SampleGroups groups_from_labels(const MatrixHeader& header,
                                const std::vector<std::string>& labels);

// A design file: `sample,group` lines (comma, tab or semicolon, detected as
// in the long table, or `delimiter`), '#' comments and blank lines skipped.
// The first line is a header when it cannot be a line of the design: its
// sample field names no sample of the matrix and its group field is the
// group of no other line (`ctrl1,control` beside `ctrl_2,control` is a
// misspelt sample, an error). Every sample it names must be one of the
// matrix's, once; the samples it does not name are left out (annotation
// columns, samples of no interest); exactly 3 groups. Throws InputError.
SampleGroups read_design(LineSource& lines, const std::string& source,
                         const MatrixHeader& header, char delimiter = 0);
SampleGroups parse_design(std::string_view text, const std::string& source,
                          const MatrixHeader& header);

// "3 samples the design does not name are left out: Chr, Start, End", the
// first few named; empty when none is.
std::string left_out_note(const SampleGroups& groups);

}  // namespace quorvane::cli

#endif
