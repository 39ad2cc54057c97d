// What a reading of --read auto says of the start of an input: whether it
// takes that input's layout.
#pragma once

#include <cstdint>

namespace quorvel::reading {

enum class Claim : std::uint8_t { kUndecided, kYes, kNo };

}  // namespace quorvel::reading
