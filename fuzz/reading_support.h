// What the reading fuzz targets share: a broken property aborts, and a
// reader's answer, its bytes or its refusal, taken from a text fed in steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "engine/writers.h"
#include "reading/refusal.h"

namespace quorvel::fuzzing {

inline void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

class Collect final : public Writer {
 public:
  void Write(const std::uint8_t* bytes, std::size_t n) override { got.append(reinterpret_cast<const char*>(bytes), n); }
  void Finish() override {}
  std::string got;
};

struct Result {
  std::string bytes;
  std::optional<reading::Refusal> refusal;
};

// ReadWith() feeds `text` to a Reader on a Collect in pieces of `step`
// bytes, all at once for 0.
template <typename Reader>
Result ReadWith(std::string_view text, std::size_t step) {
  Collect out;
  Reader reader(out);
  if (step == 0) {
    reader.Feed(text);
  } else {
    for (std::size_t i = 0; i < text.size(); i += step) reader.Feed(text.substr(i, step));
  }
  Result r;
  r.refusal = reader.Finish();
  if (!r.refusal) r.bytes = out.got;
  return r;
}

}  // namespace quorvel::fuzzing
