// The reading of source arrays and strings, as languages write them and as hex
// editors and debuggers copy them: C's {0x55, 0x8B} and xxd -i, Python's
// [85, 139] and b'U\x8b', Pascal's ($55, $8B), nasm's db lines and the
// declarations of C++, C#, Java, Rust, Go, JavaScript and Lua around them.
// The numbers of a declaration are not data; only the values are. It gives
// exactly the bytes that the text shows, or refuses at the first character
// that breaks the layout, with what it expected there.
#pragma once

#include <optional>
#include <string_view>

#include "engine/writers.h"
#include "reading/claim.h"
#include "reading/refusal.h"
#include "reading/source/source_layout.h"
#include "reading/source/source_lexer.h"

namespace quorvel::reading {

class SourceReader {
 public:
  // The reader writes the bytes to `out` as they settle, at the end of each
  // Feed() at the latest; it never calls out.Finish().
  explicit SourceReader(Writer& out);
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  // Feed() takes the next piece of the input, of any size; after a refusal it
  // takes nothing.
  void Feed(std::string_view piece);

  // Refused() tells that a refusal is found, and reading on is no use.
  bool Refused() const { return lexer_.Refused(); }

  // Decided() tells that the input has shown a source layout: a value or a
  // string has been read, or an array closed empty.
  bool Decided() const { return layout_.Decided(); }

  // Finish() ends the input: the refusal if there is one, else nothing.
  std::optional<Refusal> Finish();

 private:
  ByteStage stage_;
  SourceLayout layout_;
  SourceLexer lexer_;
};

// ClaimSource() tells whether `start`, the first bytes of an input (all of it
// when `at_end`), is a source array or string: kYes once a value or a string
// has been read without a refusal before it, kNo when the reading refuses
// first or no value begins within kLookahead bytes, kUndecided while neither
// and more could come.
Claim ClaimSource(std::string_view start, bool at_end);

}  // namespace quorvel::reading
