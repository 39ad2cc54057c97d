// The answer that a reading gives when the dispatcher asks whether the first
// bytes of an input are in its layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel::reading {

enum class Claim : std::uint8_t { kUndecided, kYes, kNo };

// kLookahead is how many bytes a claim may ask for before it must say kYes or
// kNo.
inline constexpr std::size_t kLookahead = 4096;

}  // namespace quorvel::reading
