// Stopping a long computation when the user asks (Ctrl-C).
//
// Each front end has its own way to learn of an interrupt: the command line
// a signal flag, R R_CheckUserInterrupt (which must run on R's thread and
// may not unwind through C++), Python PyErr_CheckSignals (with the GIL
// held). The core takes it as a callback and calls it on the calling thread
// only, about every 50 ms while work remains (row_runner.h); workers see a
// shared flag and stop between rows. When the callback says yes, the core
// stops its workers, joins every thread, frees what it holds and throws
// Interrupted, which the front end turns into its own interrupt (exit 130,
// R's interrupt condition, KeyboardInterrupt).
#ifndef QUORVANE_HOST_INTERRUPTION_H
#define QUORVANE_HOST_INTERRUPTION_H

#include <functional>
#include <stdexcept>

namespace quorvane::host {

// True when the user has asked to stop. Empty: never interrupted.
using InterruptCheck = std::function<bool()>;

class Interrupted : public std::runtime_error {
public:
    Interrupted() : std::runtime_error("interrupted") {}
};

}  // namespace quorvane::host

#endif
