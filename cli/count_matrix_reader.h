// Reader of the count matrix that `quorvane batch` takes, in the layout of
// RNA-seq count tables: a header line (a name for the ID column, then one
// name per sample), then one feature a line (its ID, then one count per
// sample).
//
//  - Comma-, tab- or semicolon-separated, chosen from the header line and
//    the first row (detail::choose_delimiter), or given; double-quoted
//    fields, blank trimming, '#' comment lines (featureCounts' first line),
//    blank lines, CRLF and a trailing delimiter on every line as in the long
//    table.
//  - A header one name short of the rows is R's write.table layout (no name
//    for the row names): all its names are samples, and the header says so
//    (unnamed_id_column) for the note the command line prints. It is read
//    so only where that is unambiguous: with no design, or with a design
//    that names its first name as a sample (check_unnamed_id_column); a
//    header that lost a name (a cut or hand-edited file) would otherwise
//    shift every column by one.
//  - Sample names are unique and non-empty; IDs are non-empty. Names and IDs
//    hold no control characters (so TSV output stays one row a line).
//  - Every row has exactly 1 + samples fields; every count is a whole number
//    from 0 to 2147483647 however written (count_rules.h). Columns left out
//    (the samples a design does not name: annotation columns such as
//    featureCounts' Chr and Length) are not read at all.
// Errors are InputErrors with the line, the column and, for a row, its ID.
//
// Rows are parsed one line at a time (parse_matrix_row, what the threaded
// batch uses on chunks of lines) after the header (read_matrix_header);
// tests and benchmarks read a whole matrix from a buffer
// (parse_count_matrix).
#ifndef QUORVANE_CLI_COUNT_MATRIX_READER_H
#define QUORVANE_CLI_COUNT_MATRIX_READER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input_error.h"
#include "line_source.h"

namespace quorvane::cli {

struct MatrixHeader {
    char delimiter = '\t';
    std::uint64_t line = 0;       // line number of the header in the input
    std::string id_column;        // may be empty (R's write.csv writes "")
    std::vector<std::string> samples;
    // The header named no ID column: it had one field fewer than the rows.
    bool unnamed_id_column = false;
};

struct MatrixRow {
    std::uint64_t line = 0;
    std::string id;
    std::vector<std::int32_t> counts;  // one per sample read, in column order
};

// The group code of a sample column that is not read.
constexpr std::uint8_t column_left_out = 0xFF;

// Refuses a header one name short of the rows (unnamed_id_column) whose
// first name the design leaves out (`first_sample_read` false): R's
// write.table names samples only, so the layout is then no longer plain.
// Nothing to check for a full header. Throws InputError at the header line.
void check_unnamed_id_column(const MatrixHeader& header, const std::string& source,
                             bool first_sample_read);

// Reads the header (the first line that is not blank or a comment) from
// `lines`, looking at the row after it without taking it: it decides the
// delimiter where the header alone does not, and shows a header one field
// short. `delimiter` 0 means detect it. Throws InputError when there is no
// header.
MatrixHeader read_matrix_header(LineSource& lines, const std::string& source,
                                char delimiter = 0);

// Parses one data line into `row`, reusing its storage. The line must not be
// a skipped line. With `group_of_column` (one code per sample column), the
// columns coded column_left_out are skipped unread. Throws InputError.
void parse_matrix_row(std::string_view line, std::uint64_t line_number,
                      const MatrixHeader& header, const std::string& source,
                      MatrixRow& row, const std::vector<std::uint8_t>* group_of_column = nullptr);

struct CountMatrix {
    MatrixHeader header;
    std::vector<MatrixRow> rows;
};

// For tests, fuzz targets and benchmarks only (the command reads through
// read_matrix_header and parse_matrix_row): the whole matrix from a buffer,
// handed to the reader `block_size` bytes at a time. Throws InputError on
// the first bad line, and for an input without a header line.
CountMatrix parse_count_matrix(std::string_view text, const std::string& source,
                               std::size_t block_size = std::size_t{1} << 18);

}  // namespace quorvane::cli

#endif
