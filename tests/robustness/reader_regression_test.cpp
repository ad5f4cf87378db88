// Inputs the reader fuzz targets found, kept as a table: the count matrix read
// whole from a buffer and row by row from a stream must agree (the same rows,
// or the same message), and accept or reject as the format says.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "count_matrix_reader.h"
#include "long_table_reader.h"

namespace {

using quorvane::cli::CountMatrix;
using quorvane::cli::CountMatrixReader;
using quorvane::cli::InputError;
using quorvane::cli::MatrixRow;

struct MatrixCase {
    const char* name;
    std::string text;
    bool accepted;
};
void PrintTo(const MatrixCase& c, std::ostream* os) { *os << c.name; }

// The rows as "line:id:count,count;" or the error message.
std::string from_buffer(const std::string& text) {
    try {
        const CountMatrix m = quorvane::cli::parse_count_matrix(text, "m.csv");
        std::string out = "header " + std::to_string(m.header.line) + ";";
        for (const MatrixRow& r : m.rows) {
            out += std::to_string(r.line) + ":" + r.id + ":";
            for (auto y : r.counts) out += std::to_string(y) + ",";
            out += ";";
        }
        return out;
    } catch (const InputError& e) {
        return std::string("error: ") + e.what();
    }
}

std::string from_stream(const std::string& text) {
    std::istringstream in(text);
    try {
        CountMatrixReader reader(in, "m.csv");
        std::string out = "header " + std::to_string(reader.header().line) + ";";
        MatrixRow r;
        while (reader.next(r)) {
            out += std::to_string(r.line) + ":" + r.id + ":";
            for (auto y : r.counts) out += std::to_string(y) + ",";
            out += ";";
        }
        return out;
    } catch (const InputError& e) {
        return std::string("error: ") + e.what();
    }
}

class ReaderRegression : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(ReaderRegression, BufferAndStreamAgree) {
    const MatrixCase& c = GetParam();
    const std::string buffer = from_buffer(c.text);
    EXPECT_EQ(buffer, from_stream(c.text));
    EXPECT_EQ(buffer.rfind("error: ", 0) != 0, c.accepted) << buffer;
}

INSTANTIATE_TEST_SUITE_P(
    CountMatrix, ReaderRegression,
    ::testing::Values(
        // A byte order mark alone on the first line leaves a blank line,
        // which holds no data: the header is line 2.
        MatrixCase{"byte_order_mark_then_blank_line", "\xEF\xBB\xBF\nid,a\nx,1\n", true},
        // Of "\r\r\n" only the last '\r' belongs to the line end; the other
        // is a control character in the last field, on every line.
        MatrixCase{"two_carriage_returns_header", "id,a\r\r\nx,1\n", false},
        MatrixCase{"two_carriage_returns_row", "id,a\nx,1\r\r\n", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ReaderRegression, LongTableTwoCarriageReturnsAreNotALineEnd) {
    EXPECT_THROW(quorvane::cli::parse_long_table("A,1\r\r\nB,2\nC,3\n", "t.csv"), InputError);
}

}  // namespace
