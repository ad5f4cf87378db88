// The count-matrix reader on arbitrary text, handed to it in large blocks
// and in blocks of a few bytes (so that block edges fall inside lines, as
// they do when batch streams a file).
//
// Both must return or throw an InputError, nothing else, never crash or hang,
// and agree with each other: the same header and rows, or the same message.
// What they accept must be exactly what the independent reading of the
// format (text_format_oracle.h) accepts, with the same sample names, IDs,
// line numbers and counts; every rejection names the input, a line and
// column inside it, and what was expected.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "count_matrix_reader.h"
#include "text_format_oracle.h"

namespace {

namespace oracle = text_format_oracle;
using quorvane::cli::CountMatrix;
using quorvane::cli::InputError;
using quorvane::cli::MatrixRow;

// A header of an ID column name (anything) and unique, non-empty sample
// names without control characters, or of sample names only when the first
// row has one field more (R's write.table); then rows of a non-empty ID
// without control characters and one count per sample.
std::optional<CountMatrix> read(std::string_view input) {
    if (oracle::classic_mac_line_ends(input)) return std::nullopt;
    const std::vector<oracle::Line> lines = oracle::data_lines(input);
    if (lines.empty()) return std::nullopt;
    CountMatrix m;
    const std::string* first_row = lines.size() > 1 ? &lines[1].text : nullptr;
    const auto delimiter = oracle::delimiter_of(lines[0].text, first_row, 0,
                                                [](std::size_t w) { return w >= 2; });
    if (!delimiter) return std::nullopt;
    m.header.delimiter = *delimiter;
    m.header.line = lines[0].number;
    const auto split_names = oracle::split(lines[0].text, *delimiter);
    if (!split_names) return std::nullopt;
    std::vector<std::string> names = split_names->text;
    names.resize(split_names->width());
    bool one_short = false;
    if (first_row) {
        const auto row = oracle::split(*first_row, *delimiter);
        if (row)
            one_short = (row->size() == names.size() + 1 && !row->trailing_empty()) ||
                        (row->size() == names.size() + 2 && row->trailing_empty());
    }
    if (!one_short && names.size() < 2) return std::nullopt;
    m.header.unnamed_id_column = one_short;
    if (!one_short) m.header.id_column = names[0];
    std::unordered_set<std::string> seen;
    for (std::size_t i = one_short ? 0 : 1; i < names.size(); ++i) {
        const std::string& s = names[i];
        if (s.empty() || oracle::has_control_character(s) || !seen.insert(s).second) return std::nullopt;
        m.header.samples.push_back(s);
    }
    const std::size_t width = m.header.samples.size() + 1;
    for (std::size_t l = 1; l < lines.size(); ++l) {
        auto fields = oracle::split(lines[l].text, *delimiter);
        if (!fields) return std::nullopt;
        fields->drop_trailing_empty_if(width);
        if (fields->size() != width) return std::nullopt;
        MatrixRow row;
        row.line = lines[l].number;
        row.id = (*fields)[0];
        if (row.id.empty() || oracle::has_control_character(row.id)) return std::nullopt;
        for (std::size_t i = 1; i < fields->size(); ++i) {
            const auto y = oracle::count((*fields)[i]);
            if (!y) return std::nullopt;
            row.counts.push_back(*y);
        }
        m.rows.push_back(row);
    }
    return m;
}

bool same_rows(const MatrixRow& a, const MatrixRow& b) {
    return a.line == b.line && a.id == b.id && a.counts == b.counts;
}

bool same(const CountMatrix& a, const CountMatrix& b) {
    if (a.header.delimiter != b.header.delimiter || a.header.line != b.header.line ||
        a.header.unnamed_id_column != b.header.unnamed_id_column ||
        a.header.id_column != b.header.id_column || a.header.samples != b.header.samples ||
        a.rows.size() != b.rows.size())
        return false;
    for (std::size_t i = 0; i < a.rows.size(); ++i)
        if (!same_rows(a.rows[i], b.rows[i])) return false;
    return true;
}

// The reader's result with the text handed over a few bytes at a time
// (block edges inside every field and line end), or its error.
struct Streamed {
    std::optional<CountMatrix> matrix;
    std::string error;
};

Streamed read_streamed(std::string_view input, const std::string& source) {
    Streamed out;
    try {
        out.matrix = quorvane::cli::parse_count_matrix(input, source, 1 + input.size() % 7);
    } catch (const InputError& e) {
        oracle::check_rejection(e, source, input);
        out.error = e.what();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string source = "fuzz.tsv";
    const std::optional<CountMatrix> expected = read(input);
    const Streamed streamed = read_streamed(input, source);
    try {
        const CountMatrix got = quorvane::cli::parse_count_matrix(input, source);
        if (!expected) oracle::fail("the reader accepted a matrix the format does not allow", input);
        if (!same(got, *expected)) oracle::fail("the reader's matrix differs from the format's reading", input);
        if (!streamed.matrix || !same(*streamed.matrix, got))
            oracle::fail(("the small-block reading disagrees with the large-block one: " + streamed.error).c_str(), input);
    } catch (const InputError& e) {
        if (expected) oracle::fail(("the reader rejected a valid matrix: " + std::string(e.what())).c_str(), input);
        oracle::check_rejection(e, source, input);
        if (streamed.matrix || streamed.error != e.what())
            oracle::fail(("the small-block reading disagrees with the large-block one: " + streamed.error + " vs " +
                          e.what()).c_str(), input);
    }
    return 0;
}
