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

#include "reading/dump/dump_layout.h"

namespace quorvel::reading {

class FixedColumns {
 public:
  // Make() learns the columns of `line`, which ParseDumpLine() read as `d`.
  // It gives false, and stays unready, for a line whose columns do not stand
  // still: a symbol or a segment name before the address, "0x" items, or a
  // character column with characters of more than one byte.
  bool Make(const DumpLine& d, std::string_view line);

  bool Ready() const { return ready_; }
  std::size_t Length() const { return length_; }
  std::size_t Count() const { return count_; }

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
  bool TakeAddress(const char* line, unsigned base, std::uint64_t& address) const;
  bool TakeBytes(const char* line, std::uint8_t* bytes) const;

  bool ready_ = false;
  std::size_t length_ = 0;
  std::size_t address_begin_ = 0, address_digits_ = 0;
  std::size_t count_ = 0;
  std::array<std::uint16_t, kMaxLineBytes> item_at_{};
  std::size_t characters_begin_ = 0;  // 0: no character column
  std::string literal_;               // the line it was made from, for the characters between the columns
  std::string mask_;                  // 0xFF where a character must be the literal's, 0 at the digits and characters

  // For the SSSE3 way, on lines of 64 to 80 characters: the digits of up to
  // 16 bytes gathered from the first 64 characters by one shuffle of each 16,
  // and the characters between the columns compared 16 at a time.
  bool shuffles_ = false;
  std::array<std::array<std::uint8_t, 16>, 4> high_{}, low_{};
  std::uint32_t lanes_ = 0;  // a bit for each byte of the line
};

}  // namespace quorvel::reading
