// The inner loops of the readers and writers, over blocks of bytes. Each has a
// plain version and, on x86 processors that have SSSE3, a 16-bytes-at-a-time
// version chosen once at run time; both give the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvel::kernels {

// A set of one-byte characters (below 0x80). `low` is the shuffle table that
// tests sixteen bytes at once: bit h of low[b & 15] is set when the byte
// h << 4 | (b & 15) is in the set.
struct AsciiSet {
  std::array<std::uint8_t, 16> low{};
  std::array<bool, 128> has{};
};

struct Progress {
  std::size_t consumed;
  std::size_t written;
};

// UsePlainKernels() makes every kernel take its plain version from now on, so
// that tests on a processor with SSSE3 can check both.
void UsePlainKernels(bool plain);

// FilterAscii() copies from `in` the bytes that are not in `drop`, sixteen at a
// time, and stops at the first block of sixteen that holds a byte of 0x80 or
// above, or when fewer than sixteen remain. `out` needs room for `n` bytes.
Progress FilterAscii(const std::uint8_t* in, std::size_t n, const AsciiSet& drop, std::uint8_t* out);

// DecodePairs() gives the value of each two-byte chunk of `clean`, as the
// table `pairs` (indexed by first byte << 8 | second byte) says, into `out`.
void DecodePairs(const std::uint8_t* clean, std::size_t pairs, const std::uint8_t* pair_values,
                 std::uint8_t* out);

// EncodeHex() writes each byte of `in` as two upper-case hex digits.
void EncodeHex(const std::uint8_t* in, std::size_t n, char* out);

// CopyNonZero() copies the bytes of `in` that are not zero and says how many.
// `out` needs room for `n` bytes.
std::size_t CopyNonZero(const std::uint8_t* in, std::size_t n, char* out);

}  // namespace quorvel::kernels
