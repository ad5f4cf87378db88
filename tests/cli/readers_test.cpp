// The readers of the command-line host: what they accept, and for each kind
// of bad input the position and wording of the error. The tables follow the
// files people have: spreadsheet and R exports, European CSV, featureCounts,
// gzip-compressed and unterminated input.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#ifdef _WIN32
#  include <process.h>
#else
#  include <sys/stat.h>
#  include <unistd.h>
#endif

#include "count_matrix_reader.h"
#include "count_rules.h"
#include "input_file.h"
#include "line_source.h"
#include "long_table_reader.h"
#include "sample_groups.h"
#include "usage_error.h"

namespace {

namespace host = quorvane::host;
using namespace quorvane::cli;

// --- A count written as text ------------------------------------------------

struct CountText {
    const char* text;
    host::CountProblem problem;
    std::int32_t value;  // when problem is none
};

// The rule is decided on the digits, so it must hold where a double would
// round: 2147483646.0000000001 reads as the whole 2147483646.0 in double,
// and 1e-400 as 0.
TEST(CountText, DecidedExactlyOnTheDecimalText) {
    const std::string many_zeros(400, '0');
    const std::string one_then_zeros = "1" + many_zeros + "e-400";
    const std::string tiny = "0." + many_zeros + "1";
    const CountText cases[] = {
        {"0", host::CountProblem::none, 0},
        {"5", host::CountProblem::none, 5},
        {"+5", host::CountProblem::none, 5},
        {"-0", host::CountProblem::none, 0},
        {"-0.0e-7", host::CountProblem::none, 0},
        {"5.0", host::CountProblem::none, 5},
        {"5.", host::CountProblem::none, 5},
        {"0.5e1", host::CountProblem::none, 5},
        {"1e+05", host::CountProblem::none, 100000},
        {"1E5", host::CountProblem::none, 100000},
        {"007", host::CountProblem::none, 7},
        {"2147483647", host::CountProblem::none, 2147483647},
        {"2147483647.000", host::CountProblem::none, 2147483647},
        {"2.147483647e9", host::CountProblem::none, 2147483647},
        {"21474836470e-1", host::CountProblem::none, 2147483647},
        {one_then_zeros.c_str(), host::CountProblem::none, 1},
        {"0e999999999999999999999", host::CountProblem::none, 0},
        {"2147483648", host::CountProblem::too_large, 0},
        {"2147483647.5", host::CountProblem::too_large, 0},
        {"99999999999999999999", host::CountProblem::too_large, 0},
        {"1e400", host::CountProblem::too_large, 0},
        {"1e999999999999999999999", host::CountProblem::too_large, 0},
        {"inf", host::CountProblem::too_large, 0},
        {"+Infinity", host::CountProblem::too_large, 0},
        {"2147483646.0000000001", host::CountProblem::fractional, 0},
        {"5.5", host::CountProblem::fractional, 0},
        {".5", host::CountProblem::fractional, 0},
        {"1e-400", host::CountProblem::fractional, 0},
        {tiny.c_str(), host::CountProblem::fractional, 0},
        {"-1", host::CountProblem::negative, 0},
        {"-0.5", host::CountProblem::negative, 0},
        {"-inf", host::CountProblem::negative, 0},
        {"", host::CountProblem::missing, 0},
        {"NA", host::CountProblem::missing, 0},
        {"NaN", host::CountProblem::missing, 0},
        {"nan", host::CountProblem::missing, 0},
        {"N/A", host::CountProblem::missing, 0},
        {"x", host::CountProblem::not_a_number, 0},
        {"1,5", host::CountProblem::not_a_number, 0},
        {"0x10", host::CountProblem::not_a_number, 0},
        {"1e", host::CountProblem::not_a_number, 0},
        {"1e+", host::CountProblem::not_a_number, 0},
        {"e5", host::CountProblem::not_a_number, 0},
        {".", host::CountProblem::not_a_number, 0},
        {"+", host::CountProblem::not_a_number, 0},
        {"--1", host::CountProblem::not_a_number, 0},
        {"1.2.3", host::CountProblem::not_a_number, 0},
        {"5 ", host::CountProblem::not_a_number, 0},
        {"na", host::CountProblem::not_a_number, 0},
    };
    for (const CountText& c : cases) {
        std::int32_t value = -1;
        EXPECT_EQ(host::count_problem(std::string_view(c.text), value), c.problem) << "'" << c.text << "'";
        if (c.problem == host::CountProblem::none) EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    }
}

// --- Long tables ------------------------------------------------------------

struct GoodTable {
    const char* name;
    const char* text;
    const char* group_column;
    const char* count_column;
    std::array<std::string, 3> names;
    std::vector<std::int32_t> counts;
};

class LongTableReads : public ::testing::TestWithParam<GoodTable> {};

TEST_P(LongTableReads, TheGroupsAndCounts) {
    const GoodTable& c = GetParam();
    LongTableOptions o;
    o.group_column = c.group_column;
    o.count_column = c.count_column;
    const LongTable t = parse_long_table(c.text, "t.csv", o);
    EXPECT_EQ(t.group_names, c.names);
    EXPECT_EQ(t.counts, c.counts);
    std::array<std::int64_t, 3> sizes{}, sums{};
    // Counts are pooled in input order; the tables below give one group a
    // line in turn, so the first three counts are one of each group.
    for (std::size_t i = 0; i < t.counts.size(); ++i) {
        ++sizes[i % 3];
        sums[i % 3] += t.counts[i];
    }
    EXPECT_EQ(t.sizes, sizes);
    EXPECT_EQ(t.sums, sums);
    // The histogram reading, what the maximum-likelihood estimate reads,
    // gives the same groups and the counts' distinct values with their
    // multiplicities.
    LineSource lines = lines_of_text(c.text, "t.csv");
    const LongTableHistogram h = read_long_table_histogram(lines, "t.csv", o);
    EXPECT_EQ(h.group_names, c.names);
    EXPECT_EQ(h.sizes, sizes);
    EXPECT_EQ(h.sums, sums);
    std::vector<std::int32_t> expanded;
    for (std::size_t i = 0; i < h.histogram.values.size(); ++i)
        expanded.insert(expanded.end(), h.histogram.multiplicities[i], h.histogram.values[i]);
    std::vector<std::int32_t> sorted = c.counts;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(expanded, sorted);
    EXPECT_EQ(h.histogram.sizes, sizes);
    EXPECT_EQ(h.histogram.sums, sums);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LongTableReads,
    ::testing::Values(
        // A comment, a header, CRLF, quoted names with blanks around them, a
        // blank line, no final newline.
        GoodTable{"every_feature_of_the_format",
                  "# breaks by tension\r\n\"tension\" , \"breaks\"\r\nM,3\r\n\"L\", 10\n\nH,2147483647\r\nM,0\nL,1",
                  "", "", {"M", "L", "H"}, {3, 10, 2147483647, 0, 1}},
        GoodTable{"tsv_without_header_with_utf8_mark", "\xEF\xBB\xBF" "a b\t1\nc,d\t2\ne\t3\n",
                  "", "", {"a b", "c,d", "e"}, {1, 2, 3}},
        GoodTable{"counts_as_r_and_python_write_them", "A,1e+05\nB,5.0\nC,+3\n",
                  "", "", {"A", "B", "C"}, {100000, 5, 3}},
        GoodTable{"trailing_delimiter_on_every_line", "group,count,\nA,1,\nB,2,\nC,3,\n",
                  "", "", {"A", "B", "C"}, {1, 2, 3}},
        GoodTable{"semicolon_european_csv", "groupe;nombre\nA;1\nB;2\nC;3\n",
                  "", "", {"A", "B", "C"}, {1, 2, 3}},
        // R's write.csv(df): a nameless first column of row names.
        GoodTable{"r_write_csv_by_name",
                  "\"\",\"breaks\",\"wool\",\"tension\"\n\"1\",26,\"A\",\"L\"\n\"2\",30,\"A\",\"M\"\n\"3\",54,\"B\",\"H\"\n",
                  "tension", "breaks", {"L", "M", "H"}, {26, 30, 54}},
        GoodTable{"r_write_csv_by_position",
                  "\"\",\"breaks\",\"wool\",\"tension\"\n\"1\",26,\"A\",\"L\"\n\"2\",30,\"A\",\"M\"\n\"3\",54,\"B\",\"H\"\n",
                  "4", "2", {"L", "M", "H"}, {26, 30, 54}},
        // R's write.table(df, sep = "\t"): the header has no name for the
        // row names, so its names are the last columns.
        GoodTable{"r_write_table_header_one_short",
                  "breaks\twool\ttension\n1\t26\tA\tL\n2\t30\tA\tM\n3\t54\tB\tH\n",
                  "tension", "breaks", {"L", "M", "H"}, {26, 30, 54}},
        GoodTable{"r_write_table_by_position",
                  "breaks\twool\ttension\n1\t26\tA\tL\n2\t30\tA\tM\n3\t54\tB\tH\n",
                  "4", "2", {"L", "M", "H"}, {26, 30, 54}},
        GoodTable{"positions_without_header", "x;L;9\ny;M;8\nz;H;7\n",
                  "2", "3", {"L", "M", "H"}, {9, 8, 7}},
        // A word where the count goes, on a line whose group the table does
        // not have: a header, by position too.
        GoodTable{"word_header_by_position", "id;group;reads\n1;L;9\n2;M;8\n3;H;7\n",
                  "2", "3", {"L", "M", "H"}, {9, 8, 7}},
        // R's write.table(df) as it writes by default: blanks between
        // fields, every name quoted, no name for the row names.
        GoodTable{"r_write_table_default",
                  "\"breaks\" \"wool\" \"tension\"\n\"1\" 26 \"A\" \"L\"\n\"2\" 30 \"A\" \"M\"\n\"3\" 54 \"B\" \"H\"\n",
                  "tension", "breaks", {"L", "M", "H"}, {26, 30, 54}},
        GoodTable{"blank_separated_runs", "A 1\nB   2\n C\t3 \n", "", "", {"A", "B", "C"}, {1, 2, 3}},
        // A comma inside a TSV's field: the second line shows it is no
        // delimiter.
        GoodTable{"second_line_settles_the_delimiter", "c,d\t2\ne\t3\nf\t4\n",
                  "", "", {"c,d", "e", "f"}, {2, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LongTableReader, GroupOrderAllowsAGroupWithoutRows) {
    LongTableOptions o;
    o.group_order = {"z", "y", "x"};
    const LongTable t = parse_long_table("x,4\ny,5\nx,6\n", "t.csv", o);
    EXPECT_EQ(t.sizes, (std::array<std::int64_t, 3>{0, 1, 2}));
    EXPECT_EQ(t.sums, (std::array<std::int64_t, 3>{0, 5, 10}));
}

// --header and --no-header say what the text need not show.
TEST(LongTableReader, HeaderOptionOverridesTheText) {
    LongTableOptions o;
    o.header = HeaderLine::present;
    const LongTable with = parse_long_table("A,1\nB,2\nC,3\nA,4\n", "t.csv", o);
    EXPECT_EQ(with.group_names, (std::array<std::string, 3>{"B", "C", "A"}));
    EXPECT_EQ(with.counts, (std::vector<std::int32_t>{2, 3, 4}));
    o.header = HeaderLine::absent;
    const LongTable without = parse_long_table("A,1\nB,2\nC,3\n", "t.csv", o);
    EXPECT_EQ(without.counts, (std::vector<std::int32_t>{1, 2, 3}));
    // Names need a header line.
    o.group_column = "g";
    o.count_column = "2";
    EXPECT_THROW(parse_long_table("A,1\n", "t.csv", o), host::UsageError);
}

TEST(LongTableReader, SumsDoNotOverflowThirtyTwoBits) {
    std::string text;
    for (int i = 0; i < 4; ++i) text += "A,2147483647\n";
    text += "B,1\nC,1\n";
    EXPECT_EQ(parse_long_table(text, "t").sums[0], 4 * std::int64_t{2147483647});
}

// The lines below read alike at ',' and ';' (an error without the option).
TEST(LongTableReader, GivenDelimiterSettlesWhatTheTextCannot) {
    LongTableOptions o;
    o.delimiter = ',';
    const LongTable t = parse_long_table("L;2,0\nM;3,5\nH;1,0\n", "t.csv", o);
    EXPECT_EQ(t.group_names, (std::array<std::string, 3>{"L;2", "M;3", "H;1"}));
    EXPECT_EQ(t.counts, (std::vector<std::int32_t>{0, 5, 0}));
}

struct BadInput {
    const char* name;
    const char* text;
    const char* message;  // the full what()
};

class LongTableRejects : public ::testing::TestWithParam<BadInput> {};

// Case names choose options: order_ a group order, columns_ --group g
// --count n, positions_ --group 2 --count 3, no_header_ --no-header,
// too_many_ an observation limit of 3.
TEST_P(LongTableRejects, WithPositionAndWhatWasExpected) {
    const BadInput& c = GetParam();
    const std::string name = c.name;
    LongTableOptions o;
    if (name.rfind("order_", 0) == 0) o.group_order = {"A", "B", "C"};
    if (name.rfind("columns_", 0) == 0) {
        o.group_column = "g";
        o.count_column = "n";
    }
    if (name.rfind("positions_", 0) == 0) {
        o.group_column = "2";
        o.count_column = "3";
    }
    if (name.rfind("no_header_", 0) == 0) o.header = HeaderLine::absent;
    if (name.rfind("too_many_", 0) == 0) o.max_observations = 3;
    try {
        parse_long_table(c.text, "in.csv", o);
        FAIL() << "accepted";
    } catch (const InputError& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
    // The histogram reading rejects it with the same message.
    try {
        LineSource lines = lines_of_text(c.text, "in.csv");
        read_long_table_histogram(lines, "in.csv", o);
        FAIL() << "accepted as a histogram";
    } catch (const InputError& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LongTableRejects,
    ::testing::Values(
        BadInput{"fraction", "A,1\nB,2.5\nC,1\n", "in.csv:2:3: expected a whole number from 0 to 2147483647, found 2.5 (not a whole number)"},
        BadInput{"exponent_too_large", "A,1\nB,1e400\nC,1\n", "in.csv:2:3: expected a whole number from 0 to 2147483647, found 1e400 (larger than 2147483647)"},
        BadInput{"inf_is_no_header", "A,inf\nB,2\nC,1\n", "in.csv:1:3: expected a whole number from 0 to 2147483647, found inf (larger than 2147483647)"},
        // A first line is a header only when it cannot be data.
        BadInput{"missing_count_on_first_line", "A,NA\nB,2\nC,1\n", "in.csv:1:3: expected a whole number from 0 to 2147483647, found NA (missing)"},
        BadInput{"bad_count_on_first_line", "A,2.5x\nB,2\nC,1\n", "in.csv:1:3: expected a whole number from 0 to 2147483647, found '2.5x' (not a number)"},
        // A first count that is no number is a header only when the line
        // plainly is one: never a missing-value marker, a symbol, a quoted
        // blank or a full-width digit; a word only where the line's group is
        // not one of the table's (or of the order's). Else it is the row it
        // looks like, with a bad count, not a row left out.
        BadInput{"first_count_na_in_lower_case", "A,n/a\nB,2\nC,1\n", "in.csv:1:3: expected a whole number from 0 to 2147483647, found 'n/a' (not a number)"},
        BadInput{"first_count_question_mark", "A,?\nB,2\nC,1\n", "in.csv:1:3: expected a whole number from 0 to 2147483647, found '?' (not a number)"},
        BadInput{"first_count_quoted_with_a_blank", "A,\" 5\"\nB,2\nC,1\n", "in.csv:1:3: expected a whole number from 0 to 2147483647, found ' 5' (not a number)"},
        BadInput{"first_count_full_width_digit", "A,\xEF\xBC\x95\nB,2\nC,1\n", "in.csv:1:3: expected a whole number from 0 to 2147483647, found '\xEF\xBC\x95' (not a number)"},
        BadInput{"first_count_a_word_in_a_known_group", "A,five\nB,2\nC,1\nA,4\n", "in.csv:1:3: expected a whole number from 0 to 2147483647, found 'five' (not a number)"},
        BadInput{"order_first_count_a_word_in_the_order", "B,five\nA,2\nC,1\n", "in.csv:1:3: expected a whole number from 0 to 2147483647, found 'five' (not a number)"},
        BadInput{"positions_first_count_a_word_in_a_known_group", "1;A;five\n2;B;2\n3;C;1\n4;A;4\n", "in.csv:1:5: expected a whole number from 0 to 2147483647, found 'five' (not a number)"},
        BadInput{"no_header_first_line_is_a_row", "group,count\nA,1\nB,2\nC,1\n", "in.csv:1:7: expected a whole number from 0 to 2147483647, found 'count' (not a number)"},
        // A header, and the error is the table's.
        BadInput{"word_header_and_two_groups", "group,count\nA,1\nB,2\n", "in.csv: expected exactly 3 groups, found 2 ('A', 'B')"},
        BadInput{"letters_after_header", "g,c\nA,x\nB,2\nC,1\n", "in.csv:2:3: expected a whole number from 0 to 2147483647, found 'x' (not a number)"},
        BadInput{"empty_count", "A,1\nB,\nC,1\n", "in.csv:2:3: expected a whole number from 0 to 2147483647, found an empty field (missing)"},
        BadInput{"negative", "A,1\nB,-1\nC,1\n", "in.csv:2:3: expected a whole number from 0 to 2147483647, found -1 (negative)"},
        BadInput{"above_int32", "A,1\nB,2147483648\nC,1\n", "in.csv:2:3: expected a whole number from 0 to 2147483647, found 2147483648 (larger than 2147483647)"},
        BadInput{"long_count_is_cut", "A,1\nB,123456789012345678901234567890123456789012345678901234567890\n", "in.csv:2:3: expected a whole number from 0 to 2147483647, found '1234567890123456789012345678901234567890...' (larger than 2147483647)"},
        BadInput{"three_fields", "A,1\nB,2,3\nC,1\n", "in.csv:2: expected 2 fields (group,count), found 3 (pick two with --group and --count)"},
        BadInput{"r_write_csv_without_columns", "\"\",\"g\",\"n\"\n\"1\",\"A\",1\n", "in.csv:1: expected 2 fields (group,count), found 3 (pick two with --group and --count)"},
        BadInput{"one_field_tsv", "A\t1\nB\nC\t1\n", "in.csv:2: expected 2 fields (group\tcount), found 1"},
        BadInput{"empty_group", "A,1\n ,2\nC,1\n", "in.csv:2:2: expected a group name, found an empty field"},
        BadInput{"control_character", "A,1\nB\x01,2\nC,1\n", "in.csv:2:1: expected a group name without control characters, found 'B\\x01'"},
        // The group rule's words are the host's (GroupCoder), as in R and Python.
        BadInput{"long_fourth_group", "A,1\nB,2\nC,3\nDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD\xC3\xA9\xC3\xA9xxxxxxxx,4\n", "in.csv:4:1: expected exactly 3 groups ('A', 'B', 'C'), found a fourth, 'DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD\xC3\xA9...'"},
        BadInput{"unterminated_quote", "A,1\n\"B,2\nC,1\n", "in.csv:2:1: expected a closing quote before the end of the line"},
        BadInput{"blanks_text_after_quote", "\"A\" 1\n\"B\"x 2\n", "in.csv:2:4: expected a blank after the closing quote, found 'x'"},
        BadInput{"text_after_quote", "A,1\n\"B\"x,2\nC,1\n", "in.csv:2:4: expected a delimiter after the closing quote, found 'x'"},
        // A European CSV without header: group `L;2` and count 0, or group
        // `L` and count `2,0`? Never a guess.
        BadInput{"two_delimiters_alike", "L;2,0\nM;3,5\nH;1,0\n", "in.csv:1: expected one delimiter that splits the lines (or --delimiter), found lines that split alike at ',' and ';'"},
        BadInput{"classic_mac_line_ends", "group,count\rA,1\rB,2\rC,3\r", "in.csv:1: expected lines that end in LF or CRLF, found lines that end in CR alone (classic Mac OS text; convert it, e.g. tr '\\r' '\\n')"},
        BadInput{"two_groups", "A,1\nB,2\nA,3\n", "in.csv: expected exactly 3 groups, found 2 ('A', 'B')"},
        BadInput{"four_groups", "A,1\nB,2\nC,3\nD,4\n", "in.csv:4:1: expected exactly 3 groups ('A', 'B', 'C'), found a fourth, 'D'"},
        BadInput{"empty", "", "in.csv: expected rows of group and count, found no data"},
        BadInput{"only_comments_and_header", "# nothing\n\ngroup,count\n", "in.csv: expected rows of group and count, found no data"},
        BadInput{"order_unknown_group", "A,1\nD,2\n", "in.csv:2:1: expected one of the groups 'A', 'B', 'C', found 'D'"},
        BadInput{"too_many_observations", "A,1\nB,2\nC,3\nA,4\n", "in.csv:4: expected at most 3 observations, found more"},
        BadInput{"columns_not_in_header", "id,group,count\n1,A,1\n", "in.csv:1: expected a column named 'g' (--group) in the header, found 'id', 'group', 'count'"},
        BadInput{"columns_ragged_line", "id,g,n\n1,A,1\n2,B\n", "in.csv:3: expected 3 fields (as on line 1), found 2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LongTableReader, PositionsAreCheckedAgainstTheWidth) {
    LongTableOptions o;
    o.group_column = "1";
    o.count_column = "4";
    try {
        parse_long_table("A,1,2\n", "in.csv", o);
        FAIL() << "accepted";
    } catch (const InputError& e) {
        EXPECT_STREQ(e.what(), "in.csv:1: expected a column 4 (--count), found a line of 3 fields");
    }
}

// A file name is shown like data: a newline or an escape sequence in it
// cannot forge a line of the message or move the terminal's cursor.
TEST(InputError, EscapesTheSourceAndCutsTheRowId) {
    const InputError e("a\nb\x1b[2J.csv", 3, 4, "x", "y", std::string(100, 'g') + "\n");
    EXPECT_STREQ(e.what(), ("a\\x0Ab\\x1B[2J.csv:3:4: row '" + std::string(40, 'g') +
                            "...': expected x, found y").c_str());
}

// --- Count matrices ---------------------------------------------------------

TEST(CountMatrixReader, ReadsHeaderAndRows) {
    const CountMatrix m = parse_count_matrix(
        "# exported\n\"\",\"s1\",\"s2\",\"s3\"\r\n\"g 1\",1,2,3\r\ng2, 0 ,\"5\",2147483647", "m.csv");
    EXPECT_EQ(m.header.delimiter, ',');
    EXPECT_EQ(m.header.line, 2u);
    EXPECT_EQ(m.header.id_column, "");
    EXPECT_FALSE(m.header.unnamed_id_column);
    EXPECT_EQ(m.header.samples, (std::vector<std::string>{"s1", "s2", "s3"}));
    ASSERT_EQ(m.rows.size(), 2u);
    EXPECT_EQ(m.rows[0].id, "g 1");
    EXPECT_EQ(m.rows[0].counts, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(m.rows[1].id, "g2");
    EXPECT_EQ(m.rows[1].line, 4u);
    EXPECT_EQ(m.rows[1].counts, (std::vector<std::int32_t>{0, 5, 2147483647}));

    // Handed over a byte at a time, every line end falls at a block's edge.
    const CountMatrix small = parse_count_matrix("id\ta\tb\tc\n\nx\t1\t2\t3\n", "m.tsv", 1);
    ASSERT_EQ(small.rows.size(), 1u);
    EXPECT_EQ(small.rows[0].line, 3u);
    EXPECT_EQ(small.rows[0].counts, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST(CountMatrixReader, ReadsTheLayoutsToolsWrite) {
    const struct {
        const char* name;
        const char* text;
        std::vector<std::string> samples;
        bool unnamed_id_column;
        std::vector<std::int32_t> first_row;
    } cases[] = {
        // R's write.table(m): no name for the row names.
        {"header_one_short", "s1\ts2\ts3\ng1\t1\t2\t3\n", {"s1", "s2", "s3"}, true, {1, 2, 3}},
        {"trailing_delimiter", "id\ts1\ts2\ts3\t\ng1\t1\t2\t3\t\ng2\t4\t5\t6\n", {"s1", "s2", "s3"}, false, {1, 2, 3}},
        {"short_header_and_trailing_delimiter", "s1,s2,s3,\ng1,1,2,3,\n", {"s1", "s2", "s3"}, true, {1, 2, 3}},
        {"semicolon", "id;s1;s2;s3\ng1;1;2.0;3e0\n", {"s1", "s2", "s3"}, false, {1, 2, 3}},
        // R's write.table(m) with its defaults: blanks, quotes, the short header.
        {"r_write_table_default", "\"s1\" \"s2\" \"s3\"\n\"g1\" 1 2 3\n", {"s1", "s2", "s3"}, true, {1, 2, 3}},
        {"blanks_unquoted", "id  s1 s2 s3\ng1 1  2 3 \n", {"s1", "s2", "s3"}, false, {1, 2, 3}},
        // A comma in a TSV's sample names; the first row shows it is no delimiter.
        {"comma_in_tsv_names", "id\tA, rep 1\tB, rep 1\tC\ng1\t1\t2\t3\n", {"A, rep 1", "B, rep 1", "C"}, false, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        const CountMatrix m = parse_count_matrix(c.text, "m.tsv");
        EXPECT_EQ(m.header.samples, c.samples) << c.name;
        EXPECT_EQ(m.header.unnamed_id_column, c.unnamed_id_column) << c.name;
        ASSERT_FALSE(m.rows.empty()) << c.name;
        EXPECT_EQ(m.rows[0].id, "g1") << c.name;
        EXPECT_EQ(m.rows[0].counts, c.first_row) << c.name;
    }
}

// Columns left out are not read at all: featureCounts' annotation columns
// hold `chr1;chr1` and strands, quoted or not, and on both paths of the row
// parser (plain fields, and a quoted ID) they must not be taken as counts.
TEST(CountMatrixReader, SkipsColumnsLeftOutUnread) {
    const MatrixHeader h = parse_count_matrix("# featureCounts\nGeneid\tChr\tLength\ta\tb\tc\n", "fc.tsv").header;
    const std::vector<std::uint8_t> groups = {column_left_out, column_left_out, 0, 1, 2};
    MatrixRow row;
    for (const char* line : {"g1\tchr1;chr1\t1735\t5\t0\t7", "\"g1\"\t\"chr1;chr1\"\t1735\t5\t0\t7"}) {
        parse_matrix_row(line, 3, h, "fc.tsv", row, &groups);
        EXPECT_EQ(row.id, "g1") << line;
        EXPECT_EQ(row.counts, (std::vector<std::int32_t>{5, 0, 7})) << line;
    }
    try {
        parse_matrix_row("g1\tchr1\t1735\t5\t0\tx", 3, h, "fc.tsv", row, &groups);
        FAIL() << "accepted";
    } catch (const InputError& e) {
        EXPECT_STREQ(e.what(), "fc.tsv:3:18: row 'g1': expected a whole number from 0 to 2147483647, found 'x' (not a number)");
    }
}

// A short header is R's layout only where nothing contradicts it: a design
// that leaves out its first name says the header lost a name instead.
TEST(CountMatrixReader, ShortHeaderNeedsItsFirstNameToBeASample) {
    const CountMatrix m = parse_count_matrix("gene_id\ts1\ts2\ng1\t1\t2\t3\n", "m.tsv");
    ASSERT_TRUE(m.header.unnamed_id_column);
    EXPECT_NO_THROW(check_unnamed_id_column(m.header, "m.tsv", true));
    try {
        check_unnamed_id_column(m.header, "m.tsv", false);
        FAIL() << "accepted";
    } catch (const InputError& e) {
        EXPECT_STREQ(e.what(),
                     "m.tsv:1: expected a name for every column, or R's write.table header (one "
                     "name short) whose first name is a sample of the design, found one name "
                     "fewer than the rows, and the design does not name 'gene_id'");
    }
    const CountMatrix full = parse_count_matrix("id\ts1\ts2\ng1\t1\t2\n", "m.tsv");
    EXPECT_NO_THROW(check_unnamed_id_column(full.header, "m.tsv", false));
}

class CountMatrixRejects : public ::testing::TestWithParam<BadInput> {};

TEST_P(CountMatrixRejects, WithRowIdAndPosition) {
    try {
        parse_count_matrix(GetParam().text, "m.tsv");
        FAIL() << "accepted";
    } catch (const InputError& e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountMatrixRejects,
    ::testing::Values(
        BadInput{"short_row", "id\ta\tb\tc\ng1\t1\t2\t3\ng2\t1\t2\n", "m.tsv:3: row 'g2': expected 4 fields (an ID and 3 counts), found 3"},
        BadInput{"long_row", "id\ta\tb\tc\ng1\t1\t2\t3\t4\t5\n", "m.tsv:2: row 'g1': expected 4 fields (an ID and 3 counts), found 6"},
        BadInput{"two_trailing_tabs", "id\ta\tb\tc\ng1\t1\t2\t3\t\t\n", "m.tsv:2:10: row 'g1': expected a whole number from 0 to 2147483647, found an empty field (missing)"},
        BadInput{"two_trailing_tabs_later", "id\ta\tb\tc\ng1\t1\t2\t3\ng2\t1\t2\t3\t\t\n", "m.tsv:3: row 'g2': expected 4 fields (an ID and 3 counts), found 6"},
        BadInput{"quoted_id_short_row", "id,a,b,c\n\"g1\",1,2,3\n\"g2\",1,2\n", "m.tsv:3: row 'g2': expected 4 fields (an ID and 3 counts), found 3"},
        BadInput{"fraction", "id\ta\tb\tc\ng1\t1\t2\t3\ng2\t1\t2.5\t3\n", "m.tsv:3:6: row 'g2': expected a whole number from 0 to 2147483647, found 2.5 (not a whole number)"},
        BadInput{"negative", "id\ta\tb\tc\ng1\t-1\t2\t3\n", "m.tsv:2:4: row 'g1': expected a whole number from 0 to 2147483647, found -1 (negative)"},
        BadInput{"missing", "id\ta\tb\tc\ng1\t1\tNA\t3\n", "m.tsv:2:6: row 'g1': expected a whole number from 0 to 2147483647, found NA (missing)"},
        BadInput{"above_int32", "id\ta\tb\tc\ng1\t1\t2\t4294967296\n", "m.tsv:2:8: row 'g1': expected a whole number from 0 to 2147483647, found 4294967296 (larger than 2147483647)"},
        BadInput{"long_id_is_cut", "id\ta\tb\tc\nGENE_WITH_A_VERY_LONG_IDENTIFIER_THAT_GOES_ON\t1\t2\n", "m.tsv:2: row 'GENE_WITH_A_VERY_LONG_IDENTIFIER_THAT_GO...': expected 4 fields (an ID and 3 counts), found 3"},
        BadInput{"empty_id", "id\ta\tb\tc\n\t1\t2\t3\n", "m.tsv:2:1: expected a feature ID, found an empty field"},
        BadInput{"duplicate_sample", "id\ta\tb\ta\n", "m.tsv:1:8: expected a unique sample name, found 'a' a second time"},
        BadInput{"empty_sample", "id,a,,c\n", "m.tsv:1:6: expected a sample name, found an empty field"},
        BadInput{"no_samples", "id\n", "m.tsv:1: expected a header line: an ID column name, then the sample names, found no sample names"},
        BadInput{"two_delimiters_alike", "id;a,b\ng1;1,2\n", "m.tsv:1: expected one delimiter that splits the lines (or --delimiter), found lines that split alike at ',' and ';'"},
        BadInput{"empty", "\n# nothing\n", "m.tsv: expected a header line: an ID column name, then the sample names, found no data"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Sample groups ----------------------------------------------------------

MatrixHeader header_of(const char* line) { return parse_count_matrix(std::string(line) + "\n", "m.tsv").header; }

TEST(SampleGroups, NumberedByFirstAppearanceAcrossColumns) {
    const MatrixHeader h = header_of("id\ts1\ts2\ts3\ts4");
    const SampleGroups from_labels = groups_from_labels(h, {"b", "a", "b", "c"});
    EXPECT_EQ(from_labels.names, (std::array<std::string, 3>{"b", "a", "c"}));
    EXPECT_EQ(from_labels.group_of_column, (std::vector<std::uint8_t>{0, 1, 0, 2}));
    EXPECT_EQ(from_labels.group_of_count, from_labels.group_of_column);
    EXPECT_EQ(from_labels.sizes, (std::array<std::int32_t, 3>{2, 1, 1}));

    // The design's own line order does not matter, nor does its header
    // (line 1 with no sample of the matrix and no group of another line).
    const SampleGroups from_design =
        parse_design("sample,condition\ns4,c\ns2,a\ns1,b\ns3,b\n", "d.csv", h);
    EXPECT_EQ(from_design.names, from_labels.names);
    EXPECT_EQ(from_design.group_of_column, from_labels.group_of_column);
    EXPECT_TRUE(from_design.left_out.empty());
    EXPECT_EQ(left_out_note(from_design), "");
}

// Samples the design does not name are left out, in any position, and
// said so, the first few by name.
TEST(SampleGroups, LeavesOutWhatTheDesignDoesNotName) {
    const MatrixHeader h = header_of("Geneid\tChr\tStart\tEnd\tStrand\tLength\tx1\ta\tb\tc");
    const SampleGroups g = parse_design("a\tA\nb\tB\nc\tC\n", "d.tsv", h);
    const std::uint8_t out = column_left_out;
    EXPECT_EQ(g.group_of_column, (std::vector<std::uint8_t>{out, out, out, out, out, out, 0, 1, 2}));
    EXPECT_EQ(g.group_of_count, (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_EQ(g.sizes, (std::array<std::int32_t, 3>{1, 1, 1}));
    EXPECT_EQ(left_out_note(g),
              "6 samples the design does not name are left out: 'Chr', 'Start', 'End', 'Strand', "
              "'Length', ...");
}

TEST(SampleGroups, RejectsBadDesigns) {
    const MatrixHeader h = header_of("id\ts1\ts2\ts3");
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"s1,A\ns2,B\ns9,C\n", "d.csv:3:1: expected a sample name from the matrix header, found 's9'"},
        {"s1,A\ns2,B\ns1,C\n", "d.csv:3:1: expected each sample once (first on line 1), found 's1' again"},
        {"s1,A\ns2,B\n", "d.csv: expected exactly 3 groups, found 2 ('A', 'B')"},
        {"s1,A\ns2,B\ns3,B\n", "d.csv: expected exactly 3 groups, found 2 ('A', 'B')"},
        {"s1,A\ns2,B\ns3,\n", "d.csv:3:4: expected a group name, found an empty field"},
        {"s1,A,x\n", "d.csv:1: expected 2 fields (sample,group), found 3"},
        // Line 1 names no sample but has another line's group: a misspelt
        // sample, not a header.
        {"S1,A\ns2,A\ns3,B\n", "d.csv:1:1: expected a sample name from the matrix header, found 'S1'"},
    };
    for (const auto& c : cases) {
        try {
            parse_design(c.text, "d.csv", h);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const InputError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    try {
        groups_from_labels(h, {"A", "B"});
        ADD_FAILURE() << "accepted two labels for three samples";
    } catch (const InputError& e) {
        EXPECT_STREQ(e.what(),
                     "--groups: expected one group label for each of the 3 sample columns, found 2 labels");
    }
}

// --- Lines and their limit --------------------------------------------------

// A source that hands out `text` in pieces of at most `piece` bytes and
// counts what it handed out.
struct PiecewiseText {
    std::string text;
    std::size_t piece;
    std::size_t at = 0;
    LineSource::ReadFunction reader() {
        return [this](char* buf, std::size_t n) {
            const std::size_t k = std::min({n, piece, text.size() - at});
            text.copy(buf, k, at);
            at += k;
            return k;
        };
    }
};

// next_line and peek_line give back exactly the input's lines, whatever
// the block size, with line numbers that count every line.
TEST(LineSource, LinesAreTheInputsAtAnyBlockSize) {
    const std::string text = "\xEF\xBB\xBFh\nalpha\r\n\nbb\nccccccccccccccc\nd";
    const std::vector<std::string> want = {"h", "alpha\r", "", "bb", "ccccccccccccccc", "d"};
    for (std::size_t block : {1u, 2u, 3u, 5u, 64u}) {
        PiecewiseText input{text, block};
        LineSource src(input.reader(), block);
        std::vector<std::string> got;
        std::string_view line, peeked;
        while (src.peek_line(peeked)) {
            const std::string copy(peeked);
            ASSERT_TRUE(src.next_line(line));
            EXPECT_EQ(line, copy);
            got.emplace_back(line);
        }
        EXPECT_EQ(got, want) << "block " << block;
        EXPECT_EQ(src.lines_read(), 6u);
        EXPECT_EQ(src.bytes_consumed(), text.size());
    }
}

TEST(LineSource, BlocksAreWholeLinesOfAtLeastTheTargetSize) {
    const std::string text = "a\nbbbb\ncc\n\nddddddd\ne";
    for (std::size_t block : {1u, 3u, 64u})
        for (std::size_t target : {1u, 4u, 9u, 100u}) {
            PiecewiseText input{text, block};
            LineSource src(input.reader(), block);
            std::string all, piece;
            while (src.next_block(piece, target)) {
                const bool last = all.size() + piece.size() == text.size();
                EXPECT_TRUE(last || (piece.size() >= target && piece.back() == '\n'))
                    << "block " << block << ", target " << target << ": '" << piece << "'";
                // The cut is the first line end at or past the target.
                if (!last) EXPECT_EQ(piece.find('\n', target - 1), piece.size() - 1);
                all += piece;
            }
            EXPECT_EQ(all, text) << "block " << block << ", target " << target;
        }
}

// A line over the limit is an error naming it, however it is read, and
// the reading stops near the limit: a file without any line end costs the
// limit in memory, not the file's size.
TEST(LineSource, LineOverTheLimitIsAnErrorNamingIt) {
    const std::string text = "12345678\n123456789\nabc\n";
    for (std::size_t block : {1u, 4u, 64u}) {
        PiecewiseText input{text, block};
        LineSource src(input.reader(), block);
        src.set_line_limit("in.csv", 8);
        std::string_view line;
        ASSERT_TRUE(src.next_line(line));
        EXPECT_EQ(line, "12345678");
        try {
            src.next_line(line);
            FAIL() << "accepted a line of 9 bytes at a limit of 8";
        } catch (const InputError& e) {
            EXPECT_STREQ(e.what(), "in.csv:2: expected a line of at most 8 bytes (--max-line-bytes), found a longer one");
        }
    }
    // A block counts lines from its own first line (the batch adds where it
    // starts); lines shorter than the block are checked too.
    for (std::size_t target : {1u, 4u, 100u}) {
        PiecewiseText input{text, 64};
        LineSource src(input.reader(), 64);
        src.set_line_limit("in.csv", 8);
        std::string piece;
        try {
            while (src.next_block(piece, target)) {
            }
            FAIL() << "accepted a line of 9 bytes at a limit of 8, target " << target;
        } catch (const InputError& e) {
            EXPECT_EQ(e.line(), target == 100 ? 2u : 1u) << target;
        }
    }
    std::size_t handed_out = 0;
    LineSource endless([&](char* buf, std::size_t n) {
        std::fill(buf, buf + n, 'x');
        handed_out += n;
        return n;
    }, 4096);
    endless.set_line_limit("endless", 1 << 20);
    std::string_view line;
    EXPECT_THROW(endless.next_line(line), InputError);
    EXPECT_LE(handed_out, (1u << 20) + 2 * 4096u);
}

// --- Files: plain, gzip-compressed, corrupt ---------------------------------

std::string gzip(std::string_view data) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&s, static_cast<uLong>(data.size())) + 32, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// A path in the temporary folder of this process's own: test processes of
// other builds may run at the same time.
std::string scratch_path(const std::string& name) {
#ifdef _WIN32
    const int pid = _getpid();
#else
    const int pid = static_cast<int>(getpid());
#endif
    return (std::filesystem::temp_directory_path() /
            ("quorvane_readers_" + std::to_string(pid) + "_" + name))
        .string();
}

// The files write_file made, removed when the test process ends.
struct ScratchFiles {
    std::vector<std::string> paths;
    ~ScratchFiles() {
        std::error_code ec;
        for (const std::string& p : paths) std::filesystem::remove(p, ec);
    }
};

std::string write_file(const std::string& name, const std::string& bytes) {
    static ScratchFiles made;
    const std::string path = scratch_path(name);
    made.paths.push_back(path);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string read_through(const std::string& path) {
    InputFile file(path);
    return file.read_all();
}

TEST(InputFile, GzipIsReadAsTheTextItHolds) {
    std::string text = "id\ta\tb\tc\n";
    for (int i = 0; i < 20000; ++i) text += "gene" + std::to_string(i) + "\t" + std::to_string(i % 7) + "\t3\t4\n";
    EXPECT_EQ(read_through(write_file("plain.tsv", text)), text);
    EXPECT_EQ(read_through(write_file("one.tsv.gz", gzip(text))), text);
    // Concatenated members (gzip a b > c, bgzip): one file, as gzip -d reads it.
    const std::string half = text.substr(0, text.size() / 2);
    EXPECT_EQ(read_through(write_file("two.tsv.gz", gzip(half) + gzip(text.substr(half.size())))), text);
    // Detected by content, so standard input and other names work too.
    EXPECT_EQ(read_through(write_file("compressed.tsv", gzip(text))), text);
}

// A damaged file is an error when it is opened, before a byte of it is
// handed out, so no command prints rows made from damaged data. The
// messages name the damage as gzip's.
TEST(InputFile, DamagedGzipFileIsRefusedBeforeItIsRead) {
    const std::string text(100000, 'x');
    const std::string gz = gzip(text + "\n");
    std::string flipped = gz;
    flipped[gz.size() / 2] = static_cast<char>(flipped[gz.size() / 2] ^ 0x55);
    std::string bad_crc = gz;
    bad_crc[gz.size() - 6] = static_cast<char>(bad_crc[gz.size() - 6] ^ 1);
    const struct {
        const char* name;
        std::string bytes;
        const char* message_after_path;  // the whole message, or its start with a '*' last
    } cases[] = {
        {"cut_in_the_data.gz", gz.substr(0, gz.size() / 2), ": expected an undamaged gzip stream, found a damaged one: cut short (truncated)"},
        {"cut_in_the_trailer.gz", gz.substr(0, gz.size() - 3), ": expected an undamaged gzip stream, found a damaged one: cut short (truncated)"},
        {"flipped_byte.gz", flipped, ": expected an undamaged gzip stream, found a damaged one: *"},
        {"bad_checksum.gz", bad_crc, ": expected an undamaged gzip stream, found a damaged one: incorrect data check"},
        {"garbage_after.gz", gz + "trailing", ": expected gzip data after the end of a compressed stream, found other bytes"},
        {"zeros_then_garbage.gz", gz + std::string(5, '\0') + "x", ": expected gzip data after the end of a compressed stream, found other bytes after 5 zero bytes"},
        {"not_gzip.tsv.gz", "id\ta\n", ": expected gzip data (the name ends in .gz), found other data"},
    };
    for (const auto& c : cases) {
        const std::string path = write_file(c.name, c.bytes);
        try {
            InputFile file(path);
            ADD_FAILURE() << "opened " << c.name;
        } catch (const InputError& e) {
            std::string want = path + c.message_after_path;
            std::string got = e.what();
            if (want.back() == '*') {
                want.pop_back();
                got = got.substr(0, want.size());
            }
            EXPECT_EQ(got, want) << c.name;
        }
    }
}

// Zero bytes after the last member (tape blocks, some archivers) are
// padding: gzip -d warns and gives the data, and so does the reader, once.
TEST(InputFile, ZeroPaddingAfterGzipIsAWarning) {
    const std::string text = "A,1\nB,2\nC,3\n";
    const std::string path = write_file("padded.csv.gz", gzip(text) + std::string(1000, '\0'));
    ::testing::internal::CaptureStderr();
    const std::string got = read_through(path);
    const std::string warned = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, text);
    EXPECT_EQ(warned, "quorvane: warning: " + path + ": decompression OK, 1000 trailing zero bytes ignored\n");
}

// Data that is no text the readers can use is named by its first bytes,
// never read as lines of odd fields; inside gzip too.
TEST(InputFile, OtherCompressionsAndEncodingsAreNamed) {
    const std::string utf16le("g\0r\0o\0u\0p\0,\0c\0\n\0", 16);
    const std::string utf16be("\0g\0r\0o\0u\0p\0,\0c\0\n", 16);
    const struct {
        const char* name;
        std::string bytes;
        const char* message_after_path;
    } cases[] = {
        {"bzip2.csv", "BZh91AY&SY\x01\x02", ": expected text, or gzip-compressed text, found bzip2-compressed data (decompress it first, then give the text or its gzip file)"},
        {"xz.csv", std::string("\xFD" "7zXZ\0\0\x04", 8), ": expected text, or gzip-compressed text, found xz-compressed data (decompress it first, then give the text or its gzip file)"},
        {"zstd.csv", "\x28\xB5\x2F\xFD\x24\x05", ": expected text, or gzip-compressed text, found zstd-compressed data (decompress it first, then give the text or its gzip file)"},
        {"zip.csv", "PK\x03\x04\x14\x00", ": expected text, or gzip-compressed text, found a zip archive (extract the file first)"},
        {"utf16_bom.csv", "\xFF\xFE" + utf16le, ": expected text, or gzip-compressed text, found UTF-16 text (little-endian), not UTF-8 (convert it, e.g. iconv -f UTF-16 -t UTF-8)"},
        {"utf16_be_bom.csv", "\xFE\xFF" + utf16be, ": expected text, or gzip-compressed text, found UTF-16 text (big-endian), not UTF-8 (convert it, e.g. iconv -f UTF-16 -t UTF-8)"},
        {"utf16_no_bom.csv", utf16le, ": expected text, or gzip-compressed text, found UTF-16 text (little-endian, without a byte order mark), not UTF-8 (convert it, e.g. iconv -f UTF-16 -t UTF-8)"},
        {"utf16_be_no_bom.csv", utf16be, ": expected text, or gzip-compressed text, found UTF-16 text (big-endian, without a byte order mark), not UTF-8 (convert it, e.g. iconv -f UTF-16 -t UTF-8)"},
        {"twice.csv.gz", gzip(gzip("A,1\n")), ": expected text after decompressing, found gzip data inside gzip data (compressed twice: gunzip it once first)"},
        {"utf16_inside.csv.gz", gzip("\xFF\xFE" + utf16le), ": expected text after decompressing, found UTF-16 text (little-endian), not UTF-8 (convert it, e.g. iconv -f UTF-16 -t UTF-8)"},
        {"bzip2_named.csv.gz", "BZh91AY&SY", ": expected gzip data (the name ends in .gz), found bzip2-compressed data (decompress it first, then give the text or its gzip file)"},
    };
    for (const auto& c : cases) {
        const std::string path = write_file(c.name, c.bytes);
        try {
            InputFile file(path);
            ADD_FAILURE() << "opened " << c.name;
        } catch (const InputError& e) {
            EXPECT_EQ(e.what(), path + c.message_after_path) << c.name;
        }
    }
}

#ifndef _WIN32
// A pipe cannot be read twice, so its stream is checked as it is read: the
// damage is found at the end, and the message says that what was made of
// the data before it is incomplete.
TEST(InputFile, DamageInAPipeSaysTheOutputIsIncomplete) {
    const std::string fifo = scratch_path("fifo");
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string gz = gzip(std::string(100000, 'x') + "\n");
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << gz.substr(0, gz.size() - 3); });
    try {
        read_through(fifo);
        ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
        EXPECT_EQ(e.what(), fifo + ": expected an undamaged gzip stream, found a damaged one: cut short "
                                   "(truncated); any output before this message is incomplete");
    }
    writer.join();
    std::filesystem::remove(fifo);
}

// Corrupt deflate data can decompress to wrong text, which the reader meets
// as bad data before the checksum at the end shows the damage: stored
// (level 0) blocks with a count's digit changed do exactly that. The
// message must be the damage, not the row.
TEST(InputFile, DamageInAPipeIsToldRatherThanTheBadDataItMade) {
    std::string text;
    // Far more than one read of the decoder, so that the rows are handed out
    // long before the checksum is reached.
    for (int i = 0; i < 300000; ++i) text += std::string(1, "ABC"[i % 3]) + ",1\n";
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 0, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string gz(deflateBound(&z, static_cast<uLong>(text.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(text.data());
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(gz.data());
    z.avail_out = static_cast<uInt>(gz.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    gz.resize(z.total_out);
    deflateEnd(&z);
    const std::size_t digit = gz.find(",1\n", 1000) + 1;
    gz[digit] = 'x';
    const std::string fifo = scratch_path("fifo2");
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A reader that stops early closes the pipe on the writer: an error
    // there, not a SIGPIPE that ends the test.
    const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << gz; });
    try {
        InputFile file(fifo);
        LineSource lines = file.lines();
        read_long_table(lines, file.name());
        ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
        EXPECT_EQ(e.what(), fifo + ": expected an undamaged gzip stream, found a damaged one: incorrect "
                                   "data check; any output before this message is incomplete");
    }
    writer.join();
    std::signal(SIGPIPE, old_handler);
    std::filesystem::remove(fifo);
}
#endif

}  // namespace
