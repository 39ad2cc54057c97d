/*
 * Drops the address column from each line of a dump while passing everything else through
 * unchanged. AddressColumnRule is a per-line state machine that takes one character at a time and
 * gives a verdict once the line's first token is settled. OffsetFilter walks the input with a
 * CharacterWalk and holds back bytes from the first token's start while the rule is pending. On an
 * address verdict it emits the held bytes minus the first token; on a data verdict it emits all of
 * them. Finish() must follow the last Feed() so that a line left pending is still flushed.
 */
#include "reading/address_column.h"

#include "engine/characters.h"

namespace quorvel::reading {

AddressColumnRule::Verdict AddressColumnRule::Decide(Verdict v) {
  phase_ = kDecided;
  // Kept across lines: it lets EndOfLine() accept a lone long token right after an addressed line,
  // such as od's closing offset.
  last_was_address_ = v == Verdict::kAddress;
  return v;
}

AddressColumnRule::Verdict AddressColumnRule::EndOfLine() {
  // With no pairs seen, "0000010\n" is an address only when the line before it was one; otherwise
  // it is data, as with xxd -p.
  if (pairs_ > 0) return Decide(Verdict::kAddress);
  return Decide(last_was_address_ ? Verdict::kAddress : Verdict::kData);
}

AddressColumnRule::Verdict AddressColumnRule::Take(unsigned char lead, unsigned char trail, std::size_t size) {
  const bool separator = IsDumpSeparator(lead, trail);
  const bool line_feed = lead == '\n';
  if (phase_ == kLineStart || phase_ == kDecided) {
    if (line_feed) {
      phase_ = kLineStart;
      return Verdict::kNone;
    }
    // Blanks before the first token start nothing, and a decided line ignores everything up to its
    // line feed.
    if (phase_ == kDecided || separator) return Verdict::kNone;
    phase_ = kFirst;
    held_ = first_digits_ = first_length_ = later_digits_ = pairs_ = 0;
    in_later_token_ = false;
  }
  held_ += size;
  // A two-byte character never counts as a hex digit.
  const bool hex = size == 1 && IsHexDigit(lead);
  Verdict v = Verdict::kNone;
  switch (phase_) {
    case kFirst:
      if (separator) {
        // "00000010 41" has 8 digits and goes on to read the pairs after it. "0010 41" has only 4
        // digits and is decided as data at once.
        if (first_digits_ >= 6) {
          phase_ = kRest;
        } else {
          v = Decide(Verdict::kData);
        }
      } else if (hex) {
        ++first_digits_;
        ++first_length_;
      } else if (lead == ':' && first_digits_ > 0) {
        ++first_length_;
        phase_ = kAfterColon;
      } else {
        first_length_ += size;
        v = Decide(Verdict::kData);
      }
      break;
    case kAfterColon:
      v = Decide(separator ? Verdict::kAddress : Verdict::kData);
      break;
    case kRest:
      if (separator) {
        if (in_later_token_) {
          in_later_token_ = false;
          // Only tokens of exactly two hex digits count as pairs; "414" makes the whole line data.
          if (later_digits_ == 2) {
            ++pairs_;
          } else {
            v = Decide(Verdict::kData);
          }
        }
      } else {
        if (!in_later_token_) {
          in_later_token_ = true;
          later_digits_ = 0;
        }
        if (hex) {
          ++later_digits_;
        } else {
          // A non-hex token after at least one pair is taken as hexdump -C's character column and
          // settles the line as an address.
          v = Decide(pairs_ > 0 ? Verdict::kAddress : Verdict::kData);
        }
      }
      break;
    case kLineStart:
    case kDecided:
      break;
  }
  if (v == Verdict::kNone && line_feed && phase_ == kRest) v = EndOfLine();
  // Once kLineHold bytes are held, the line is decided on what has been seen so far.
  if (v == Verdict::kNone && Pending() && held_ > kLineHold) {
    v = Decide(phase_ == kRest && pairs_ > 0 ? Verdict::kAddress : Verdict::kData);
  }
  if (line_feed) phase_ = kLineStart;
  return v;
}

AddressColumnRule::Verdict AddressColumnRule::Finish() {
  switch (phase_) {
    case kFirst:
      if (first_digits_ < 6) return Decide(Verdict::kData);
      return EndOfLine();
    case kAfterColon:
      return Decide(Verdict::kAddress);
    case kRest:
      if (in_later_token_ && later_digits_ != 2) return Decide(Verdict::kData);
      // A final pair with no separator after it still counts.
      if (in_later_token_) ++pairs_;
      return EndOfLine();
    case kLineStart:
    case kDecided:
      break;
  }
  return Verdict::kNone;
}

void OffsetFilter::TakeCharacter(const unsigned char* c, std::size_t size, std::string& out) {
  const char* bytes = reinterpret_cast<const char*>(c);
  if (mode_ == kUndecided) {
    if (IsTrimBlank(c, size)) {
      out.append(bytes, size);
      return;
    }
    mode_ = c[0] == '{' ? kLiteral : kDump;
  }
  if (mode_ == kLiteral) {
    out.append(bytes, size);
    return;
  }
  const bool was_pending = rule_.Pending();
  const auto verdict = rule_.Take(c[0], size == 2 ? c[1] : 0, size);
  // A character is held if the rule was pending before it, is pending after it, or settles the
  // line, so that the settling character is flushed together with the held bytes.
  if (was_pending || rule_.Pending() || verdict != AddressColumnRule::Verdict::kNone) {
    held_.append(bytes, size);
  } else {
    out.append(bytes, size);
  }
  if (verdict == AddressColumnRule::Verdict::kAddress) {
    // append(str, pos) skips the first FirstTokenLength bytes. For example, "00000010  41\n"
    // becomes "  41\n".
    out.append(held_, rule_.FirstTokenLength());
    held_.clear();
  } else if (verdict == AddressColumnRule::Verdict::kData) {
    out += held_;
    held_.clear();
  }
}

void OffsetFilter::Feed(std::string_view piece, std::string& out) {
  const auto settled = [this] { return mode_ == kLiteral || (mode_ == kDump && rule_.Decided()); };
  while (!piece.empty()) {
    if (mode_ == kLiteral) {
      out.append(piece);
      return;
    }
    if (mode_ == kDump && rule_.Decided()) {
      // Nothing of a settled line is held back, up to its line feed.
      const std::size_t k = walk_.SkipToLineFeed(piece);
      out.append(piece.substr(0, k));
      piece.remove_prefix(k);
      if (piece.empty()) return;
    }
    piece.remove_prefix(walk_.Walk(piece, [&](const unsigned char* c, std::size_t size, const Place&) {
      TakeCharacter(c, size, out);
      // Stopping the walk once the line is settled lets the next loop pass copy the rest of that
      // line in bulk.
      return !settled();
    }));
  }
}

void OffsetFilter::Finish(std::string& out) {
  const auto verdict = mode_ == kDump ? rule_.Finish() : AddressColumnRule::Verdict::kNone;
  if (verdict == AddressColumnRule::Verdict::kAddress) {
    out.append(held_, rule_.FirstTokenLength());
  } else {
    out += held_;
  }
  held_.clear();
  // An incomplete final character; the conversion drops it, so pass it on.
  if (walk_.Incomplete()) out += static_cast<char>(walk_.Lead());
}

std::string DropOffsetColumns(std::string_view input) {
  OffsetFilter filter;
  std::string out;
  filter.Feed(input, out);
  filter.Finish(out);
  return out;
}

}  // namespace quorvel::reading
