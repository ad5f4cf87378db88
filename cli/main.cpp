// quorvane: the command-line host of the Quorvane library.
//
//   quorvane estimate [FILE|-]        theta for a long table of group,count
//   quorvane score --theta X [FILE|-] the score S(theta) for the same input
//   quorvane batch MATRIX ...         theta for every row of a count matrix
//   quorvane profile [FILE|-] -o SVG  a picture of the profile likelihood
//
// Every failure is an exception that reaches exit_code_of(), which prints it
// and maps it to the exit code in one place: 1 for bad data (or an input,
// output or library that cannot be used), 2 for bad usage, 130 for an
// interrupt.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "batch_runner.h"
#include "count_histogram.h"
#include "data_error.h"
#include "estimate_cost.h"
#include "estimation_method.h"
#include "group_coding.h"
#include "help_text.h"
#include "shape_estimate.h"
#include "shape_fit.h"
#include "input_error.h"
#include "interruption.h"
#include "input_file.h"
#include "library_loader.h"
#include "long_table_reader.h"
#include "message_text.h"
#include "option_rules.h"
#include "interrupt.h"
#include "output_file.h"
#include "output_format.h"
#include "profile_likelihood.h"
#include "profile_plot.h"
#include "sample_groups.h"
#include "usage_error.h"

#ifdef _WIN32
#  include <fcntl.h>
#  include <io.h>
#else
#  include <unistd.h>
#endif

namespace {

namespace host = quorvane::host;
using namespace quorvane::cli;

using host::UsageError;

constexpr int kExitBadData = 1;
constexpr int kExitBadUsage = 2;
constexpr int kExitInterrupted = 130;  // 128 + SIGINT, as a shell reports it

const char* const kExitCodes =
    "Exit codes:\n"
    "  0  success\n"
    "  1  bad data (the message names the file, line and column), or an input,\n"
    "     output or library that cannot be used\n"
    "  2  bad usage (unknown command or option, missing or malformed argument)\n"
    "  130 interrupted (Ctrl-C)";

bool stderr_is_terminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

void write_all(std::FILE* out, std::string_view text, const std::string& name) {
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size())
        throw OutputError("cannot write " + name + ": " + std::strerror(errno));
}

void finish_output(std::FILE* out, const std::string& name) {
    if (std::fflush(out) != 0 || std::ferror(out))
        throw OutputError("cannot write " + name + ": " + std::strerror(errno));
}

// "a, b,c" -> {"a", "b", "c"}; "" -> {}. Labels are trimmed of blanks, as
// the fields of the data they must match are.
std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> items;
    if (text.empty()) return items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma - start);
        const std::size_t first = item.find_first_not_of(" \t");
        const std::size_t last = item.find_last_not_of(" \t");
        items.push_back(first == std::string::npos ? std::string() : item.substr(first, last - first + 1));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

// How the input files are read, from the options every command shares.
struct ReadOptions {
    std::string group_column, count_column;  // --group, --count
    std::string delimiter_text;              // --delimiter
    std::size_t max_line_bytes = default_max_line_bytes;
    bool header = false, no_header = false;  // --header, --no-header

    // The readers' delimiter: ' ' stands for blanks, a run of spaces and
    // tabs between two fields (R's write.table).
    char delimiter() const {
        const std::string& d = delimiter_text;
        if (d.empty()) return 0;
        if (d == "tab" || d == "\\t" || d == "\t") return '\t';
        if (d == "comma" || d == ",") return ',';
        if (d == "semicolon" || d == ";") return ';';
        if (d == "space" || d == "blanks" || d == " ") return ' ';
        throw UsageError("--delimiter: expected tab, comma, semicolon or space (or \\t , ; blanks), found " +
                         host::describe_field(d));
    }

    HeaderLine header_line() const {
        if (header) return HeaderLine::present;
        if (no_header) return HeaderLine::absent;
        return HeaderLine::detect;
    }
};

// A first word that is not a command gets named, rather than CLI11's
// "A subcommand is required".
void check_command_name(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--library") {
            ++i;
            continue;
        }
        if (!arg.empty() && arg[0] == '-') continue;
        if (arg == "estimate" || arg == "score" || arg == "batch" || arg == "profile") return;
        throw UsageError("unknown command '" + arg +
                         "' (expected estimate, score, batch or profile)");
    }
}

LongTableOptions table_options(const std::vector<std::string>& order, const ReadOptions& read) {
    LongTableOptions options;
    options.group_order = order;  // checked by group_order_of
    if (read.group_column.empty() != read.count_column.empty())
        throw UsageError("expected both --group and --count, or neither (the two-column table)");
    options.group_column = read.group_column;
    options.count_column = read.count_column;
    options.delimiter = read.delimiter();
    options.header = read.header_line();
    return options;
}

GroupReport report_of(const LongTableGroups& table) {
    GroupReport report;
    report.names = table.group_names;
    report.parameters = host::group_parameters(table.sizes, table.sums);
    return report;
}

// The long table as it is needed: every count for the library's estimate and
// the score; for the MLE only their histogram, so that memory grows with the
// distinct counts, not with the file.
struct LongTableData {
    GroupReport groups;
    std::vector<std::int32_t> counts;  // read as counts
    host::CountHistogram histogram;          // read as a histogram
};

LongTableData read_groups(const std::string& path, const std::vector<std::string>& order,
                          const ReadOptions& read, bool as_histogram) {
    const LongTableOptions options = table_options(order, read);
    InputFile input(path);
    LineSource lines = input.lines(read.max_line_bytes);
    LongTableData d;
    if (as_histogram) {
        LongTableHistogram table = read_long_table_histogram(lines, input.name(), options);
        d.groups = report_of(table);
        d.histogram = std::move(table.histogram);
    } else {
        LongTable table = read_long_table(lines, input.name(), options);
        d.groups = report_of(table);
        d.counts = std::move(table.counts);
    }
    return d;
}

// An option's value read whole as a number ("0.5", "1e-3", "inf"), or
// nothing for any other text (a word, a blank, a number with more after it,
// NaN, which is shown as the user wrote it rather than as a number). The options are taken as text so that every message about them is
// the host's (option_rules.h), not the parser's.
std::optional<double> number_in(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || std::isnan(value)) return std::nullopt;
    return value;  // an overflow is inf, which the checks refuse by name
}

// "<option>: expected <what>, found 'text'" for a value that is not a number.
[[noreturn]] void refuse_text(std::string_view option, std::string_view expected,
                              const std::string& text) {
    throw UsageError(std::string(option) + ": expected " + std::string(expected) + ", found " +
                     host::describe_field(text));
}

double theta_option(const std::string& text) {
    const std::optional<double> theta = number_in(text);
    if (!theta) refuse_text("--theta", host::theta_expected, text);
    return host::checked_theta(*theta, "--theta");
}

// The threads to start: the host's check, then 0 as one per core.
unsigned threads_option(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long long whole = std::strtoll(text.c_str(), &end, 10);
    if (!text.empty() && !std::isspace(static_cast<unsigned char>(text[0])) &&
        end == text.c_str() + text.size() && errno == 0)
        return host::threads_to_use(host::checked_threads(whole, "--threads"));
    // A fraction, an exponent, a number too long for 64 bits: the host says
    // why it is no thread count.
    const std::optional<double> number = number_in(text);
    if (!number) refuse_text("--threads", host::threads_expected, text);
    return host::threads_to_use(host::checked_threads(*number, "--threads"));
}

// --level as the core checks it, reported as bad usage of the option; text
// that is no number gets the core's words for what a level must be.
host::ProfileLevel level_option(const std::string& text) {
    const std::optional<double> level = number_in(text);
    try {
        return host::profile_level(level ? *level : std::nan(""));
    } catch (const UsageError& e) {
        if (level) throw UsageError(std::string("--") + e.what());
        const std::string message = e.what();  // "level: expected ..., found nan"
        const std::size_t found = message.rfind(", found ");
        const std::size_t expected = message.find("expected ");
        if (found == std::string::npos || expected == std::string::npos) throw;
        refuse_text("--level", std::string_view(message).substr(expected + 9, found - expected - 9),
                    text);
    }
}

// --method as the core names it, reported as bad usage of the option.
host::EstimationMethod checked_method(const std::string& name) {
    try {
        return host::estimation_method(name);
    } catch (const UsageError& e) {
        throw UsageError(std::string("--") + e.what());
    }
}

// One estimate of a long table with its profile summary, by either method,
// and what a picture of its profile needs: the library's from every count
// (and announced first when it will be slow), the MLE from the histogram.
struct LongTableEstimate : LongTableData {
    host::ShapeEstimate estimate;

    std::vector<host::ProfilePoint> curve(const host::ProfileRange& range, std::size_t points) const {
        if (estimate.fit.method == host::EstimationMethod::mle)
            return host::profile_curve(histogram, estimate.fit, range, points);
        return profile_curve(counts.data(), groups.parameters, estimate.fit, range, points);
    }
};

LongTableEstimate estimate_long_table(const std::string& library, const std::string& path,
                                      const std::vector<std::string>& order,
                                      const ReadOptions& read, host::EstimationMethod method,
                                      const host::ProfileLevel& level, bool announce_slow) {
    LongTableEstimate e;
    static_cast<LongTableData&>(e) =
        read_groups(path, order, read, method == host::EstimationMethod::mle);
    if (method == host::EstimationMethod::mle) {
        e.estimate = host::estimate_shape(e.histogram, host::EstimateRequest{method, &level});
        return e;
    }
    const LoadedLibrary lib = LoadedLibrary::open(library);
    // A slow estimate is announced, and timed on a terminal, before it starts.
    std::unique_ptr<ElapsedLine> elapsed;
    if (announce_slow && count_units(e.counts) >= kNeverSlowUnits) {
        const EstimateCost cost = measure_estimate_cost(lib.functions(), e.counts, e.groups.parameters);
        if (cost.seconds > kSlowEstimateSeconds) {
            const std::string message = slow_estimate_message(cost);
            std::fputs(message.c_str(), stderr);
            if (stderr_is_terminal()) elapsed = std::make_unique<ElapsedLine>(cost.seconds);
        }
    }
    e.estimate.fit = fit_shape(lib.functions(), e.counts.data(), e.groups.parameters);
    e.estimate.profile = profile_summary(e.counts.data(), e.groups.parameters, e.estimate.fit, level);
    e.estimate.profiled = true;
    return e;
}

int run_estimate(const std::string& library, const std::string& path,
                 const std::vector<std::string>& order, const ReadOptions& read, bool json,
                 const std::string& level_text, const std::string& method_option) {
    const host::ProfileLevel level = level_option(level_text);
    const host::EstimationMethod method = checked_method(method_option);
    const LongTableEstimate e =
        estimate_long_table(library, path, order, read, method, level, true);
    const host::ShapeFit& fit = e.estimate.fit;
    const host::ProfileSummary& profile = e.estimate.profile;
    write_all(stdout,
              json ? estimate_as_json(e.groups, fit, &profile)
                   : estimate_as_text(e.groups, fit, &profile),
              "standard output");
    finish_output(stdout, "standard output");
    return 0;
}

// The SVG of the profile, written to -o through a temporary renamed into
// place, or to standard output. With no interval there is no profile to
// draw: that is said, and nothing is written.
int run_profile(const std::string& library, const std::string& path,
                const std::vector<std::string>& order, const ReadOptions& read,
                const std::string& level_text, const std::string& method_option,
                const std::string& output_path) {
    const host::ProfileLevel level = level_option(level_text);
    const host::EstimationMethod method = checked_method(method_option);
    refuse_output_over_inputs(output_path, {{"the data", path}});
    const LongTableEstimate e =
        estimate_long_table(library, path, order, read, method, level, false);
    const host::ShapeFit& fit = e.estimate.fit;
    const host::ProfileSummary& profile = e.estimate.profile;
    const std::string source = path == "-" ? "<stdin>" : path;
    if (std::isnan(profile.interval.lower) || std::isnan(profile.interval.upper))
        throw host::DataError(host::escape_name(source) + ": no profile to draw: " +
                       (fit.outcome == host::Outcome::no_information
                            ? "the data say nothing about dispersion (every count is 0, or "
                              "no group has two observations)"
                            : std::string("the outcome is ") + host::outcome_name(fit.outcome)));
    const std::string svg =
        profile_svg(source, e.groups, fit, profile,
                    [&e](const host::ProfileRange& range, std::size_t points) {
                        return e.curve(range, points);
                    });
    if (output_path.empty() || output_path == "-") {
        write_all(stdout, svg, "standard output");
        finish_output(stdout, "standard output");
        return 0;
    }
    OutputFile out(output_path);
    write_all(out.stream(), svg, out.display_name());
    out.commit();
    return 0;
}

int run_score(const std::string& library, const std::string& path,
              const std::vector<std::string>& order, const ReadOptions& read,
              const std::string& theta_text, bool json) {
    const double theta = theta_option(theta_text);
    const LongTableData d = read_groups(path, order, read, false);
    const LoadedLibrary lib = LoadedLibrary::open(library);
    const double s = score_at(lib.functions(), d.counts.data(), theta, d.groups.parameters);
    write_all(stdout,
              json ? score_as_json(d.groups, theta, s) : score_as_text(d.groups, theta, s),
              "standard output");
    finish_output(stdout, "standard output");
    return 0;
}

int run_batch_command(const std::string& library, const std::string& path,
                      const std::vector<std::string>& labels, const std::string& design,
                      const std::string& output_path, const std::string& threads_text,
                      const ReadOptions& read, bool interval, const std::string& level_text,
                      const std::string& method_option) {
    const host::ProfileLevel level = level_option(level_text);
    const unsigned threads = threads_option(threads_text);
    const host::EstimationMethod method = checked_method(method_option);
    if (labels.empty() == design.empty())
        throw UsageError("batch: expected either --groups or --design");
    if (path == "-" && design == "-")
        throw UsageError("batch: the matrix and the design cannot both be standard input");
    // Before anything is opened for writing: -o over an input would destroy
    // it while it is being read.
    refuse_output_over_inputs(output_path, {{"the matrix", path}, {"the design", design}});

    InputFile input(path);
    const std::string& source = input.name();
    LineSource lines = input.lines(read.max_line_bytes);
    const MatrixHeader header = read_matrix_header(lines, source, read.delimiter());
    SampleGroups groups;
    std::string design_name;
    if (!labels.empty()) {
        try {
            groups = groups_from_labels(header, labels);
        } catch (const InputError& e) {
            // The labels are the user's argument: a mismatch is bad usage.
            throw UsageError(e.what());
        }
    } else {
        InputFile design_input(design);
        design_name = design_input.name();
        LineSource design_lines = design_input.lines(read.max_line_bytes);
        groups = read_design(design_lines, design_name, header);
    }
    // A header one name short is R's layout only if its first name is a
    // sample read; else it lost a name, and every column would shift by one.
    check_unnamed_id_column(header, source,
                            !groups.group_of_column.empty() &&
                                groups.group_of_column[0] != column_left_out);
    if (header.unnamed_id_column)
        std::fprintf(stderr,
                     "quorvane: note: %s:%llu: the header has one name fewer than the rows (as R's "
                     "write.table writes it): its names are the samples, the first column the IDs\n",
                     host::escape_name(source).c_str(), static_cast<unsigned long long>(header.line));
    if (!groups.left_out.empty())
        std::fprintf(stderr, "quorvane: note: %s: %s\n", host::escape_name(design_name).c_str(),
                     left_out_note(groups).c_str());

    // The maximum-likelihood estimate needs no library.
    std::unique_ptr<LoadedLibrary> lib;
    if (method == host::EstimationMethod::library)
        lib = std::make_unique<LoadedLibrary>(LoadedLibrary::open(library));

    // -o FILE: a temporary beside FILE, renamed onto it when the run has
    // succeeded; standard output streams.
    std::unique_ptr<OutputFile> out_file;
    std::FILE* out = stdout;
    std::string out_name = "standard output";
    if (!output_path.empty() && output_path != "-") {
        out_file = std::make_unique<OutputFile>(output_path);
        out = out_file->stream();
        out_name = out_file->display_name();
    }
    static char out_buffer[1 << 20];
    std::setvbuf(out, out_buffer, _IOFBF, sizeof out_buffer);

    BatchOptions options;
    options.threads = threads;
    options.progress = stderr_is_terminal();
    set_progress_line_shown(options.progress);  // an interrupt ends that line
    options.input_bytes = input.plain_size();
    if (interval) options.interval = &level;
    options.method = method;
    std::mutex note_mutex;
    options.note = [&note_mutex, shown = options.progress](const std::string& line) {
        std::lock_guard<std::mutex> lock(note_mutex);
        // Over the progress line, which the next report rewrites below it.
        if (shown) std::fputs("\r\x1b[K", stderr);
        std::fputs(line.c_str(), stderr);
    };
    const BatchResult result = run_batch(
        lines, source, header, groups, lib ? lib->functions() : host::ShapeFunctions{},
        [out, &out_name](std::string_view piece) { write_all(out, piece, out_name); }, options);
    if (out_file)
        out_file->commit();
    else
        finish_output(out, out_name);
    if (!result.repeated_names_note.empty())
        std::fprintf(stderr, "quorvane: note: %s: %s\n", host::escape_name(source).c_str(),
                     result.repeated_names_note.c_str());
    return 0;
}

// Words on the command line that begin with '-' but name no option and look
// like files (one exists by that name, or the word has a '.' or '/'): the
// hint of how to give such a file, for the message of a command line that
// did not parse.
std::string dash_file_hint(const CLI::App& app, int argc, char** argv) {
    std::string hint;
    std::string command = "estimate";  // for the example: the command given, if any
    for (int i = 1; i < argc; ++i)
        for (const CLI::App* sub : app.get_subcommands({}))
            if (argv[i] == sub->get_name()) {
                command = sub->get_name();
                i = argc;
                break;
            }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;  // the rest are positionals
        if (arg.size() < 2 || arg[0] != '-') continue;
        const std::string name = arg.substr(0, arg.find('='));
        bool known = false;
        for (const CLI::App* sub : app.get_subcommands({}))
            known = known || sub->get_option_no_throw(name) != nullptr ||
                    (name[1] != '-' && sub->get_option_no_throw(name.substr(0, 2)) != nullptr);
        known = known || app.get_option_no_throw(name) != nullptr;
        std::error_code ec;
        const bool looks_like_a_file = std::filesystem::exists(arg, ec) ||
                                       arg.find_first_of("./\\") != std::string::npos;
        if (known || !looks_like_a_file) continue;
        hint += "\n" + host::describe_field(arg) + " is no option; a file whose name begins with '-' "
                "is given as ./" + host::escape_name(arg) + ", or after -- (as in: quorvane " +
                command + " ... -- " + host::escape_name(arg) + ")";
    }
    return hint;
}

// An empty -o: no file, and not standard output either (that is -o -).
void refuse_empty_output(const CLI::App* command, const std::string& output) {
    if (command->count("--output") && output.empty())
        throw UsageError("-o: expected a file name (or - for standard output), found an empty one");
}

// Help and the version go to standard output; a write that failed (a full
// disk, a closed pipe) is an error, not a silent success.
int finish_standard_output(int code) {
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout))
        throw OutputError(std::string("cannot write standard output: ") + std::strerror(errno));
    return code;
}

int run(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(short_help(), stderr);
        return kExitBadUsage;
    }
    std::vector<char*> args = with_help_as_option(argc, argv);
    argc = static_cast<int>(args.size());
    argv = args.data();
    CLI::App app{
        "quorvane: maximum-likelihood estimate of the common negative-binomial shape theta\n"
        "(the size; dispersion = 1/theta) for count data from three groups.\n"
        "The Quorvane library is loaded at run time: from --library PATH or\n"
        "QUORVANE_LIBRARY if given, else beside this program, else from the system's\n"
        "library search path.",
        "quorvane"};
    app.formatter(help_formatter());
    app.require_subcommand(1);
    app.allow_windows_style_options(false);  // "/data/x.csv" is a file, not an option
    app.fallthrough();
    app.footer(kExitCodes);
    app.failure_message([&app, argc, argv](const CLI::App*, const CLI::Error& e) {
        return std::string("quorvane: ") + e.what() + dash_file_hint(app, argc, argv) +
               "\nRun with --help for more information.\n";
    });
    std::string library;
    app.add_option("--library", library,
                   "The Quorvane shared library to load: a file (by its path, also in the\n"
                   "working folder), or else a module name for the system's search")
        ->envname("QUORVANE_LIBRARY");
    // After --library, so that its value is set when this runs.
    app.set_version_flag(
        "--version", [&library] { return version_text(library); },
        "Print the version, the path of the library loaded (or that none was found)\n"
        "and the licence, and exit");

    const char* const long_table_help =
        "Long table: one observation a line, group,count, or any columns with --group\n"
        "and --count naming two (by header name or 1-based position); comma, tab,\n"
        "semicolon or blanks (runs of spaces, as R's write.table writes by default),\n"
        "detected (or --delimiter). The first line is a header when it names the\n"
        "columns --group and --count give, or when its count is a word (not a number\n"
        "or a missing-value marker such as NA or n/a) and its group is no group of the\n"
        "table (or it is one field short of the next line, as R's write.table writes\n"
        "it); otherwise it is data, and a bad count there is an error as on any line.\n"
        "--header or --no-header says so instead. '#' comment lines, CRLF, a trailing\n"
        "delimiter, .gz files and - for standard input are accepted. Counts are whole\n"
        "numbers from 0 to 2147483647 (5, 5.0, 1e+05). Exactly three groups, numbered\n"
        "in order of first appearance unless --order gives the order.";
    ReadOptions read;
    auto add_read_options = [&read](CLI::App* command, bool columns) {
        if (columns) {
            command->add_option("--group", read.group_column,
                                "Column of the group labels: a header name or a position from 1");
            command->add_option("--count", read.count_column,
                                "Column of the counts: a header name or a position from 1");
        }
        command->add_option("--delimiter", read.delimiter_text,
                            "Field delimiter: tab, comma, semicolon or space (blanks: runs of\n"
                            "spaces and tabs, as R's write.table writes; default: detected)");
        if (columns) {
            auto* header = command->add_flag(
                "--header", read.header, "The first line is a header (default: detected)");
            auto* no_header = command->add_flag(
                "--no-header", read.no_header,
                "The first line is data, never a header (columns then by position)");
            header->excludes(no_header);
        }
        command->add_option("--max-line-bytes", read.max_line_bytes,
                            "Longest line accepted, in bytes (default 64 MiB)")
            ->check(CLI::Range(std::size_t{1}, std::numeric_limits<std::size_t>::max()));
    };

    std::string input = "-";
    std::string group_order, old_group_order;  // --order, and its old spelling --groups
    auto add_order_options = [&group_order, &old_group_order](CLI::App* command) {
        auto* order = command->add_option("--order", group_order,
                                          "The three group labels A,B,C in the order to use");
        auto* old = command->add_option("--groups", old_group_order,
                                        "The old spelling of --order (batch's --groups is\n"
                                        "another option: one label per sample column)");
        order->excludes(old);
    };
    bool json = false;
    std::string theta;
    std::string level = "0.95";
    bool interval = false;
    std::string method = "mle";
    const char* const method_help =
        "Which theta: mle (the default), the root of the score to the accuracy the data\n"
        "allow; or library, the library's newton_Shape result (it stops at |S| < 1e-6)";

    CLI::App* estimate = app.add_subcommand(
        "estimate", "Estimate theta, its standard error and the outcome for a long table");
    estimate->footer(std::string(long_table_help) +
                     "\n\nPrints each group's name, size and mean, theta, the dispersion 1/theta,\n"
                     "the standard error of theta and the outcome: estimate, no-overdispersion\n"
                     "(theta = inf), boundary (theta = 0), no-information (every count 0, or no\n"
                     "group with two observations: everything nan) or no-estimate (nan); then the\n"
                     "profile-likelihood interval for theta at --level (an end at 0 or inf is\n"
                     "open) and the likelihood-ratio test of overdispersion (lr, p).\n\n" +
                     kExitCodes);
    estimate->add_option("FILE", input, "Long table to read; - or nothing for standard input");
    add_order_options(estimate);
    estimate->add_flag("--json", json,
                       "One JSON object: groups, theta, dispersion, se, outcome, log-likelihoods,\n"
                       "interval, test");
    estimate->add_option("--level", level,
                         "Level of the profile-likelihood interval, between 0 and 1 (default 0.95)");
    estimate->add_option("--method", method, method_help);
    add_read_options(estimate, true);

    CLI::App* score = app.add_subcommand("score", "The score S(theta) of a long table at one theta");
    score->footer(std::string(long_table_help) + "\n\n" + kExitCodes);
    score->add_option("--theta", theta, "The shape parameter theta > 0")->required();
    score->add_option("FILE", input, "Long table to read; - or nothing for standard input");
    add_order_options(score);
    score->add_flag("--json", json, "One JSON object: groups, theta, score");
    add_read_options(score, true);

    std::string matrix;
    std::string labels;
    std::string design;
    std::string output;
    std::string threads = "0";
    CLI::App* batch = app.add_subcommand("batch", "Estimate theta for every row of a count matrix");
    batch->footer(
        "Count matrix: a header line (ID column name, then sample names), then one\n"
        "feature a line (its ID, then one count per sample), comma, tab, semicolon or\n"
        "blanks (runs of spaces, as R's write.table writes by default); .gz files and -\n"
        "for standard input are read too. A header one name short of the rows (R's\n"
        "write.table) names the samples only; with --design it is read so only when\n"
        "the design names its first name, else refused (a header that lost a name).\n"
        "Each sample belongs to one of three groups, given by --groups (one label per\n"
        "sample column, in column order) or by --design (a file of sample,group lines;\n"
        "its first line is a header only when its sample is no column of the matrix\n"
        "and its group no group of another line; samples it does not name, such as\n"
        "annotation columns, are left out, with a note).\n"
        "Writes TSV: id, theta, dispersion, se, outcome (with --interval also lower,\n"
        "upper, lr, p), one row per feature in input\n"
        "order; the same output at any thread count. The first bad row stops the run\n"
        "(the rows before it are written) with exit code 1. A progress line goes to\n"
        "standard error when it is a terminal.\n"
        "With -o FILE the TSV goes to a temporary file beside FILE, renamed onto it\n"
        "when the run succeeds: a failed or interrupted run leaves FILE as it was.\n"
        "FILE may not be the matrix or the design (exit 2).\n\n" +
        std::string(kExitCodes));
    batch->add_option("MATRIX", matrix, "Count matrix to read; - for standard input")->required();
    auto* groups_option =
        batch->add_option("--groups", labels, "Group label of each sample column: g1,g2,...");
    auto* design_option =
        batch->add_option("--design", design, "File of sample,group lines (CSV or TSV)");
    groups_option->excludes(design_option);
    batch->add_option("--threads", threads,
                      "Worker threads, 0 to 4096; 0 (the default) for one per core");
    batch->add_option("-o,--output", output,
                      "Write the TSV to this file, replaced only when the run succeeds");
    auto* interval_flag = batch->add_flag("--interval", interval,
                    "Add the columns lower, upper (the profile-likelihood interval), lr, p (the\n"
                    "test of overdispersion)");
    batch->add_option("--level", level, "Level of the interval with --interval (default 0.95)")
        ->needs(interval_flag);
    batch->add_option("--method", method, method_help);
    add_read_options(batch, false);

    std::string svg_output;
    CLI::App* profile = app.add_subcommand(
        "profile", "Draw the profile likelihood of theta for a long table, as SVG");
    profile->footer(
        std::string(long_table_help) +
        "\n\nWrites an SVG picture: the profile deviance 2[l(theta_hat) - l(theta)] against\n"
        "theta on a log axis, the chi-square cut at the level, theta_hat and the\n"
        "profile-likelihood interval; an end at 0 or infinity is an arrow off the plot.\n"
        "Data with no interval (no-estimate, no-information) are an error.\n\n" +
        kExitCodes);
    profile->add_option("FILE", input, "Long table to read; - or nothing for standard input");
    add_order_options(profile);
    profile->add_option("--level", level,
                        "Level of the profile-likelihood interval, between 0 and 1 (default 0.95)");
    profile->add_option("-o,--output", svg_output, "Write the SVG here instead of standard output");
    profile->add_option("--method", method, method_help);
    add_read_options(profile, true);

    check_command_name(argc, argv);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? finish_standard_output(0) : kExitBadUsage;
    }

    // The group order, named in messages as the user spelled it.
    const bool old_spelling = !old_group_order.empty() ||
                              (!batch->parsed() && app.get_subcommands().front()->count("--groups"));
    const std::vector<std::string> order =
        batch->parsed() ? std::vector<std::string>{}
                        : host::checked_group_order(
                              split_list(old_spelling ? old_group_order : group_order),
                              old_spelling ? "--groups" : "--order");
    refuse_empty_output(profile, svg_output);
    refuse_empty_output(batch, output);
    if (estimate->parsed()) return run_estimate(library, input, order, read, json, level, method);
    if (profile->parsed())
        return run_profile(library, input, order, read, level, method, svg_output);
    if (score->parsed()) return run_score(library, input, order, read, theta, json);
    if (batch->parsed() && batch->count("--groups") && labels.empty())
        throw UsageError("--groups: expected a group label for each sample column, found none");
    return run_batch_command(library, matrix, split_list(labels), design, output, threads, read,
                             interval, level, method);
}

// Runs a command and turns its failure into a message on standard error and
// the exit code: the one place that does, for every command.
int exit_code_of(const std::function<int()>& command) {
    try {
        return command();
    } catch (const UsageError& e) {  // also OutputOverInput: contradictory arguments
        std::fprintf(stderr, "quorvane: %s\nRun with --help for more information.\n", e.what());
        return kExitBadUsage;
    } catch (const host::Interrupted&) {
        std::fprintf(stderr, "quorvane: interrupted\n");
        return kExitInterrupted;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "quorvane: out of memory\n");
        return kExitBadData;
    } catch (const std::exception& e) {
        // host::DataError, InputError, LoadError, OutputError: the data, an
        // input, the output or the library cannot be used.
        std::fprintf(stderr, "quorvane: %s\n", e.what());
        return kExitBadData;
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The same bytes on every system: LF line ends, as the input may have.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    install_interrupt_handlers();
    return exit_code_of([argc, argv] { return run(argc, argv); });
}
