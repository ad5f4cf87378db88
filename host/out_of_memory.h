// Work that cannot go on because the machine cannot give it the memory it
// needs, said with what the memory was for ("not enough memory to estimate
// 2147483647 rows of 12 columns"). It is a std::bad_alloc, so each front
// end's own handling of memory shortage takes it (the command line's "out
// of memory", Python's MemoryError with this message), and R, which passes
// on what() of every exception, shows the cause.
#ifndef QUORVANE_HOST_OUT_OF_MEMORY_H
#define QUORVANE_HOST_OUT_OF_MEMORY_H

#include <new>
#include <string>

namespace quorvane::host {

class OutOfMemory : public std::bad_alloc {
public:
    explicit OutOfMemory(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

}  // namespace quorvane::host

#endif
