#include "interrupt.h"

#include <atomic>
#include <cstring>

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#else
#  include <pthread.h>
#  include <unistd.h>
#endif

namespace quorvane::cli {

namespace {

// State the handler reads. Only lock-free atomics and a plain buffer that is
// written while the handler cannot run (a DeferredInterrupts scope), so the
// handler touches nothing half-updated.
char g_path[4096];
std::atomic<bool> g_armed{false};
std::atomic<bool> g_progress_line{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler needs lock-free flags");

#ifdef _WIN32
SRWLOCK g_lock = SRWLOCK_INIT;

BOOL WINAPI on_console_event(DWORD event) {
    // Runs on a thread of its own; it waits for any DeferredInterrupts scope.
    AcquireSRWLockExclusive(&g_lock);
    if (g_armed.load()) DeleteFileA(g_path);  // the file was opened with FILE_SHARE_DELETE
    if (g_progress_line.load()) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), "\n", 1, &written, nullptr);
    }
    TerminateProcess(GetCurrentProcess(), event == CTRL_C_EVENT ? 130 : 143);
    return TRUE;
}
#else
// SIGQUIT (Ctrl-\) too: its default action ends the process as surely,
// with a core dump besides, and must not leave the temporary either.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void on_signal(int signal_number) {
    // Async-signal-safe only: unlink, write, signal, raise.
    if (g_armed.load()) unlink(g_path);
    if (g_progress_line.load()) {
        const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
        (void)ignored;
    }
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

sigset_t interrupt_signals() noexcept {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    return set;
}
#endif

}  // namespace

void install_interrupt_handlers() noexcept {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    for (int s : kSignals) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        for (int other : kSignals) sigaddset(&action.sa_mask, other);
        struct sigaction previous;
        // A signal ignored by whoever started us (nohup, a job without a
        // terminal) stays ignored.
        if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
    // A file-size limit (ulimit -f) passed while writing kills the process
    // by default, leaving the temporary; ignored, the write fails with
    // EFBIG instead, which is reported as an output that cannot be written
    // and removes the temporary like any failed run.
    signal(SIGXFSZ, SIG_IGN);
#endif
}

void remove_on_interrupt(const char* path) noexcept {
    g_armed.store(false);
    if (!path) return;
    const std::size_t n = std::strlen(path);
    if (n >= sizeof g_path) return;
    std::memcpy(g_path, path, n + 1);
    g_armed.store(true);
}

void set_progress_line_shown(bool shown) noexcept { g_progress_line.store(shown); }

#ifdef _WIN32
DeferredInterrupts::DeferredInterrupts() noexcept { AcquireSRWLockExclusive(&g_lock); }
DeferredInterrupts::~DeferredInterrupts() { ReleaseSRWLockExclusive(&g_lock); }
#else
DeferredInterrupts::DeferredInterrupts() noexcept {
    const sigset_t set = interrupt_signals();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}
DeferredInterrupts::~DeferredInterrupts() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
#endif

}  // namespace quorvane::cli
