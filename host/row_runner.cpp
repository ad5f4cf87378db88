#include "row_runner.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

#include "option_rules.h"

namespace quorvane::host {

bool RowQueue::next(std::size_t& row) {
    if (poll_ && !stopped()) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_poll_ >= interrupt_poll_interval) {
            last_poll_ = now;
            if ((*poll_)()) {
                interrupted_ = true;
                stop();
            }
        }
    }
    if (stopped()) return false;
    // Relaxed is enough: the counter only has to hand each row out once;
    // what a worker wrote is seen by the caller through the join.
    row = next_.fetch_add(1, std::memory_order_relaxed);
    return row < end_.load(std::memory_order_relaxed);
}

void RowQueue::end_after(std::size_t row) {
    std::size_t end = end_.load(std::memory_order_relaxed);
    while (row + 1 < end && !end_.compare_exchange_weak(end, row + 1, std::memory_order_relaxed)) {
    }
}

namespace {

// Joins every started thread when the calling thread leaves run_rows by an
// exception (the interrupt check threw), after telling the workers to stop:
// no thread outlives the call, and none is left joinable for
// std::terminate to find.
class JoinOnExit {
public:
    JoinOnExit(std::vector<std::thread>& pool, RowQueue& queue) : pool_(pool), queue_(queue) {}
    ~JoinOnExit() {
        if (std::uncaught_exceptions() > 0) queue_.stop();
        join();
    }
    void join() {
        for (std::thread& t : pool_)
            if (t.joinable()) t.join();
    }

private:
    std::vector<std::thread>& pool_;
    RowQueue& queue_;
};

}  // namespace

void run_rows(std::size_t rows, unsigned threads, const RowTask& task,
              const InterruptCheck& interrupted, const ThreadStarter& start) {
    if (rows == 0) return;
    RowQueue queue(rows);
    const std::size_t wanted = std::min<std::size_t>(threads_to_use(threads), rows);
    // With a check the calling thread stays free to call it, and every
    // worker is a started thread; without one it is one of the workers.
    const bool supervise = static_cast<bool>(interrupted);
    const std::size_t helpers = supervise ? wanted : wanted - 1;

    std::mutex mutex;
    std::condition_variable worker_finished;
    std::size_t finished = 0;
    std::exception_ptr failure;
    auto work = [&] {
        try {
            task(queue);
        } catch (...) {
            queue.stop();
            const std::lock_guard<std::mutex> lock(mutex);
            if (!failure) failure = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ++finished;
        }
        worker_finished.notify_one();
    };

    std::vector<std::thread> pool;
    pool.reserve(helpers);
    JoinOnExit joiner(pool, queue);
    for (std::size_t k = 0; k < helpers; ++k) {
        // A thread that cannot be had (no address space for its stack, the
        // process's thread limit) ends the starting, not the work: the rows
        // are the same bits on however many threads work them.
        try {
            pool.push_back(start ? start(work) : std::thread(work));
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }

    bool stopped_by_user = false;
    if (supervise && !pool.empty()) {
        std::unique_lock<std::mutex> lock(mutex);
        // A deadline on the system clock: libstdc++ waits for it with
        // pthread_cond_timedwait, where a wait on the steady clock would need
        // pthread_cond_clockwait (glibc 2.34), newer than the wheel's floor. A
        // step back of the wall clock delays one poll by as much, and never
        // changes a result: the workers wake this wait when they finish.
        const auto next_poll = [] { return std::chrono::system_clock::now() + interrupt_poll_interval; };
        while (!worker_finished.wait_until(lock, next_poll(),
                                           [&] { return finished == pool.size(); })) {
            lock.unlock();
            const bool stop = interrupted();
            lock.lock();
            if (stop) {
                stopped_by_user = true;
                queue.stop();
                break;
            }
        }
    } else {
        if (supervise) {
            queue.poll_ = &interrupted;
            queue.last_poll_ = std::chrono::steady_clock::now();
        }
        work();
        stopped_by_user = queue.interrupted_;
    }
    joiner.join();
    if (failure) std::rethrow_exception(failure);
    if (stopped_by_user) throw Interrupted();
}

}  // namespace quorvane::host
