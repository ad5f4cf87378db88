// Inputs the reader fuzz targets found, kept as a table: the count matrix read
// in blocks of any size must agree (the same rows, or the same message), and accept or reject as the format says. And files
// as R writes them, read as the formats promise.
#include <gtest/gtest.h>

#include <string>

#include "count_matrix_reader.h"
#include "input_file.h"
#include "long_table_reader.h"

namespace {

using quorvane::cli::CountMatrix;
using quorvane::cli::InputError;
using quorvane::cli::MatrixRow;

struct MatrixCase {
    const char* name;
    std::string text;
    bool accepted;
};
void PrintTo(const MatrixCase& c, std::ostream* os) { *os << c.name; }

// The rows as "line:id:count,count;" or the error message, the text handed
// to the reader in blocks of `block_size` bytes.
std::string rows_of(const std::string& text, std::size_t block_size) {
    try {
        const CountMatrix m = quorvane::cli::parse_count_matrix(text, "m.csv", block_size);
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

class ReaderRegression : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(ReaderRegression, EveryBlockSizeAgrees) {
    const MatrixCase& c = GetParam();
    const std::string buffer = rows_of(c.text, std::size_t{1} << 18);
    for (std::size_t block : {1u, 2u, 3u, 7u}) EXPECT_EQ(buffer, rows_of(c.text, block)) << block;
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

// R's write.table(df) and write.table(m) with every default: blanks between
// fields, every string quoted, a header with no name for the row names. The
// table must read as the same data as the example CSV; the matrix with its
// quoted IDs (one with a blank in it) and the short header.
TEST(FilesRWrites, WriteTableDefaultsAreRead) {
#ifdef QUORVANE_TEST_UNDER_EMULATOR
    GTEST_SKIP() << "the fixtures' paths are the build machine's";
#else
    quorvane::cli::LongTableOptions columns;
    columns.group_column = "tension";
    columns.count_column = "breaks";
    quorvane::cli::InputFile r_file(QUORVANE_R_FILES "/warpbreaks_write_table.txt");
    quorvane::cli::LineSource r_lines = r_file.lines();
    const auto from_r = quorvane::cli::read_long_table(r_lines, r_file.name(), columns);
    quorvane::cli::InputFile csv_file(QUORVANE_EXAMPLES "/warpbreaks.csv");
    quorvane::cli::LineSource csv_lines = csv_file.lines();
    const auto from_csv = quorvane::cli::read_long_table(csv_lines, csv_file.name());
    EXPECT_EQ(from_r.group_names, (std::array<std::string, 3>{"L", "M", "H"}));
    EXPECT_EQ(from_r.group_names, from_csv.group_names);
    EXPECT_EQ(from_r.sizes, from_csv.sizes);
    EXPECT_EQ(from_r.counts, from_csv.counts);
    EXPECT_EQ(from_r.counts.size(), 54u);

    quorvane::cli::InputFile m_file(QUORVANE_R_FILES "/counts_write_table.txt");
    const CountMatrix m = quorvane::cli::parse_count_matrix(m_file.read_all(), m_file.name());
    EXPECT_TRUE(m.header.unnamed_id_column);
    EXPECT_EQ(m.header.samples, (std::vector<std::string>{"a1", "a2", "b1", "b2", "c1", "c2"}));
    ASSERT_EQ(m.rows.size(), 2u);
    EXPECT_EQ(m.rows[0].id, "gene 1");
    EXPECT_EQ(m.rows[0].counts, (std::vector<std::int32_t>{5, 0, 7, 12, 3, 4}));
    EXPECT_EQ(m.rows[1].id, "gene2");
    EXPECT_EQ(m.rows[1].counts, (std::vector<std::int32_t>{9, 1, 0, 2, 8, 6}));
#endif
}

}  // namespace
