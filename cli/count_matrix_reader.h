// Reader of the count matrix that `quorvane batch` takes, in the layout of
// RNA-seq count tables: a header line (a name for the ID column, then one
// name per sample), then one feature a line (its ID, then one count per
// sample).
//
//  - Comma- or tab-separated, decided by the header line (a tab there means
//    TSV); double-quoted fields, blank trimming, '#' comment lines, blank
//    lines and CRLF as in the long table.
//  - Sample names are unique and non-empty; IDs are non-empty. Names and IDs
//    hold no control characters (so TSV output stays one row a line).
//  - Every row has exactly 1 + samples fields; every count is a whole decimal
//    integer from 0 to 2147483647.
// Errors are InputErrors with the line, the column and, for a row, its ID.
//
// Rows can be parsed one line at a time (parse_matrix_row, what the threaded
// batch uses on chunks of lines), pulled from a stream (CountMatrixReader),
// or read whole from a buffer (parse_count_matrix).
#ifndef QUORVANE_CLI_COUNT_MATRIX_READER_H
#define QUORVANE_CLI_COUNT_MATRIX_READER_H

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "input_error.h"

namespace quorvane::host {

struct MatrixHeader {
    char delimiter = '\t';
    std::uint64_t line = 0;       // line number of the header in the input
    std::string id_column;        // may be empty (R's write.csv writes "")
    std::vector<std::string> samples;
};

struct MatrixRow {
    std::uint64_t line = 0;
    std::string id;
    std::vector<std::int32_t> counts;  // one per sample, in column order
};

// True for a line that holds no data: blank, or a '#' comment.
bool is_skipped_line(std::string_view line) noexcept;

// Parses a header line (without its line end; a trailing '\r' is dropped).
MatrixHeader parse_matrix_header(std::string_view line, const std::string& source,
                                 std::uint64_t line_number);

// Parses one data line into `row`, reusing its storage. The line must not be
// a skipped line. Throws InputError.
void parse_matrix_row(std::string_view line, std::uint64_t line_number,
                      const MatrixHeader& header, const std::string& source,
                      MatrixRow& row);

// Pulls rows from a stream. The constructor reads through the header and
// throws InputError if there is none.
class CountMatrixReader {
public:
    CountMatrixReader(std::istream& in, std::string source);
    const MatrixHeader& header() const noexcept { return header_; }
    // Reads the next data row into `row`; false at the end of the input.
    bool next(MatrixRow& row);

private:
    bool next_data_line(std::string& line);
    std::istream& in_;
    std::string source_;
    MatrixHeader header_;
    std::uint64_t line_number_ = 0;
    std::string line_;
};

struct CountMatrix {
    MatrixHeader header;
    std::vector<MatrixRow> rows;
};

// The whole matrix from a buffer; throws InputError on the first bad line,
// and for an input without a header line.
CountMatrix parse_count_matrix(std::string_view text, const std::string& source);

}  // namespace quorvane::host

#endif
