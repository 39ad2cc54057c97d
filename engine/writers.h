// The writers of the converting commands: each turns the bytes that a reading
// gives into one form of text, a block at a time, and hands that text to an
// OutputSink as its stage fills. A command is a reading and a writer, so any
// reading can feed any writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quorvel {

// An OutputSink takes the output of a conversion a block at a time; what it
// is given is final and is never taken back.
class OutputSink {
 public:
  virtual void Write(const char* data, std::size_t n) = 0;

  // Lend() gives room for kOutputBlock bytes in the sink's own memory where a
  // writer may make its next block, so that the Write() of that block costs
  // no copy; nullptr, the default, when the sink has none to lend. The room
  // is the writer's until its next Write(), which nothing else may come before.
  virtual char* Lend() { return nullptr; }

 protected:
  ~OutputSink() = default;
};

// A Writer takes bytes in blocks of any size, the empty block included, and
// writes their text to its sink. The text of the bytes joined does not depend
// on where the blocks were cut.
class Writer {
 public:
  virtual ~Writer() = default;

  // Write() takes the next `n` bytes.
  virtual void Write(const std::uint8_t* bytes, std::size_t n) = 0;

  // Finish() writes what closes the output, if anything, and hands all that
  // is staged to the sink. The writer takes nothing after it.
  virtual void Finish() = 0;
};

// A NullWriter drops what it is given: for a reading run only to learn whether
// it accepts (a claim, a check before anything is written).
class NullWriter final : public Writer {
 public:
  void Write(const std::uint8_t*, std::size_t) override {}
  void Finish() override {}
};

// The forms the commands write.
enum class Writing : std::uint8_t {
  kHexDump,         // two upper-case hex digits a byte, nothing between
  kByteSetLiteral,  // "{", the decimal values joined by ",", "}"; the empty list gives {}
  kCharacters,      // the bytes as they are, zero bytes left out, since a text holds none
  kBytes,           // the bytes as they are, every one
};

// MakeWriter() gives the writer of `writing`, writing to `out`. A writer hands
// the sink blocks of at most kOutputBlock bytes, as soon as one is full.
std::unique_ptr<Writer> MakeWriter(Writing writing, OutputSink& out);

inline constexpr std::size_t kOutputBlock = 1 << 13;

}  // namespace quorvel
