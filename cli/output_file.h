// An output file that is never seen half-written under its own name.
//
// How to use it (any command that writes a file given by -o):
//
//   refuse_output_over_inputs(output, {{"the matrix", matrix}, {"the design", design}});
//   ...read and check the inputs, load the library...
//   OutputFile out(output);             // a new temporary file beside `output`
//   write to out.stream() ...           // name it in messages as out.display_name()
//   out.commit();                       // flush, sync, rename onto `output`
//
// Until commit() returns, `output` keeps whatever it held before (or stays
// absent). Leaving the scope without commit(), by an error or an exception,
// removes the temporary; so does SIGINT, SIGTERM or SIGHUP (Ctrl-C, Ctrl-Break
// or closing the console on Windows), through interrupt.h, which OutputFile
// arms itself. Call refuse_output_over_inputs before anything is opened for
// writing, so that a refused run has truncated nothing.
//
// The temporary is created in the folder of `output` (a rename is atomic
// only within one file system), as ".NAME.XXXXXX", with the permissions a
// new file gets (or the owner, where it may be kept, and the permissions of
// the file it replaces). An `output` that exists and is not a regular file
// (a terminal, a pipe, /dev/null) is written in place: there is nothing to
// replace atomically, and replacing a device by a file would be wrong. A
// symbolic link is followed: the file it points to is replaced, the link
// stays.
#ifndef QUORVANE_CLI_OUTPUT_FILE_H
#define QUORVANE_CLI_OUTPUT_FILE_H

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "usage_error.h"

namespace quorvane::cli {

// The output cannot be created, written, synced or renamed (exit 1).
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The output names one of the inputs, as the same file: bad usage (exit 2),
// the arguments contradict each other.
class OutputOverInput : public host::UsageError {
public:
    using host::UsageError::UsageError;
};

// Throws OutputOverInput when `output` is the same file as one of `inputs`
// (pairs of a description such as "the matrix" and a path, "-" for standard
// input): the same device and inode (volume and file index on Windows), so
// a hard link, a symbolic link or another spelling of the path is caught.
// An output that does not exist yet, and the output "-", clash with nothing.
void refuse_output_over_inputs(const std::string& output,
                               const std::vector<std::pair<std::string, std::string>>& inputs);

class OutputFile {
public:
    // Creates the temporary (or opens a non-regular `output` in place).
    // Throws OutputError.
    explicit OutputFile(const std::string& output);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Without a successful commit(): closes and removes the temporary.
    ~OutputFile();

    std::FILE* stream() const noexcept { return stream_; }
    // "'PATH'", for messages, its control bytes escaped (message_text.h).
    const std::string& display_name() const noexcept { return display_name_; }

    // Flushes and syncs the data, closes the stream and renames the
    // temporary onto the output. Throws OutputError (and the temporary is
    // removed, the output untouched).
    void commit();

private:
    void discard() noexcept;

    std::string target_;     // the file finally written (a link resolved)
    std::string temporary_;  // "" when writing in place
    std::string display_name_;
    std::FILE* stream_ = nullptr;
    bool committed_ = false;
};

}  // namespace quorvane::cli

#endif
