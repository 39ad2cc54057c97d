// Throughput of the four converting commands on pasted-size and far larger
// inputs; bytes/s always counts the input the command reads. Run the three
// sizes together: 64 MiB should take at most nine times as long as 8 MiB.

#include <benchmark/benchmark.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "app/commands.h"
#include "engine/characters.h"
#include "engine/conversions.h"

namespace {

using quorvel::BoxTexts;
using quorvel::Text;

enum class Shape { kDumpLines, kDumpOneLine, kLiteral, kPlain };

// Random bytes without zeros, since a text holds none.
quorvel::ByteList Bytes(std::size_t n) {
  std::mt19937 random(20261216);
  std::uniform_int_distribution<int> value(1, 255);
  quorvel::ByteList b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(value(random));
  return b;
}

// A dump as a debugger gives it: "55 8B EC ..." in lines of sixteen pairs
// ending in CR LF, or all on one line.
Text Dump(std::size_t size, bool lines) {
  const quorvel::ByteList bytes = Bytes(size / 3 + 16);
  Text t;
  t.reserve(size + 64);
  for (std::size_t i = 0; t.size() < size; ++i) {
    t += quorvel::kHexDigits[bytes[i] >> 4];
    t += quorvel::kHexDigits[bytes[i] & 15];
    if (lines && i % 16 == 15) {
      t += "\r\n";
    } else {
      t += ' ';
    }
  }
  return t;
}

Text Literal(std::size_t size) {
  const quorvel::ByteList bytes = Bytes(size / 3 + 16);
  Text t = "{";
  t.reserve(size + 8);
  for (std::size_t i = 0; t.size() < size; ++i) {
    if (i > 0) t += ',';
    t += quorvel::DecimalDigits(bytes[i]);
  }
  t += '}';
  return t;
}

const Text& Input(Shape shape, std::size_t size) {
  static std::map<std::pair<Shape, std::size_t>, Text> made;
  auto [it, fresh] = made.try_emplace({shape, size});
  if (fresh) {
    switch (shape) {
      case Shape::kDumpLines:
        it->second = Dump(size, true);
        break;
      case Shape::kDumpOneLine:
        it->second = Dump(size, false);
        break;
      case Shape::kLiteral:
        it->second = Literal(size);
        break;
      case Shape::kPlain: {
        const quorvel::ByteList b = Bytes(size);
        it->second.assign(b.begin(), b.end());
        break;
      }
    }
  }
  return it->second;
}

// Commands that leave the box they read alone run again and again on it;
// those that empty it get it back while the clock is stopped.
void RunCommand(benchmark::State& state, const quorvel::Command& command, Shape shape) {
  const Text& input = Input(shape, static_cast<std::size_t>(state.range(0)));
  BoxTexts boxes;
  const bool reads_upper = command.reads == quorvel::Box::kUpper;
  Text& read_box = reads_upper ? boxes.upper : boxes.lower;
  const bool empties_input = (command.sets & (reads_upper ? quorvel::kSetsUpper : quorvel::kSetsLower)) != 0;
  // Two runs before the clock starts fault in the memory of a result and of
  // the one it replaces.
  for (int warm = 0; warm < 2; ++warm) {
    read_box = input;
    command.run(boxes);
  }
  for (auto _ : state) {
    if (empties_input) {
      state.PauseTiming();
      read_box = input;
      state.ResumeTiming();
    }
    command.run(boxes);
    benchmark::DoNotOptimize(boxes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
}

void BM_ConvertToByteSet_DumpLines(benchmark::State& state) {
  RunCommand(state, quorvel::kConvertToByteSet, Shape::kDumpLines);
}
void BM_ConvertToByteSet_DumpOneLine(benchmark::State& state) {
  RunCommand(state, quorvel::kConvertToByteSet, Shape::kDumpOneLine);
}
void BM_RestoreData_Literal(benchmark::State& state) { RunCommand(state, quorvel::kRestoreData, Shape::kLiteral); }
void BM_ConvertToAscii_DumpLines(benchmark::State& state) {
  RunCommand(state, quorvel::kConvertToAscii, Shape::kDumpLines);
}
void BM_ConvertToHex_Plain(benchmark::State& state) { RunCommand(state, quorvel::kConvertToHex, Shape::kPlain); }

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1 << 20)->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ConvertToByteSet_DumpLines)->Apply(Sizes);
BENCHMARK(BM_ConvertToByteSet_DumpOneLine)->Apply(Sizes);
BENCHMARK(BM_RestoreData_Literal)->Apply(Sizes);
BENCHMARK(BM_ConvertToAscii_DumpLines)->Apply(Sizes);
BENCHMARK(BM_ConvertToHex_Plain)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // glibc gives blocks above its mmap threshold (32 MiB at most) back to the
  // kernel when they are freed, so each 64 MiB run would fault all its memory
  // in again while the 8 MiB runs reuse theirs. In this sandbox a page fault
  // costs about 30 us, more than converting the page, which hides the cost
  // of the conversion. Keeping freed memory lets every size measure it.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
