// What a reading that refuses its input says: the first place where the input
// is not what the reading takes, and what was found there.
#pragma once

#include <cstddef>
#include <string>

namespace quorvel::reading {

// Place is where a character stands in the input as it was received.
struct Place {
  std::size_t offset = 0;  // in bytes from 0
  std::size_t line = 1;    // from 1; a line feed ends a line, so CR LF is one break
  std::size_t column = 1;  // from 1, in characters: a byte of 0x80 or above takes the next byte with it

  bool operator==(const Place&) const = default;
};

struct Refusal {
  Place place;       // the first character that the reading does not take
  std::string what;  // what was found there, and the hint where the cause is recognisable

  bool operator==(const Refusal&) const = default;
};

// kByteDumpHint is what a refusal of a dump whose byte order its text does
// not show tells the user to print instead.
inline constexpr const char* kByteDumpHint = "use a byte dump (hexdump -C, od -tx1, xxd -g1, gdb x/xb)";

// Describe() is the message for `refusal`, without the program's name:
// "line L, column C (offset N): <what>".
std::string Describe(const Refusal& refusal);

}  // namespace quorvel::reading
