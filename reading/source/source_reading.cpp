#include "reading/source/source_reading.h"

#include <cstdint>

namespace quorvel::reading {
// The layout and the lexer point at each other: the lexer hands the layout its
// tokens, the layout sets the lexer's language and records its refusals there.
SourceReader::SourceReader(Writer& out) : stage_(out), layout_(lexer_, stage_), lexer_(layout_) {}

void SourceReader::Feed(std::string_view piece) {
  lexer_.Feed(piece);
  stage_.Flush();
}

std::optional<Refusal> SourceReader::Finish() {
  lexer_.Finish();
  stage_.Flush();
  return lexer_.refusal();
}

Claim ClaimSource(std::string_view start, bool at_end) {
  NullWriter null;
  SourceReader reader(null);
  reader.Feed(start.substr(0, kLookahead));
  if (!reader.Decided() && !reader.Refused() && at_end && start.size() <= kLookahead) reader.Finish();
  if (reader.Decided()) return Claim::kYes;
  if (reader.Refused() || at_end || start.size() >= kLookahead) return Claim::kNo;
  return Claim::kUndecided;
}

}  // namespace quorvel::reading
