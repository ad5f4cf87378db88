// What an interrupt does to a run: SIGINT, SIGTERM, SIGHUP and SIGQUIT (on Windows
// Ctrl-C, Ctrl-Break and closing the console) end the process at once, as
// they would without a handler, but first remove the temporary output file,
// if one is registered, and end a progress line on the terminal.
//
// Stopping at once is what makes "within a second" hold for every command:
// neither the library's estimate (one call that cannot be asked to stop) nor
// the batch's worker threads have to reach a point where they look at a
// flag. Nothing is lost by it: the output under its final name is only ever
// a complete file (output_file.h), and the temporary is what the handler
// removes. On POSIX the signal is re-raised with its default action, so the
// exit status is that of the signal (130 for SIGINT in a shell, 143 for
// SIGTERM); on Windows the process exits with 130 for Ctrl-C and 143 for the
// other console events.
#ifndef QUORVANE_CLI_INTERRUPT_H
#define QUORVANE_CLI_INTERRUPT_H

#ifndef _WIN32
#  include <signal.h>
#endif

namespace quorvane::cli {

// Installs the handlers. Called once, early in main().
void install_interrupt_handlers() noexcept;

// The file an interrupt removes; nullptr for none. Call it inside a
// DeferredInterrupts scope together with the creation (or the rename) of
// that file, so that no interrupt falls between the two. The path is copied
// (paths longer than 4095 bytes are not registered).
void remove_on_interrupt(const char* path) noexcept;

// An interrupt ends the line of a progress display, so that the shell's
// prompt does not land in the middle of it.
void set_progress_line_shown(bool shown) noexcept;

// Holds interrupts back for the scope (POSIX: blocks the signals in the
// calling thread; Windows: the console handler waits for the scope to end);
// one that arrives meanwhile takes effect when the scope ends. For the short
// steps that create, rename or register a file; not nestable.
class DeferredInterrupts {
public:
    DeferredInterrupts() noexcept;
    ~DeferredInterrupts();
    DeferredInterrupts(const DeferredInterrupts&) = delete;
    DeferredInterrupts& operator=(const DeferredInterrupts&) = delete;

private:
#ifndef _WIN32
    sigset_t saved_;  // the mask before the scope
#endif
};

}  // namespace quorvane::cli

#endif
