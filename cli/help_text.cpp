/*
 * Holds the texts the program prints about itself and turns the word help into the option --help.
 * The formatter lays out each help page around examples_of and value_name, while
 * with_help_as_option rewrites the arguments before they are parsed, so that both ways of asking
 * reach the same page. version_text is the one function here that does outside work: it opens the
 * library to learn its path.
 */
#include "help_text.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <utility>

#include "library_loader.h"
#include "message_text.h"
#include "quorvane.h"

namespace quorvane::cli {

namespace {

// Examples first, as a reader looks for them (clig.dev): the commands on
// the files the repository ships, then what is there beyond them.
const char* examples_of(const std::string& command) {
    if (command == "estimate")
        return "Examples:\n"
               "  quorvane estimate examples/warpbreaks.csv      a table of group,count lines\n"
               "  quorvane estimate --json --level 0.99 data.csv.gz\n"
               "  quorvane estimate --group tension --count breaks --order L,M,H table.tsv\n"
               "  some-program | quorvane estimate -             standard input\n";
    if (command == "score")
        return "Examples:\n"
               "  quorvane score --theta 2.5 examples/warpbreaks.csv\n"
               "  quorvane score --theta 0.1 --json data.tsv\n";
    if (command == "batch")
        return "Examples:\n"
               "  quorvane batch examples/counts.tsv --design examples/design.tsv\n"
               "  quorvane batch counts.tsv.gz --groups a,a,a,b,b,b,c,c,c -o theta.tsv\n"
               "  quorvane batch counts.tsv --design design.tsv --interval --threads 4\n";
    if (command == "profile")
        return "Examples:\n"
               "  quorvane profile examples/warpbreaks.csv -o profile.svg\n"
               "  quorvane profile --level 0.99 data.csv > profile.svg\n";
    return "Examples:\n"
           "  quorvane estimate examples/warpbreaks.csv      theta, its SE, interval and test\n"
           "  quorvane batch examples/counts.tsv --design examples/design.tsv -o theta.tsv\n"
           "  quorvane score --theta 2.5 examples/warpbreaks.csv\n"
           "  quorvane profile examples/warpbreaks.csv -o profile.svg\n"
           "  quorvane help batch                            one command's options\n";
}

// The placeholder shown for an option's value, by the option's long name;
// VALUE for any other.
const char* value_name(const std::string& option) {
    // Matched against the whole long name, dashes included. A new option that takes a value shows
    // VALUE until it has a pair here.
    static const std::pair<const char*, const char*> names[] = {
        {"--library", "PATH"},       {"--group", "COLUMN"},  {"--count", "COLUMN"},
        {"--delimiter", "DELIMITER"}, {"--max-line-bytes", "BYTES"}, {"--groups", "LIST"}, {"--order", "LIST"},
        {"--design", "FILE"},        {"--threads", "N"},     {"--output", "FILE"},
        {"--level", "LEVEL"},        {"--theta", "THETA"},   {"--method", "METHOD"},
    };
    for (const auto& [name, value] : names)
        if (option == name) return value;
    return "VALUE";
}

class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter() { column_width(32); }

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        // CLI11 uses Sub mode to list a subcommand within its parent's full help; that entry gets
        // the expanded form, without examples or a usage line.
        if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
        std::ostringstream out;
        // The program itself has no parent, so it passes an empty name and gets the general
        // examples.
        out << make_description(app) << '\n' << examples_of(app->get_parent() ? app->get_name() : "") << '\n'
            << make_usage(app, std::move(name)) << make_positionals(app) << make_groups(app, mode)
            << make_subcommands(app, mode) << '\n'
            << make_footer(app);
        return out.str();
    }

    // "--threads N", "--library PATH (or QUORVANE_LIBRARY)", "MATRIX
    // (required)": a placeholder, not the type the value is parsed into, nor
    // the range a validator checks (the message of a bad value says it).
    std::string make_option_opts(const CLI::Option* opt) const override {
        std::string out;
        // A flag has no type name; an option that takes a value does.
        if (!opt->get_type_name().empty() && !opt->get_positional())
            out += std::string(" ") + value_name(opt->get_name());
        if (opt->get_required()) out += " (required)";
        if (!opt->get_envname().empty()) out += " (or " + opt->get_envname() + ")";
        for (const CLI::Option* other : opt->get_excludes()) out += " (not with " + other->get_name() + ")";
        return out;
    }
};

}  // namespace

std::shared_ptr<CLI::Formatter> help_formatter() { return std::make_shared<HelpFormatter>(); }

const char* short_help() noexcept {
    return "quorvane: maximum-likelihood estimate of the negative-binomial shape theta\n"
           "for count data from three groups.\n"
           "\n"
           "Usage: quorvane COMMAND [OPTIONS] [FILE]\n"
           "Commands: estimate, score, batch, profile\n"
           "\n"
           "Examples:\n"
           "  quorvane estimate examples/warpbreaks.csv\n"
           "  quorvane batch examples/counts.tsv --design examples/design.tsv -o theta.tsv\n"
           "\n"
           "Run 'quorvane --help' for every option, 'quorvane help COMMAND' for one command.\n";
}

// Looks only at the first word that is neither an option nor the value of --library. "help batch"
// becomes "batch --help" and "--library X help" becomes "--library X --help", but "batch help"
// stays as it is, since batch comes first.
std::vector<char*> with_help_as_option(int argc, char** argv) {
    // Static, because the returned vector points to it after the call; an array, because the
    // elements are char* and a literal is const.
    static char help_option[] = "--help";
    std::vector<char*> args(argv, argv + argc);
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--library") == 0) {
            // The value is an argument of its own and could itself be "help", so it is stepped
            // over. "--library=X" is a single argument and is skipped as an option below. A
            // --library with nothing after it just ends the loop.
            ++i;
            continue;
        }
        if (args[i][0] == '-') continue;
        if (std::strcmp(args[i], "help") == 0) {
            // The option goes to the end, behind COMMAND if there is one, so that it applies to
            // that command.
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            args.push_back(help_option);
        }
        break;
    }
    return args;
}

std::string version_text(const std::string& library) {
    std::string text = std::string("quorvane ") + QUORVANE_VERSION_STRING + "\nlibrary ";
    try {
        // Only a LoadError is turned into text; any other exception leaves the function.
        text += host::escape_name(LoadedLibrary::open(library).path());
    } catch (const LoadError& e) {
        std::fprintf(stderr, "quorvane: %s\n", e.what());
        text += "not found";
    }
    return text +
           "\nCopyright (c) 2026 the Quorvane authors. MIT licence: see the file LICENSE.\n"
           "This is free software: there is NO WARRANTY, to the extent permitted by law.";
}

}  // namespace quorvane::cli
