// The incremental ReadByteList(): the reading behind every conversion, as
// IncrementalConversion builds it.
#pragma once

#include <memory>
#include <string_view>

#include "engine/incremental.h"
#include "engine/writers.h"

namespace quorvel {

class IncrementalConversion::Impl {
 public:
  virtual ~Impl() = default;
  virtual void Feed(std::string_view piece) = 0;
  virtual void Finish() = 0;
};

// MakeReader() reads a text prepared as `preparation` says into `writer`.
std::unique_ptr<IncrementalConversion::Impl> MakeReader(Preparation preparation, std::unique_ptr<Writer> writer);

// MakeByteListReader() reads as ReadByteList() does a text its caller trimmed:
// the mode from the first byte.
std::unique_ptr<IncrementalConversion::Impl> MakeByteListReader(std::unique_ptr<Writer> writer);

}  // namespace quorvel
