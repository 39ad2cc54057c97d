#include "reading/strict/strict_check.h"

#include "engine/characters.h"
#include "reading/address_column.h"

namespace quorvel::reading {

// Every step of the lenient path (trimming, removing spaces, the cleaning of a
// dump, the split of a literal) removes whole characters only, so the
// character boundaries of the input hold all the way through and one walk
// over the input sees what the conversion sees, with the offsets intact.

StrictCheck::StrictCheck(Preparation preparation, StrictOptions options, ByteList* bytes_read)
    : preparation_(preparation), options_(options) {
  outcome_.bytes = bytes_read;
  if (bytes_read) bytes_read->clear();
}

void StrictCheck::Feed(std::string_view piece) {
  if (preparation_ == Preparation::kNone) {
    if (outcome_.bytes) outcome_.bytes->insert(outcome_.bytes->end(), piece.begin(), piece.end());
    return;
  }
  while (!piece.empty() && !outcome_.Found()) {
    auto* dump = std::get_if<DumpTokens>(&reading_);
    if (dump && !walk_.Incomplete() && dump->CanRunFast()) {
      const std::size_t ran = dump->RunFast(piece, walk_.Here());
      walk_.Skip(ran);
      piece.remove_prefix(ran);
      if (ran > 0) continue;
    }
    piece.remove_prefix(walk_.Walk(
        piece, [this](const unsigned char* c, std::size_t size, const Place& at) { return Take(c, size, at); }));
  }
  Complete(piece);
}

bool StrictCheck::Refused() const { return outcome_.Found() && outcome_.finding->Complete(); }

std::optional<LenientPlace> StrictCheck::Finish() {
  if (!outcome_.Found() && preparation_ != Preparation::kNone) {
    const bool incomplete = walk_.Incomplete();
    const unsigned char lead = walk_.Lead();
    if (auto* dump = std::get_if<DumpTokens>(&reading_)) {
      if (incomplete) dump->Add(&lead, 1);
      dump->Finish();
    } else if (auto* literal = std::get_if<LiteralItems>(&reading_)) {
      if (incomplete) literal->Add(&lead, 1);
      literal->Finish(incomplete);
    }
    if (!outcome_.Found() && incomplete) {
      Finding f = MakeFinding(Loss::kIncomplete, walk_.Here());
      f.text.on = true;
      f.text.bytes.push_back(static_cast<char>(lead));
      outcome_.Stop(std::move(f));
    }
  }
  if (!outcome_.Found()) return std::nullopt;
  if (outcome_.bytes) outcome_.bytes->clear();
  return RefusalOf(*outcome_.finding);
}

// Take() reads one character, and says whether the walk goes on one
// character at a time: not after a loss, nor where a dump's fast path can
// take over.
bool StrictCheck::Take(const unsigned char* c, std::size_t size, const Place& at) {
  if (std::holds_alternative<std::monostate>(reading_)) {
    if (IsTrimBlank(c, size)) return true;
    Choose(c, size);
    if (std::holds_alternative<LiteralItems>(reading_)) return true;
  }
  if (auto* dump = std::get_if<DumpTokens>(&reading_)) {
    dump->Add(c, size);
    dump->Take(c, size, at);
    return !outcome_.Found() && !dump->CanRunFast();
  }
  auto& literal = std::get<LiteralItems>(reading_);
  literal.Add(c, size);
  literal.Take(c, size, at);
  return !outcome_.Found();
}

// Choose() picks the reading by the first character that trimming keeps: a
// "{" opens a literal and is its own, anything else starts a dump.
void StrictCheck::Choose(const unsigned char* c, std::size_t size) {
  if (size == 1 && c[0] == '{') {
    reading_.emplace<LiteralItems>(preparation_, options_, outcome_);
  } else {
    reading_.emplace<DumpTokens>(options_, !IsDumpSeparator(c[0], size == 2 ? c[1] : 0), outcome_);
  }
}

// Complete() gives the message of a loss found the bytes of `rest` it still
// wants, as they come, whatever characters they make.
void StrictCheck::Complete(std::string_view rest) {
  if (!outcome_.Found()) return;
  Finding& f = *outcome_.finding;
  for (const char b : rest) {
    if (f.Complete()) return;
    f.text.Add(static_cast<unsigned char>(b));
  }
}

std::optional<LenientPlace> FindFirstLenientPlace(std::string_view input, Preparation preparation, ByteList* bytes_read,
                                                  StrictOptions options) {
  StrictCheck check(preparation, options, bytes_read);
  check.Feed(input);
  return check.Finish();
}

}  // namespace quorvel::reading
