// The engine's conversions in memory against the limit of a plain memory copy
// of the same bytes, for each command of quorvel-cli at a pasted size and at
// one far larger than the caches. bytes/s counts the input the command reads.
// bench/speed-table runs this beside quorvel-cli and the usual tools and prints
// every figure as a ratio to the limit.
//
//   engine_bench [--kernels=SET]                  the Google Benchmark runs, on
//                                                 the kernel set SET if given,
//                                                 else the one QUORVEL_KERNELS
//                                                 names, else the best one
//   engine_bench --list-kernels                   the sets this processor runs
//   engine_bench --write-input=COMMAND:SIZE:PATH  the input that COMMAND is
//                                                 measured on, for the table

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "app/commands.h"
#include "engine/characters.h"
#include "engine/incremental.h"
#include "engine/internal/kernels.h"
#include "engine/writers.h"
#include "reading/auto_reading.h"

namespace {

using quorvel::Command;
using quorvel::Text;

// The size of the pieces that quorvel-cli reads, so that the engine is
// measured on the work the program gives it.
constexpr std::size_t kPiece = 1 << 17;

constexpr std::int64_t kSizes[] = {1 << 20, 256 << 20};

// Random bytes without zeros, since a text holds none and to-ascii leaves
// them out where the other tools keep them.
std::string Bytes(std::size_t n) {
  std::mt19937_64 random(20261216);
  std::string b(n, '\0');
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t w = random();
    for (std::size_t k = i; k < i + 8 && k < n; ++k, w >>= 8) b[k] = static_cast<char>(1 + (w & 0xFF) % 255);
  }
  return b;
}

// A dump as a debugger gives it: "55 8B EC ..." in lines of sixteen pairs
// ending in CR LF.
Text Dump(std::size_t size) {
  const std::string bytes = Bytes(size / 3 + 16);
  Text t;
  t.reserve(size + 64);
  for (std::size_t i = 0; t.size() < size; ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    t += quorvel::kHexDigits[b >> 4];
    t += quorvel::kHexDigits[b & 15];
    t += i % 16 == 15 ? "\r\n" : " ";
  }
  return t;
}

Text Literal(std::size_t size) {
  const std::string bytes = Bytes(size / 3 + 16);
  Text t = "{";
  t.reserve(size + 8);
  for (std::size_t i = 0; t.size() < size; ++i) {
    if (i > 0) t += ',';
    t += quorvel::DecimalDigits(static_cast<std::uint8_t>(bytes[i]));
  }
  t += '}';
  return t;
}

// The input each command is measured on: a dump for the two that read one,
// a literal for restore, random bytes for to-hex.
Text MakeInput(const Command& command, std::size_t size) {
  if (&command == &quorvel::kRestoreData) return Literal(size);
  if (&command == &quorvel::kConvertToHex) return Bytes(size);
  return Dump(size);
}

const Text& Input(const Command& command, std::size_t size) {
  static std::map<std::pair<const Command*, std::size_t>, Text> made;
  auto [it, fresh] = made.try_emplace({&command, size});
  if (fresh) it->second = MakeInput(command, size);
  return it->second;
}

// Memory whose pages are touched once before the clock starts: a page
// faulted in costs more here than converting it, and quorvel-cli never faults
// in fresh pages as it goes. Kept for the whole run, since Google Benchmark
// calls each benchmark several times.
char* Faulted(std::size_t n, int which) {
  static std::map<std::pair<std::size_t, int>, std::unique_ptr<char[]>> made;
  auto [it, fresh] = made.try_emplace({n, which});
  if (fresh) {
    it->second = std::make_unique_for_overwrite<char[]>(n);
    std::memset(it->second.get(), 1, n);
  }
  return it->second.get();
}

// Lends the writers the room where their output goes, as quorvel-cli's
// output does, so that the engine is measured without a copy of each block
// that the program never makes. `to` needs kOutputBlock bytes past the output.
class MemorySink final : public quorvel::OutputSink {
 public:
  explicit MemorySink(char* to) : to_(to) {}
  void Write(const char* data, std::size_t n) override {
    if (data != to_ + used_) std::memcpy(to_ + used_, data, n);
    used_ += n;
  }
  char* Lend() override { return to_ + used_; }
  std::size_t Used() const { return used_; }
  void Rewind() { used_ = 0; }

 private:
  char* to_;
  std::size_t used_ = 0;
};

void Convert(const Command& command, std::string_view input, MemorySink& sink) {
  quorvel::IncrementalConversion conversion(*command.conversion, sink);
  for (std::size_t at = 0; at < input.size(); at += kPiece) conversion.Feed(input.substr(at, kPiece));
  conversion.Finish();
}

std::size_t OutputSize(const Command& command, std::string_view input) {
  class Counter final : public quorvel::OutputSink {
   public:
    void Write(const char*, std::size_t n) override { used += n; }
    std::size_t used = 0;
  } counter;
  quorvel::IncrementalConversion conversion(*command.conversion, counter);
  conversion.Feed(input);
  conversion.Finish();
  return counter.used;
}

// The engine reads the input from memory in quorvel-cli's pieces and writes
// its output to memory.
void BM_Engine(benchmark::State& state, const Command* command) {
  const Text& input = Input(*command, static_cast<std::size_t>(state.range(0)));
  char* const out = Faulted(OutputSize(*command, input) + quorvel::kOutputBlock, 0);
  MemorySink sink(out);
  for (auto _ : state) {
    sink.Rewind();
    Convert(*command, input, sink);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
  state.counters["out_bytes"] = static_cast<double>(sink.Used());
}

// CopyLimit() measures the limit: copying `input` and `out_size` bytes of
// output, each from memory to memory, the output into the buffer `out` that
// the engine writes.
void CopyLimit(benchmark::State& state, const Text& input, std::size_t out_size, int out) {
  char* const in_copy = Faulted(input.size(), 1);
  char* const out_from = Faulted(out_size, 2);
  char* const out_to = Faulted(out_size + quorvel::kOutputBlock, out);  // the engine's own buffer
  for (auto _ : state) {
    // Bytes, not a C string: there is no terminator to copy.
    std::memcpy(in_copy, input.data(), input.size());  // NOLINT(bugprone-not-null-terminated-result)
    std::memcpy(out_to, out_from, out_size);
    benchmark::DoNotOptimize(in_copy);
    benchmark::DoNotOptimize(out_to);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
}

// The limit of a command: its input and the bytes of its output.
void BM_Limit(benchmark::State& state, const Command* command) {
  const Text& input = Input(*command, static_cast<std::size_t>(state.range(0)));
  CopyLimit(state, input, OutputSize(*command, input), 0);
}

// A dump in the canonical layout of hexdump -C, which --read auto takes by
// its fixed columns: an address, sixteen pairs in two groups of eight, and
// the character column, in lines of kDumpLine characters with their "\n".
constexpr std::size_t kDumpLine = 79;

Text CanonicalDump(std::size_t size) {
  const std::string bytes = Bytes(size / 4 + 16);
  Text t;
  t.reserve(size + 128);
  char line[96];
  for (std::size_t at = 0; t.size() < size; at += 16) {
    int n = std::snprintf(line, sizeof line, "%08zx ", at);
    for (std::size_t k = 0; k < 16; ++k) {
      n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), k == 8 ? "  %02x" : " %02x",
                         static_cast<unsigned char>(bytes[at + k]));
    }
    n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "  |");
    for (std::size_t k = 0; k < 16; ++k) {
      const auto b = static_cast<unsigned char>(bytes[at + k]);
      line[n++] = b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
    }
    line[n++] = '|';
    line[n++] = '\n';
    t.append(line, static_cast<std::size_t>(n));
  }
  return t;
}

const Text& DumpInput(std::size_t size) {
  static std::map<std::size_t, Text> made;
  auto [it, fresh] = made.try_emplace(size);
  if (fresh) it->second = CanonicalDump(size);
  return it->second;
}

// --read auto to-bytes on the canonical dump: the dump reading, whose lines
// go through the fixed-column kernels, against the copy of its input and of
// the bytes it gives.
void BM_ReadDump(benchmark::State& state) {
  const Text& input = DumpInput(static_cast<std::size_t>(state.range(0)));
  char* const out = Faulted(input.size() / kDumpLine * 16 + quorvel::kOutputBlock, 3);
  MemorySink sink(out);
  for (auto _ : state) {
    sink.Rewind();
    const auto writer = quorvel::MakeWriter(quorvel::Writing::kBytes, sink);
    quorvel::reading::AutoReader reader(*writer);
    for (std::size_t at = 0; at < input.size(); at += kPiece) reader.Feed(std::string_view(input).substr(at, kPiece));
    if (reader.Finish()) state.SkipWithError("the dump was refused");
    writer->Finish();
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
  state.counters["out_bytes"] = static_cast<double>(sink.Used());
}

void BM_ReadDumpLimit(benchmark::State& state) {
  const Text& input = DumpInput(static_cast<std::size_t>(state.range(0)));
  CopyLimit(state, input, input.size() / kDumpLine * 16, 3);
}

void Register() {
  for (auto [name, fn] :
       {std::pair{"engine/read-auto-dump", &BM_ReadDump}, std::pair{"limit/read-auto-dump", &BM_ReadDumpLimit}}) {
    auto* b = benchmark::RegisterBenchmark(name, fn);
    for (const std::int64_t size : kSizes) b->Arg(size);
    b->Unit(benchmark::kMillisecond)->MinTime(0.5);
  }
  for (const Command* command : quorvel::kCommands) {
    if (command->cli_name.empty()) continue;
    const std::string name(command->cli_name);
    for (auto [kind, fn] : {std::pair{"engine", &BM_Engine}, std::pair{"limit", &BM_Limit}}) {
      auto* b = benchmark::RegisterBenchmark((std::string(kind) + "/" + name).c_str(), fn, command);
      for (const std::int64_t size : kSizes) b->Arg(size);
      b->Unit(benchmark::kMillisecond)->MinTime(0.5);
    }
  }
}

// WriteInput() writes the input of "COMMAND:SIZE:PATH" and gives the exit code.
int WriteInput(std::string_view request) {
  const std::size_t colon = request.find(':');
  const std::size_t second = request.find(':', colon + 1);
  if (colon == std::string_view::npos || second == std::string_view::npos) return 2;
  const std::string_view name = request.substr(0, colon);
  const std::size_t size = std::stoull(std::string(request.substr(colon + 1, second - colon - 1)));
  const std::string path(request.substr(second + 1));
  for (const Command* command : quorvel::kCommands) {
    if (command->cli_name.empty() || command->cli_name != name) continue;
    const Text input = MakeInput(*command, size);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 1;
    const bool written = std::fwrite(input.data(), 1, input.size(), f) == input.size();
    return std::fclose(f) == 0 && written ? 0 : 1;
  }
  return 2;
}

// KernelSet() is the available set called `name`, or null.
const quorvel::kernels::KernelSet* KernelSet(std::string_view name) {
  for (const quorvel::kernels::KernelSet* set : quorvel::kernels::AvailableKernelSets()) {
    if (set->name == name) return set;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kWriteInput = "--write-input=";
  constexpr std::string_view kKernels = "--kernels=";
  std::optional<quorvel::kernels::ScopedKernels> kernels;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(kWriteInput)) return WriteInput(arg.substr(kWriteInput.size()));
    if (arg == "--list-kernels") {
      for (const quorvel::kernels::KernelSet* set : quorvel::kernels::AvailableKernelSets()) std::puts(set->name);
      return 0;
    }
    if (arg.starts_with(kKernels)) {
      const quorvel::kernels::KernelSet* set = KernelSet(arg.substr(kKernels.size()));
      if (set == nullptr) {
        std::fprintf(stderr, "engine_bench: no kernel set %s on this processor\n", argv[i] + kKernels.size());
        return 2;
      }
      kernels.emplace(*set);
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  Register();
  // Which instruction set the figures were made with, since it decides them.
  benchmark::AddCustomContext("kernels", quorvel::kernels::ActiveKernels().name);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
