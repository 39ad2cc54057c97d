/*
 * Splits a hex dump's characters into tokens at dump separators, and pairs each token's hex digits
 * into bytes. Each character also goes to the line's AddressColumnRule, which judges whether the
 * line's first token is an address. While Deferring() holds, line_ keeps the first token's bytes
 * and finding apart from those of later tokens. Settle() then refuses or drops the first token as
 * an address, or releases it, and then releases the rest. RunFast() takes plain digits and
 * separators in bulk when CanRunFast() allows; Take() handles every other character.
 */
#include "reading/strict/dump_tokens.h"

#include <utility>

#include "engine/characters.h"

namespace quorvel::reading {
namespace {

// The separators that need no more than ending a token: all but the line
// feed, which also ends a line, and the ideographic space, of two bytes.
bool IsPlainSeparator(unsigned char b) { return b != '\n' && b < 0x80 && IsDumpSeparator(b, 0); }

}  // namespace

DumpTokens::DumpTokens(StrictOptions options, bool opening_token, StrictOutcome& outcome)
    : options_(options), outcome_(outcome), opening_(opening_token ? kOpeningToken : kNoOpening) {}

void DumpTokens::Add(const unsigned char* c, std::size_t size) {
  token_.text.Add(c, size);
  if (line_.first_finding) line_.first_finding->text.Add(c, size);
  if (line_.later_finding) line_.later_finding->text.Add(c, size);
}

void DumpTokens::Take(const unsigned char* c, std::size_t size, const Place& at) {
  const unsigned char trail = size == 2 ? c[1] : 0;
  if (IsDumpSeparator(c[0], trail)) {
    if (c[0] == ',') comma_seen_ = true;
    if (token_.open) EndToken();
    // A line feed resets the count, so the next token is its line's first, the one the rule may
    // call an address.
    if (c[0] == '\n') line_.tokens = 0;
  } else {
    if (!token_.open) StartToken(c, size, at);
    TokenCharacter(c, size, at);
  }
  if (outcome_.Found()) return;
  WatchForBrace(c, size, at);
  if (outcome_.Found()) return;
  const auto verdict = line_.rule.Take(c[0], trail, size);
  if (verdict != AddressColumnRule::Verdict::kNone) Settle(verdict);
  // line_.undecided, set by a line's first token, clears once the rule stops pending; CanRunFast()
  // needs it clear.
  if (!line_.rule.Pending()) line_.undecided = false;
}

bool DumpTokens::CanRunFast() const {
  return !token_.bad && !line_.undecided && line_.rule.Decided() && opening_ != kWatching;
}

std::size_t DumpTokens::RunFast(std::string_view piece, const Place& here) {
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t n = piece.size();
  std::size_t i = 0;
  // This loop feeds neither the rule nor the brace watch, which CanRunFast() permits only once the
  // rule is decided and no brace is being watched for. Each byte taken is a one-byte character and
  // no line feed, so its place is the start plus i. The first other byte is left for Take().
  for (; i < n; ++i) {
    const unsigned char b = p[i];
    const Place at{here.offset + i, here.line, here.column + i};
    if (IsHexDigit(b)) {
      if (token_.open) {
        token_.text.Add(b);
      } else {
        StartToken(p + i, 1, at);
      }
      ++token_.bytes;
      Digit(b, at);
    } else if (IsPlainSeparator(b)) {
      if (b == ',') comma_seen_ = true;
      if (token_.open) {
        EndToken();
        // The separator that ended the stopping token counts as taken.
        if (outcome_.Found()) return i + 1;
      }
    } else {
      break;
    }
  }
  return i;
}

void DumpTokens::Finish() {
  if (token_.open) EndToken();
  if (outcome_.Found()) return;
  const auto verdict = line_.rule.Finish();
  if (verdict != AddressColumnRule::Verdict::kNone) Settle(verdict);
}

void DumpTokens::Refuse(Finding f, bool of_first_token) {
  if (!Deferring()) {
    outcome_.Stop(std::move(f));
    return;
  }
  // Only the first finding per slot is kept; Settle() decides whether it stands.
  auto& slot = of_first_token ? line_.first_finding : line_.later_finding;
  if (!slot) slot = std::move(f);
}

void DumpTokens::Emit(std::uint8_t b, bool of_first_token) {
  if (!outcome_.bytes) return;
  if (Deferring()) {
    (of_first_token ? line_.first_bytes : line_.later_bytes) += static_cast<char>(b);
  } else {
    outcome_.Put(b);
  }
}

void DumpTokens::Release(const std::string& held) {
  for (const char b : held) outcome_.Put(static_cast<std::uint8_t>(b));
}

void DumpTokens::StartToken(const unsigned char* c, std::size_t size, const Place& at) {
  token_.open = true;
  token_.bad = false;
  token_.first = line_.tokens++ == 0;
  if (token_.first) line_.undecided = true;
  token_.at = at;
  token_.bytes = token_.digits = 0;
  token_.decimal = true;
  token_.zero.reset();
  token_.text.Start(c, size);
}

// Digit() takes the hex digit `b` of the token at hand; every second one
// completes a byte.
void DumpTokens::Digit(unsigned char b, const Place& at) {
  if (!IsDecimalDigit(b)) token_.decimal = false;
  const int value = HexDigitValue(b);
  // Even-numbered digits are the high half. In 8B, the 8 waits and the B completes 8 * 16 + 11 =
  // 139. A zero byte is placed at its high digit, and only the token's first zero is kept.
  if (token_.digits++ % 2 == 0) {
    token_.high = value;
    token_.high_at = at;
    return;
  }
  const auto byte = static_cast<std::uint8_t>(token_.high * 16 + value);
  if (byte == 0 && !token_.zero) token_.zero = token_.high_at;
  Emit(byte, token_.first);
}

void DumpTokens::TokenCharacter(const unsigned char* c, std::size_t size, const Place& at) {
  token_.bytes += size;
  if (token_.bad) return;
  if (size == 1 && IsHexDigit(c[0])) {
    Digit(c[0], at);
    return;
  }
  // Only a token's first bad character is refused; later ones are just counted. The hint marks a
  // lone 0 followed by a second character, as the x of 0x55.
  token_.bad = true;
  Finding f = MakeFinding(Loss::kNotHex, at);
  f.text.Start(c, size);
  f.need = kCharacterLookahead;
  f.hint = token_.digits == 1 && token_.bytes == 2 && token_.high == 0;
  Refuse(std::move(f), token_.first);
}

void DumpTokens::EndToken() {
  token_.open = false;
  const bool of_first = token_.first;
  if (of_first) {
    line_.first_text = token_.text;
    line_.first_at = token_.at;
    line_.first_length = token_.bytes;
  }
  // The end of the opening token starts WatchForBrace()'s watch.
  if (opening_ == kOpeningToken) opening_ = kWatching;
  if (token_.bad) return;
  all_decimal_ = all_decimal_ && token_.decimal;
  if (token_.digits % 2 != 0) {
    Finding f = MakeFinding(Loss::kOddToken, token_.at);
    f.text = token_.text;
    f.text.on = false;
    f.length = token_.bytes;
    // all_decimal_ covers every good token so far. With a comma, it hints at a decimal list such
    // as 85, 139.
    f.hint = comma_seen_ && all_decimal_;
    Refuse(std::move(f), of_first);
  } else if (token_.zero && options_.zero_bytes_lost) {
    Refuse(MakeFinding(Loss::kZero, *token_.zero), of_first);
  }
}

// With --skip-offsets the conversion reads what is left once the address is
// dropped; if that begins with "{" it reads a literal, not this dump.
void DumpTokens::WatchForBrace(const unsigned char* c, std::size_t size, const Place& at) {
  // Only the first non-blank character after the opening token is examined.
  if (opening_ != kWatching || IsTrimBlank(c, size)) return;
  opening_ = kWatched;
  if (size != 1 || c[0] != '{') return;
  if (opening_dropped_) {
    outcome_.Stop(MakeFinding(Loss::kBraceAfterAddress, at));
  } else {
    brace_at_ = at;
  }
}

void DumpTokens::Settle(AddressColumnRule::Verdict verdict) {
  line_.undecided = false;
  std::optional<Finding> first = std::exchange(line_.first_finding, std::nullopt);
  std::optional<Finding> later = std::exchange(line_.later_finding, std::nullopt);
  const std::string first_bytes = std::exchange(line_.first_bytes, {});
  const std::string later_bytes = std::exchange(line_.later_bytes, {});
  // Only the first settle concerns the opening token.
  const bool opening = std::exchange(first_settle_, false) && opening_ != kNoOpening;
  if (verdict == AddressColumnRule::Verdict::kAddress) {
    // An address is refused unless skip_offsets is set. With it, the first token's held finding
    // and bytes are dropped.
    if (!options_.skip_offsets) {
      Finding f = MakeFinding(Loss::kAddress, line_.first_at);
      f.text = line_.first_text;
      f.text.on = false;
      f.length = line_.first_length;
      outcome_.Stop(std::move(f));
      return;
    }
    // A brace seen before this verdict stops the reading now. Otherwise opening_dropped_ lets
    // WatchForBrace() stop on one seen later.
    if (opening) {
      if (brace_at_) {
        outcome_.Stop(MakeFinding(Loss::kBraceAfterAddress, *brace_at_));
        return;
      }
      opening_dropped_ = true;
    }
  } else {
    if (first) {
      outcome_.Stop(std::move(*first));
      return;
    }
    // The first token's bytes go out before the later tokens', which keeps the dump's order.
    Release(first_bytes);
  }
  if (later) {
    outcome_.Stop(std::move(*later));
    return;
  }
  Release(later_bytes);
}

}  // namespace quorvel::reading
