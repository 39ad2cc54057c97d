// The only ways the engine ends the program: a caller broke a precondition, or
// memory ran out. Both are reported once and then the process aborts.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel {

// A FatalReporter shows the message where the user will see it (stderr for
// the command line, a message box for the window) and returns; the process is
// then aborted.
using FatalReporter = void (*)(std::string_view message);

// SetFatalReporter() replaces the reporter; nullptr restores the default,
// which writes the message and a line feed to stderr.
void SetFatalReporter(FatalReporter reporter);

[[noreturn]] void FailPrecondition(std::string_view what);

// FailOutOfMemory() states the number of bytes that could not be had.
[[noreturn]] void FailOutOfMemory(std::size_t bytes);

// Reserve() makes room for `n` elements up front or ends the program with
// FailOutOfMemory(); every conversion sizes its result this way.
template <typename Buffer>
void Reserve(Buffer& buffer, std::size_t n) {
  try {
    buffer.reserve(n);
  } catch (...) {
    FailOutOfMemory(n * sizeof(typename Buffer::value_type));
  }
}

// Sized() makes `buffer` hold `n` elements to write through, sized as Reserve() does.
template <typename Buffer>
void Sized(Buffer& buffer, std::size_t n) {
  Reserve(buffer, n);
  buffer.resize(n);
}

}  // namespace quorvel
