/*
 * Reads a dump's tokens one character at a time and turns each token's pairs of hex digits into
 * bytes. Findings and bytes are held back while the AddressColumnRule has not said whether a
 * line's first token is an address. Take() is the per-character path. RunFast() loops over plain
 * digits and separators once CanRunFast() holds. Finish() ends the last token and asks the rule
 * for its final verdict. Settle() then stops the outcome with a held finding or releases the held
 * bytes in input order. The first token of a line is held apart from later ones, because only it
 * may be dropped as an address.
 */
#include "reading/dump_tokens.h"

#include <utility>

#include "engine/characters.h"

namespace quorvel::reading {
namespace {

// The separators that need no more than ending a token: all but the line
// feed, which also ends a line, and the ideographic space, of two bytes.
bool IsPlainSeparator(unsigned char b) { return b != '\n' && b < 0x80 && IsDumpSeparator(b, 0); }

}  // namespace

// opening_ starts at kOpeningToken only when asked. With kNoOpening, WatchForBrace never acts and
// Settle never treats a verdict as the opening's.
DumpTokens::DumpTokens(StrictOptions options, bool opening_token, StrictOutcome& outcome)
    : options_(options), outcome_(outcome), opening_(opening_token ? kOpeningToken : kNoOpening) {}

// Extends the current token's text and the text of any held finding, so a finding quotes its whole
// token as it grows.
void DumpTokens::Add(const unsigned char* c, std::size_t size) {
  token_text_.Add(c, size);
  if (first_finding_) first_finding_->text.Add(c, size);
  if (later_finding_) later_finding_->text.Add(c, size);
}

void DumpTokens::Take(const unsigned char* c, std::size_t size, const Place& at) {
  // trail is the second byte of a two-byte character and 0 otherwise; IsDumpSeparator needs it to
  // tell the two-byte separator.
  const unsigned char trail = size == 2 ? c[1] : 0;
  if (IsDumpSeparator(c[0], trail)) {
    if (c[0] == ',') comma_seen_ = true;
    if (in_token_) EndToken();
    // A line feed resets the count, so the next token is again the first of its line, the one the
    // rule may call an address.
    if (c[0] == '\n') line_tokens_ = 0;
  } else {
    if (!in_token_) StartToken(c, size, at);
    TokenCharacter(c, size, at);
  }
  if (outcome_.Found()) return;
  WatchForBrace(c, size, at);
  if (outcome_.Found()) return;
  const auto verdict = rule_.Take(c[0], trail, size);
  if (verdict != AddressColumnRule::Verdict::kNone) Settle(verdict);
  // Once the rule has nothing pending, the line's first token is no longer undecided, which
  // CanRunFast() requires.
  if (!rule_.Pending()) first_undecided_ = false;
}

bool DumpTokens::CanRunFast() const {
  // The fast path skips rule_.Take and WatchForBrace, so it runs only when neither could change
  // anything and no token is being refused.
  return !token_bad_ && !first_undecided_ && rule_.Decided() && opening_ != kWatching;
}

// Returns how many bytes it consumed. It stops at the first byte that is neither a hex digit nor a
// plain separator, such as a line feed, a bad character or a byte of 0x80 or above, and leaves
// that byte to Take().
std::size_t DumpTokens::RunFast(std::string_view piece, const Place& here) {
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t n = piece.size();
  std::size_t i = 0;
  for (; i < n; ++i) {
    const unsigned char b = p[i];
    // Each byte counts as one column on the same line: the loop breaks before any line feed or
    // two-byte character.
    const Place at{here.offset + i, here.line, here.column + i};
    if (IsHexDigit(b)) {
      if (in_token_) {
        token_text_.Add(b);
      } else {
        StartToken(p + i, 1, at);
      }
      // TokenCharacter() is bypassed here, so the token's length is kept up by hand.
      ++token_bytes_;
      Digit(b, at);
    } else if (IsPlainSeparator(b)) {
      if (b == ',') comma_seen_ = true;
      if (in_token_) {
        EndToken();
        // The separator that ended the refused token counts as consumed.
        if (outcome_.Found()) return i + 1;
      }
    } else {
      break;
    }
  }
  return i;
}

void DumpTokens::Finish() {
  if (in_token_) EndToken();
  if (outcome_.Found()) return;
  const auto verdict = rule_.Finish();
  if (verdict != AddressColumnRule::Verdict::kNone) Settle(verdict);
}

void DumpTokens::Refuse(Finding f, bool of_first_token) {
  if (!Deferring()) {
    outcome_.Stop(std::move(f));
    return;
  }
  // While deferring, only the first finding of each kind is kept; later ones would point past the
  // real first fault.
  auto& slot = of_first_token ? first_finding_ : later_finding_;
  if (!slot) slot = std::move(f);
}

void DumpTokens::Emit(std::uint8_t b, bool of_first_token) {
  // Without outcome_.bytes nothing is kept, neither held nor put.
  if (!outcome_.bytes) return;
  if (Deferring()) {
    (of_first_token ? first_bytes_ : later_bytes_) += static_cast<char>(b);
  } else {
    outcome_.Put(b);
  }
}

void DumpTokens::Release(const std::string& held) {
  for (const char b : held) outcome_.Put(static_cast<std::uint8_t>(b));
}

void DumpTokens::StartToken(const unsigned char* c, std::size_t size, const Place& at) {
  in_token_ = true;
  token_bad_ = false;
  // The post-increment makes the token first exactly when the line had no token before it.
  is_first_token_ = line_tokens_++ == 0;
  // A new first token is undecided again, which turns the fast path off until the rule settles it.
  if (is_first_token_) first_undecided_ = true;
  token_at_ = at;
  token_bytes_ = token_digits_ = 0;
  token_decimal_ = true;
  token_zero_.reset();
  token_text_.Start(c, size);
}

// Digit() takes the hex digit `b` of the token at hand; every second one
// completes a byte.
void DumpTokens::Digit(unsigned char b, const Place& at) {
  // token_decimal_ stays true only if every digit is 0 to 9; EndToken uses it for the odd-token
  // hint.
  if (!IsDecimalDigit(b)) token_decimal_ = false;
  const int value = HexDigitValue(b);
  // Even positions give the high nibble. In "8B", '8' sets high_ = 8, then 'B' (11) makes 8*16 +
  // 11 = 139.
  if (token_digits_++ % 2 == 0) {
    high_ = value;
    high_at_ = at;
    return;
  }
  const auto byte = static_cast<std::uint8_t>(high_ * 16 + value);
  // The place of a zero byte's high digit is recorded once per token, for the kZero refusal.
  if (byte == 0 && !token_zero_) token_zero_ = high_at_;
  Emit(byte, is_first_token_);
}

void DumpTokens::TokenCharacter(const unsigned char* c, std::size_t size, const Place& at) {
  token_bytes_ += size;
  // After the first bad character, the rest of the token is only counted, so one finding covers
  // it.
  if (token_bad_) return;
  if (size == 1 && IsHexDigit(c[0])) {
    Digit(c[0], at);
    return;
  }
  token_bad_ = true;
  Finding f = MakeFinding(Loss::kNotHex, at);
  f.text.Start(c, size);
  f.need = kCharacterLookahead;
  // The hint is true when the bad character is the second of the token after a lone '0'. In
  // "0x55", 'x' arrives with token_digits_ 1, token_bytes_ 2 and high_ 0.
  f.hint = token_digits_ == 1 && token_bytes_ == 2 && high_ == 0;
  Refuse(std::move(f), is_first_token_);
}

void DumpTokens::EndToken() {
  in_token_ = false;
  const bool of_first = is_first_token_;
  if (of_first) {
    // The first token's text, place and length are kept so that Settle can quote it in an address
    // refusal after the token has ended.
    first_text_ = token_text_;
    first_at_ = token_at_;
    first_length_ = token_bytes_;
  }
  // The input's opening token has ended, so WatchForBrace now looks at the next character that is
  // not blank.
  if (opening_ == kOpeningToken) opening_ = kWatching;
  if (token_bad_) return;
  all_decimal_ = all_decimal_ && token_decimal_;
  if (token_digits_ % 2 != 0) {
    Finding f = MakeFinding(Loss::kOddToken, token_at_);
    f.text = token_text_;
    f.text.on = false;
    f.length = token_bytes_;
    // In "85, 139, 236", the token "139" has three digits; a comma and all-decimal tokens so far
    // set the hint.
    f.hint = comma_seen_ && all_decimal_;
    Refuse(std::move(f), of_first);
  } else if (token_zero_ && options_.zero_bytes_lost) {
    Refuse(MakeFinding(Loss::kZero, *token_zero_), of_first);
  }
}

// With --skip-offsets the conversion reads what is left once the address is
// dropped; if that begins with "{" it reads a literal, not this dump.
void DumpTokens::WatchForBrace(const unsigned char* c, std::size_t size, const Place& at) {
  if (opening_ != kWatching || IsTrimBlank(c, size)) return;
  opening_ = kWatched;
  // Only the first character that is not blank after the opening token counts; anything but a lone
  // "{" ends the watch with no effect.
  if (size != 1 || c[0] != '{') return;
  // If the opening token was already dropped as an address, the brace follows the address and is
  // refused now. Otherwise its place waits for Settle.
  if (opening_dropped_) {
    outcome_.Stop(MakeFinding(Loss::kBraceAfterAddress, at));
  } else {
    brace_at_ = at;
  }
}

void DumpTokens::Settle(AddressColumnRule::Verdict verdict) {
  first_undecided_ = false;
  // Every held finding and byte string is taken out by exchange, so each is used by one verdict
  // only.
  std::optional<Finding> first = std::exchange(first_finding_, std::nullopt);
  std::optional<Finding> later = std::exchange(later_finding_, std::nullopt);
  const std::string first_bytes = std::exchange(first_bytes_, {});
  const std::string later_bytes = std::exchange(later_bytes_, {});
  // first_settle_ is cleared by its first use, so only the input's first verdict can concern the
  // opening token.
  const bool opening = std::exchange(first_settle_, false) && opening_ != kNoOpening;
  // An address is refused unless --skip-offsets is set. With the option, the first token's finding
  // and bytes are dropped with the address.
  if (verdict == AddressColumnRule::Verdict::kAddress) {
    if (!options_.skip_offsets) {
      Finding f = MakeFinding(Loss::kAddress, first_at_);
      f.text = first_text_;
      f.text.on = false;
      f.length = first_length_;
      outcome_.Stop(std::move(f));
      return;
    }
    // If the address was the opening token and a brace was seen after it, the text is a literal
    // behind an address; that refusal takes the brace's place.
    if (opening) {
      if (brace_at_) {
        outcome_.Stop(MakeFinding(Loss::kBraceAfterAddress, *brace_at_));
        return;
      }
      opening_dropped_ = true;
    }
  } else {
    // Not an address: the first token's finding stops the reading, or its bytes go out before the
    // later ones, keeping the input's order.
    if (first) {
      outcome_.Stop(std::move(*first));
      return;
    }
    Release(first_bytes);
  }
  if (later) {
    outcome_.Stop(std::move(*later));
    return;
  }
  Release(later_bytes);
}

}  // namespace quorvel::reading
