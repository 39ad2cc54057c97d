// The fast way through a dump: once a layout is held, nearly every line has
// the length and the columns of the first full line, so its address, its
// digits and its character column stand at positions known in advance. A
// line is then a few comparisons and table look-ups, with no walk over its
// characters; any line that differs anywhere goes the slow way, through
// ParseDumpLine(), which also names what is wrong with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/internal/kernels.h"
#include "reading/dump/dump_layout.h"

namespace quorvel::reading {

// The columns are taken by the active kernel set, as it is when Make() learns
// them.
class FixedColumns {
 public:
  FixedColumns() = default;
  // The columns point into the object's own strings.
  FixedColumns(const FixedColumns&) = delete;
  FixedColumns& operator=(const FixedColumns&) = delete;

  // Make() learns the columns of `line`, which ParseDumpLine() read as `d`.
  // It gives false, and stays unready, for a line whose columns do not stand
  // still: a symbol or a segment name before the address, "0x" items, or a
  // character column with characters of more than one byte.
  bool Make(const DumpLine& d, std::string_view line);

  bool Ready() const { return ready_; }
  std::size_t Length() const { return lines_.length; }
  std::size_t Count() const { return lines_.count; }

  // Take() reads a line of Length() characters: its address in `base` (8 or
  // 16) and its Count() bytes into `bytes`, which has room for at least 16.
  // It gives false where any character between the columns differs from the
  // first line's, a digit is no digit, or the character column does not show
  // the bytes.
  bool Take(const char* line, unsigned base, std::uint64_t& address, std::uint8_t* bytes) const;

  // TakeRun() takes from the start of `text` the lines that Take() takes,
  // each of Length() characters and ended by "\n" or "\r\n", each at the
  // address that the line before it leaves, the first at `expected`. Their
  // bytes go to `out`, which has room for `room`; the run ends before the
  // first line that is not taken so, the first that does not end within
  // `text`, or where the room left is less than 16 bytes or a line's.
  struct Run {
    std::size_t used = 0;  // of `text`
    std::size_t lines = 0;
    std::size_t bytes = 0;  // written to `out`
  };
  Run TakeRun(std::string_view text, unsigned base, std::uint64_t expected, std::uint8_t* out, std::size_t room) const;

 private:
  bool ready_ = false;
  kernels::FixedLines lines_;
  std::array<std::uint16_t, kMaxLineBytes> item_at_{};
  std::string literal_;  // the line it was made from, for the characters between the columns
  std::string mask_;     // 0xFF where a character must be the literal's, 0 at the digits and characters
  decltype(kernels::KernelSet::take_fixed_line) take_line_ = nullptr;
  decltype(kernels::KernelSet::take_fixed_lines) take_lines_ = nullptr;
};

}  // namespace quorvel::reading
