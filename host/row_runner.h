// The rows of a matrix, worked on several threads.
//
// Rows are handed out one at a time from a shared counter, so the work
// splits by what it costs, not by how many rows there are: a thread that
// meets a row a thousand times heavier than the rest keeps it while the
// others take the remaining rows. Each row's result goes to its own slot, so
// the results are in input order and do not depend on which thread computed
// them, nor on how many there were.
//
// Threads that cannot be started (std::thread throws std::system_error when
// the process's address space or thread limit is exhausted, as under
// `ulimit -v` on a cluster) are not an error: the rows go on with the
// threads that did start, and at least with the calling thread.
//
// Interrupts (interruption.h): the check is called on the calling thread
// only. With a check, the calling thread starts the workers and waits,
// calling the check about every 50 ms while rows remain; when it says yes
// it stops the workers (they finish the row they hold and take no other),
// joins every thread and throws Interrupted. Only when no worker could be
// started does the calling thread work the rows itself, calling the check
// between rows at most every 50 ms.
#ifndef QUORVANE_HOST_ROW_RUNNER_H
#define QUORVANE_HOST_ROW_RUNNER_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>

#include "interruption.h"

namespace quorvane::host {

// How often the calling thread asks whether to stop while rows remain.
constexpr std::chrono::milliseconds interrupt_poll_interval{50};

class RowQueue;

// One worker's part: take rows from the queue (queue.next) and work them,
// until next says no. Called once on each thread that works rows, each with
// its own scratch; it may throw, which stops the other workers too.
using RowTask = std::function<void(RowQueue&)>;

// How a worker thread is started: std::thread itself by default. A test
// passes one that fails where it chooses, as an exhausted process would.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

// The rows still to be worked, shared by every worker.
class RowQueue {
public:
    explicit RowQueue(std::size_t rows) : next_(0), end_(rows) {}

    // The next row to work into `row`, or false when none is left (every
    // row handed out, the rows past a bad one dropped, or the work stopped).
    bool next(std::size_t& row);

    // No row after `row` is handed out any more: the work will fail at
    // `row`, and only the rows before it still matter (they can still fail
    // earlier).
    void end_after(std::size_t row);

    // No row at all is handed out any more.
    void stop() { stopped_.store(true, std::memory_order_relaxed); }
    bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

private:
    friend void run_rows(std::size_t, unsigned, const RowTask&, const InterruptCheck&,
                         const ThreadStarter&);
    std::atomic<std::size_t> next_;
    std::atomic<std::size_t> end_;
    std::atomic<bool> stopped_{false};
    // Set where the calling thread itself works the rows with a check: it
    // polls between the rows it takes.
    const InterruptCheck* poll_ = nullptr;
    std::chrono::steady_clock::time_point last_poll_{};
    bool interrupted_ = false;
};

// Works `rows` rows by `task` on up to `threads` threads (0: one per core;
// never more threads than rows), and returns once every thread is joined.
// Rethrows the first exception a task threw; throws Interrupted where
// `interrupted` said yes. std::bad_alloc from the runner's own bookkeeping
// is the only other error; a thread that cannot be started is none.
void run_rows(std::size_t rows, unsigned threads, const RowTask& task,
              const InterruptCheck& interrupted = {}, const ThreadStarter& start = {});

}  // namespace quorvane::host

#endif
