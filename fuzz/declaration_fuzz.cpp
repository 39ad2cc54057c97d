// libFuzzer target for to-code's declarations read back: every language's
// declaration of the fuzz input's bytes, in layouts drawn from its first
// byte, must read back through --read auto as exactly those bytes. It writes
// and reads a declaration per language per input, so it runs apart from the
// fast reading target.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "engine/code_writers.h"
#include "fuzz/reading_support.h"
#include "reading/auto_reading.h"

namespace {

using quorvel::fuzzing::Require;
using quorvel::fuzzing::Result;

Result ReadAuto(std::string_view text, std::size_t step) {
  return quorvel::fuzzing::ReadWith<quorvel::reading::AutoReader>(text, step);
}

// Each declaration of `bytes`, by every language, with the layout options
// drawn from `shape`, reads back as `bytes`.
void RequireDeclarationsReadBack(std::string_view bytes, std::uint8_t shape) {
  for (const quorvel::CodeLanguage& language : quorvel::kCodeLanguages) {
    if (bytes.empty() && !quorvel::HasEmptyArray(language)) continue;
    if (language.max_count != 0 && bytes.size() > language.max_count) continue;
    quorvel::CodeOptions options;
    // The byte-set literal has no name and one layout.
    if (language.layout != nullptr) {
      options.per_line = shape % 20;
      if (shape & 0x80) options.name = "blob";
    }
    const std::string code = quorvel::DeclareBytes(language, options, bytes);
    const Result read = ReadAuto(code, 1 + shape % 53);
    if (read.refusal || read.bytes != bytes) {
      std::fprintf(stderr, "to-code %.*s: %s\n%s\n", static_cast<int>(language.cli_name.size()),
                   language.cli_name.data(), read.refusal ? Describe(*read.refusal).c_str() : "other bytes",
                   code.substr(0, 400).c_str());
    }
    Require(!read.refusal && read.bytes == bytes, "to-code's declaration reads back through --read auto as its bytes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  // Java changes its form above 8,192 bytes, more than one input holds: one
  // input in eight is repeated past it.
  if ((data[1] & 7) == 0 && !bytes.empty()) {
    std::string large;
    while (large.size() <= 8192) large.append(bytes);
    RequireDeclarationsReadBack(large, data[1]);
  } else {
    RequireDeclarationsReadBack(bytes, data[1]);
  }
  return 0;
}
