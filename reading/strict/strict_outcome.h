// What the parts of the strict check (the dump's tokens, the literal's items)
// share: the options, and where they report the first loss and the bytes read.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "engine/text.h"
#include "reading/strict/strict_messages.h"

namespace quorvel::reading {

struct StrictOptions {
  // --skip-offsets: the address column of a dump is dropped, as OffsetFilter
  // drops it for the conversion, instead of being refused.
  bool skip_offsets = false;
  // to-ascii leaves zero bytes out of its output, so a zero byte read is lost.
  bool zero_bytes_lost = false;
};

// StrictOutcome holds the first loss found, and receives the bytes that the
// conversion reads while there is none.
struct StrictOutcome {
  std::optional<Finding> finding;
  ByteList* bytes = nullptr;  // null when the caller wants no bytes

  bool Found() const { return finding.has_value(); }
  void Stop(Finding f) { finding = std::move(f); }
  void Put(std::uint8_t b) {
    if (bytes) bytes->push_back(b);
  }
};

}  // namespace quorvel::reading
