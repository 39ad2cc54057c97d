/*
 * Builds the Writer that turns the bytes a reader produces into one output form: upper-case hex
 * digits, a braced list of decimals, the non-zero bytes as characters, or the bytes as they are.
 * Each writer stages its output in a Stage bound to the OutputSink. It hands Put() two callables:
 * one says how many input bytes fit in a given amount of output space, and the other writes a run
 * of bytes and returns how many characters it wrote. Each writer takes its kernel from
 * ActiveKernels() once, when it is built. Finish() flushes the stage, so output still held there
 * reaches the sink only then.
 */
#include "engine/writers.h"

#include <cstring>

#include "engine/characters.h"
#include "engine/internal/kernels.h"
#include "engine/internal/stage.h"

namespace quorvel {
namespace {

class HexWriter final : public Writer {
 public:
  explicit HexWriter(OutputSink& out) : stage_(out), encode_hex_(kernels::ActiveKernels().encode_hex) {}
  void Write(const std::uint8_t* bytes, std::size_t n) override {
    stage_.Put(
        bytes, n, [](std::size_t space) { return space / 2; },
        [this](const std::uint8_t* run, std::size_t k, char* out) {
          encode_hex_(run, k, out);
          return 2 * k;
        });
  }
  void Finish() override { stage_.Flush(); }

 private:
  Stage stage_;
  decltype(kernels::KernelSet::encode_hex) encode_hex_;
};

class LiteralWriter final : public Writer {
 public:
  explicit LiteralWriter(OutputSink& out)
      : stage_(out), write_literal_items_(kernels::ActiveKernels().write_literal_items) {
    *stage_.Room(1) = '{';
    stage_.Commit(1);
  }
  void Write(const std::uint8_t* bytes, std::size_t n) override {
    if (n == 0) return;
    if (first_) {
      // The first value has no "," before it.
      const ByteDecimal& d = kByteDecimals[bytes[0]];
      // Four bytes are copied from the table entry, but only d.length are committed, so the rest
      // of the room is written over later.
      std::memcpy(stage_.Room(4), d.text, 4);
      stage_.Commit(d.length);
      first_ = false;
      ++bytes;
      --n;
    }
    stage_.Put(
        bytes, n, [](std::size_t space) { return space < 5 ? 0 : (space - 1) / 4; }, write_literal_items_);
  }
  void Finish() override {
    *stage_.Room(1) = '}';
    stage_.Commit(1);
    stage_.Flush();
  }

 private:
  Stage stage_;
  decltype(kernels::KernelSet::write_literal_items) write_literal_items_;
  bool first_ = true;
};

class CharacterWriter final : public Writer {
 public:
  explicit CharacterWriter(OutputSink& out) : stage_(out), copy_non_zero_(kernels::ActiveKernels().copy_non_zero) {}
  void Write(const std::uint8_t* bytes, std::size_t n) override {
    stage_.Put(
        bytes, n, [](std::size_t space) { return space; }, copy_non_zero_);
  }
  void Finish() override { stage_.Flush(); }

 private:
  Stage stage_;
  decltype(kernels::KernelSet::copy_non_zero) copy_non_zero_;
};

class BytesWriter final : public Writer {
 public:
  explicit BytesWriter(OutputSink& out) : stage_(out) {}
  void Write(const std::uint8_t* bytes, std::size_t n) override {
    stage_.Put(
        bytes, n, [](std::size_t space) { return space; },
        [](const std::uint8_t* run, std::size_t k, char* out) {
          std::memcpy(out, run, k);
          return k;
        });
  }
  void Finish() override { stage_.Flush(); }

 private:
  Stage stage_;
};

}  // namespace

std::unique_ptr<Writer> MakeWriter(Writing writing, OutputSink& out) {
  switch (writing) {
    case Writing::kHexDump:
      return std::make_unique<HexWriter>(out);
    case Writing::kByteSetLiteral:
      return std::make_unique<LiteralWriter>(out);
    case Writing::kCharacters:
      return std::make_unique<CharacterWriter>(out);
    case Writing::kBytes:
      break;
  }
  // kBytes and any value not listed come out as the plain byte copy.
  return std::make_unique<BytesWriter>(out);
}

}  // namespace quorvel
