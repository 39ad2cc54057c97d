/*
 * Sends a fatal message to a reporter that callers can replace, and then aborts the process. Both
 * failure paths report once and then call std::abort.
 */
#include "engine/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quorvel {
namespace {

void WriteToStandardError(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
}

FatalReporter g_reporter = WriteToStandardError;

[[noreturn]] void Fail(const std::string& message) {
  g_reporter(message);
  std::abort();
}

}  // namespace

void SetFatalReporter(FatalReporter reporter) { g_reporter = reporter != nullptr ? reporter : WriteToStandardError; }

void FailPrecondition(std::string_view what) { Fail("quorvel: broken precondition: " + std::string(what)); }

void FailOutOfMemory(std::size_t bytes) {
  // Built without the heap, which has just failed.
  char message[96];
  // The message is built in a fixed stack array, so reporting it needs no allocation. snprintf
  // cuts it at 95 characters.
  std::snprintf(message, sizeof message, "quorvel: out of memory: cannot allocate %zu bytes", bytes);
  g_reporter(message);
  std::abort();
}

}  // namespace quorvel
