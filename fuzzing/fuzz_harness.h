#ifndef QEL_FUZZ_HARNESS_H
#define QEL_FUZZ_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "qel/assets/proxy.h"
#include "qel/host/memory_file_system.h"

// What every harness shares: one headless system, one real GL context and
// one in-memory file system for the whole process, made on first use.
namespace QELFuzz {

MemoryFileSystem* files();

// Runs one input: makes a proxy over files() and the context, calls body,
// deletes the proxy and clears the input's files. A QEL::Exception from body
// is the expected refusal of bad data and ends the input quietly (its
// message goes to standard error when QEL_FUZZ_VERBOSE is set); anything
// else escapes to libFuzzer. Aborts with a message when the GL error state
// is not clean after body, or when any object made during the input is
// still alive after the proxy is gone.
void runInput(const std::function<void(QEL::Proxy*)>& body);

// Aborts with the message: for invariants a harness checks on a result.
[[noreturn]] void fail(const std::string& message);

} // namespace QELFuzz

#endif
