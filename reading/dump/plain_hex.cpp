/*
 * Reads a hex dump without addresses one character at a time. The walk hands each character and
 * its place to Take(), a state machine over tokens, separators, item marks and an optional
 * wrapper. Decoded bytes are staged and flushed to the writer only while no refusal is held.
 * LooksPlain() judges a single line's shape on its own. Places are counted from the reader's
 * start, and Absolute() moves them onto the whole input. Finish() checks what the end of the input
 * leaves open.
 */
#include "reading/dump/plain_hex.h"

#include <cstring>

#include "engine/characters.h"

namespace quorvel::reading {

namespace {

bool IsHexAt(std::string_view s, std::size_t i) {
  // kHexValue holds 0xFF for a byte that is no hex digit. The bounds test makes a position past
  // the end false, so callers may probe i + 1 freely.
  return i < s.size() && kHexValue[static_cast<unsigned char>(s[i])] != 0xFF;
}

const PlainSeparator* SeparatorOf(unsigned char c) {
  for (const PlainSeparator& s : kSeparators) {
    if (static_cast<unsigned char>(s.mark) == c) return &s;
  }
  return nullptr;
}

// Appended, not joined with +, where GCC 12 sees a false overlap.
std::string Quoted(std::string_view s) {
  std::string q(1, '"');
  q.append(s);
  q.push_back('"');
  return q;
}

// PairsBetween() tells whether `s` from `i` is pairs, each after `mark` and
// before `separator` but the last (either may be empty), up to its end.
bool PairsBetween(std::string_view s, std::size_t i, std::string_view mark, char separator) {
  std::size_t pairs = 0;
  for (;;) {
    if (s.substr(i, mark.size()) != mark) return false;
    i += mark.size();
    if (!IsHexAt(s, i) || !IsHexAt(s, i + 1)) return false;
    i += 2;
    ++pairs;
    // A single unmarked pair is not enough to count. With separator ':' and no mark, "ab:cd" gives
    // true at its second pair. "ab:" gives false, because after ':' no digit follows.
    if (i == s.size()) return pairs > 1 || !mark.empty();
    if (separator != 0) {
      if (s[i] != separator) return false;
      ++i;
    }
  }
}

}  // namespace

bool LooksPlain(std::string_view line) {
  // Blanks at both ends are trimmed before the shape tests.
  std::size_t begin = 0;
  while (begin < line.size() && IsNumberBlank(static_cast<unsigned char>(line[begin]))) ++begin;
  std::size_t end = line.size();
  while (end > begin && IsNumberBlank(static_cast<unsigned char>(line[end - 1]))) --end;
  const std::string_view s = line.substr(begin, end - begin);
  for (const PlainWrapper& w : kWrappers) {
    // A wrapper counts when the trimmed text opens with its opener and ends with its closer, and a
    // blank follows the opener, or nothing at all lies between the two. What stands inside is not
    // checked here.
    if (s.size() > w.open.size() && s.substr(0, w.open.size()) == w.open && s.back() == w.close &&
        (IsNumberBlank(static_cast<unsigned char>(s[w.open.size()])) || s.size() == w.open.size() + 1)) {
      return true;
    }
  }
  for (const PlainSeparator& sep : kSeparators) {
    if (PairsBetween(s, 0, "", sep.mark)) return true;
  }
  for (const PlainItemMark& m : kItemMarks) {
    if (PairsBetween(s, 0, m.mark, 0)) return true;
  }
  return false;
}

PlainHexReader::PlainHexReader(Writer& out, const Place& base) : out_(out), base_(base) {}

Place PlainHexReader::Absolute(const Place& at) const {
  return Place{.offset = base_.offset + at.offset,
               .line = base_.line + at.line - 1,
               .column = at.line == 1 ? base_.column + at.column - 1 : at.column};
}

bool PlainHexReader::Refuse(const Place& at, std::string what) {
  // Only the first refusal is kept. Returning false lets callers write `return Refuse(...)`.
  if (!refusal_) refusal_ = Refusal{.place = Absolute(at), .what = std::move(what)};
  return false;
}

void PlainHexReader::Feed(std::string_view piece) {
  if (refusal_) return;
  walk_.Walk(piece, [&](const unsigned char* c, std::size_t size, const Place& at) { return Take(c, size, at); });
  Flush();
}

// EndToken() ends the token at `at`; a run whose odd last digit stands at a
// line's end waits for the next line's first digit, as basenc wraps.
bool PlainHexReader::EndToken(const Place& at, bool line_ends) {
  if (token_ == Token::kNone) return true;
  // A run is a first token on its line that reached three digits. For example, "abc\nd" carries
  // 'c' as high_. The next line's 'd' restarts digits_ at 1, and the increment to 2 emits 0xcd.
  const bool run = run_on_line_ && tokens_on_line_ == 0;
  if (token_ == Token::kDigits && digits_ % 2 && line_ends && run && !prefixed_) {
    carried_ = true;
  } else if (token_ == Token::kMaybePrefix || (token_ == Token::kDigits && digits_ % 2)) {
    return Refuse(at, "expected one more hex digit: a byte has two");
  } else if (token_ == Token::kPrefixed) {
    return Refuse(at, mark_ ? "expected two hex digits after " + Quoted(mark_->mark)
                            : std::string("expected hex digits after \"0x\""));
  }
  ++tokens_on_line_;
  // The finished token's digit count feeds WordLine().
  run_digits_ = digits_;
  digits_ = 0;
  prefixed_ = false;
  token_ = Token::kNone;
  return true;
}

bool PlainHexReader::EndLine(const Place& at) {
  // A separator must be followed by a byte on the same line.
  if (after_separator_) return Refuse(at, "expected a byte after " + Quoted(std::string_view(&separator_, 1)));
  if (WordLine()) return RefuseWords();
  tokens_on_line_ = 0;
  run_on_line_ = false;
  return true;
}

bool PlainHexReader::RefuseWords() {
  return Refuse(token_at_, "lines of one run of " + std::to_string(word_run_) +
                               " digits are a word dump (od -x, hexdump) as much as xxd -p -c, and do not show "
                               "their byte order: " +
                               kByteDumpHint);
}

// WordLine() takes the line just ended into the word-dump test, and tells
// whether it is the second of two lines of one run of a word's size.
bool PlainHexReader::WordLine() {
  if (tokens_on_line_ == 0 || word_test_ == WordTest::kNoWords) return false;
  // A word line holds exactly one uncarried run of 4, 8 or 16 digits. Two such lines of the same
  // length, such as "0123abcd" then "4567ef01", are refused.
  const bool word = tokens_on_line_ == 1 && run_on_line_ && !carried_ &&
                    (run_digits_ == 4 || run_digits_ == 8 || run_digits_ == 16);
  if (word_test_ == WordTest::kFirstLine && word) {
    word_run_ = run_digits_;
    word_test_ = WordTest::kOneWordLine;
    return false;
  }
  const bool second = word_test_ == WordTest::kOneWordLine && word && run_digits_ == word_run_;
  // Any line after the first that is not a matching second ends the test for good.
  word_test_ = WordTest::kNoWords;
  return second;
}

bool PlainHexReader::Take(const unsigned char* c, std::size_t size, const Place& at) {
  const unsigned char first = c[0];
  // Every test below requires a single-byte character, so a character of several bytes is never a
  // digit, blank or mark.
  const bool one = size == 1;
  if (carried_) {
    // The line before ended in the middle of a byte: this line goes on with it.
    if (!one || kHexValue[first] == 0xFF) return Refuse(at, "expected one more hex digit: a byte has two");
    carried_ = false;
    token_ = Token::kDigits;
    digits_ = 1;
    run_on_line_ = true;
    token_at_ = at;
  }
  if (wrap_ == Wrap::kOpening) {
    if (wrap_matched_ < wrapper_->open.size()) {
      if (!one || first != static_cast<unsigned char>(wrapper_->open[wrap_matched_])) {
        return Refuse(at, "expected " + Quoted(wrapper_->open) + " to open the bytes");
      }
      ++wrap_matched_;
      return true;
    }
    // After the whole opener, only a blank or the closer itself may follow.
    if (!(one && (IsNumberBlank(first) || first == static_cast<unsigned char>(wrapper_->close)))) {
      return Refuse(at, "expected a blank after " + Quoted(wrapper_->open));
    }
    wrap_ = Wrap::kOpen;
  }
  if (one && IsNumberBlank(first)) {
    if (!EndToken(at, first == '\n')) return false;
    // A separator followed by a blank is refused. A line feed goes to EndLine(), which refuses it
    // too.
    if (after_separator_ && first != '\n') return Refuse(at, "expected a byte after " + Quoted({&separator_, 1}));
    if (first == '\n') return EndLine(at);
    return true;
  }
  if (wrap_ == Wrap::kClosed) return Refuse(at, "expected nothing after " + Quoted({&wrapper_->close, 1}));
  // Only the input's first non-blank character can open a wrapper.
  if (!anything_) {
    anything_ = true;
    for (const PlainWrapper& w : kWrappers) {
      if (one && first == static_cast<unsigned char>(w.open[0])) {
        wrapper_ = &w;
        wrap_ = Wrap::kOpening;
        wrap_matched_ = 1;
        return true;
      }
    }
  }
  if (wrap_ == Wrap::kOpen && one) {
    if (first == static_cast<unsigned char>(wrapper_->close)) {
      if (!EndToken(at, false)) return false;
      wrap_ = Wrap::kClosed;
      return true;
    }
    if (first == static_cast<unsigned char>(wrapper_->cut[0])) return Refuse(at, wrapper_->advice);
  }
  if (mark_matched_ > 0) {
    // Inside an item mark of more than one character.
    if (!one || first != static_cast<unsigned char>(mark_->mark[mark_matched_])) {
      return Refuse(at, "expected " + Quoted(mark_->mark) + " before each byte");
    }
    // mark_matched_ returns to 0 once the whole mark is seen.
    if (++mark_matched_ == mark_->mark.size()) mark_matched_ = 0;
    return true;
  }
  // A '0' followed by 'x' or 'X' is a prefix, but only while no item mark is held.
  if (one && token_ == Token::kMaybePrefix && (first == 'x' || first == 'X') && !mark_) {
    token_ = Token::kPrefixed;
    prefixed_ = true;
    return true;
  }
  if (one && SeparatorOf(first) && !after_separator_) {
    const PlainSeparator* sep = SeparatorOf(first);
    // A separator may follow only exactly two unprefixed digits on a line that is not a run. The
    // first separator seen then holds, and blanks between bytes exclude one.
    if (token_ != Token::kDigits || digits_ != 2 || prefixed_ || run_on_line_) {
      return Refuse(
          at, "expected two hex digits before " + Quoted({&sep->mark, 1}) + ", as " + sep->tools + " writes them");
    }
    if (between_ == Between::kBlanks || (between_ == Between::kSeparator && separator_ != sep->mark)) {
      return Refuse(at, between_ == Between::kBlanks
                            ? std::string("expected a blank between the bytes, as before")
                            : "expected " + Quoted({&separator_, 1}) + " between the bytes, as before");
    }
    if (!EndToken(at, false)) return false;
    between_ = Between::kSeparator;
    separator_ = sep->mark;
    after_separator_ = true;
    return true;
  }
  const PlainItemMark* starts_mark = nullptr;
  for (const PlainItemMark& m : kItemMarks) {
    if (one && first == static_cast<unsigned char>(m.mark[0]) && (!mark_ || mark_ == &m)) starts_mark = &m;
  }
  if (starts_mark && (token_ == Token::kNone || (token_ == Token::kDigits && mark_ == starts_mark))) {
    // A mark may first appear only as the first token of the first line that holds tokens, before
    // any separator or blank between bytes has been decided.
    if (!mark_ && (tokens_on_line_ > 0 || word_test_ != WordTest::kFirstLine || between_ != Between::kUndecided)) {
      return Refuse(at, "expected a byte as the ones before it, found " + Quoted(starts_mark->mark));
    }
    if (!EndToken(at, false)) return false;
    mark_ = starts_mark;
    // A one-character mark is complete at once; a longer one goes on matching from its second
    // character.
    mark_matched_ = mark_->mark.size() > 1 ? 1 : 0;
    token_ = Token::kPrefixed;
    prefixed_ = true;
    token_at_ = at;
    return true;
  }
  const unsigned v = one ? kHexValue[first] : 0xFF;
  // A '*' standing first on a line is refused with its own advice.
  if (v == 0xFF && first == '*' && token_ == Token::kNone && tokens_on_line_ == 0) {
    return Refuse(at,
                  "a \"*\" line stands for repeated lines, which a dump without addresses cannot count: "
                  "dump with -v (od -v, hexdump -v, xxd without -a)");
  }
  if (v == 0xFF) {
    return Refuse(at, "expected a hex digit or a blank, found " +
                          Quoted(std::string_view(reinterpret_cast<const char*>(c), size)));
  }
  if (token_ == Token::kNone) {
    token_at_ = at;
    if (mark_) return Refuse(at, "expected " + Quoted(mark_->mark) + " before each byte, as before");
    if (run_on_line_) {
      return Refuse(at, std::string("expected the end of the line: a line of plain hex is pairs, or one run of "
                                    "digits (xxd -p); groups do not show their byte order: ") +
                            kByteDumpHint);
    }
    if (tokens_on_line_ > 0 && !after_separator_) {
      if (between_ == Between::kSeparator) {
        return Refuse(at, "expected " + Quoted({&separator_, 1}) + " between the bytes, as before");
      }
      between_ = Between::kBlanks;
    }
    after_separator_ = false;
    // A leading '0' is held as kMaybePrefix, with high_ 0, until the next character shows whether
    // it begins "0x".
    if (v == 0) {
      token_ = Token::kMaybePrefix;
      high_ = 0;
      return true;
    }
    token_ = Token::kDigits;
  }
  // The held '0' proves to be a digit. For example, "05" sets digits_ to 1 here, and the increment
  // makes it 2, emitting 0x05.
  if (token_ == Token::kMaybePrefix) {
    token_ = Token::kDigits;
    digits_ = 1;
  } else if (token_ == Token::kPrefixed) {
    token_ = Token::kDigits;
  }
  ++digits_;
  // A third digit is allowed only where a run can begin: the line's first token, with no marks, no
  // prefix and no separator.
  if (digits_ == 3) {
    if (mark_) return Refuse(at, "expected " + Quoted(mark_->mark) + " before the next byte: it marks each one");
    if (prefixed_) {
      return Refuse(at, std::string("expected a blank: a \"0x\" item of more than one byte is a number, whose "
                                    "byte order the text does not show: ") +
                            kByteDumpHint);
    }
    if (tokens_on_line_ > 0 || between_ == Between::kSeparator) {
      return Refuse(at, std::string("expected a blank after two digits: groups without addresses do not show "
                                    "their byte order: ") +
                            kByteDumpHint);
    }
    run_on_line_ = true;
  }
  // An odd digit holds the high half; the even one completes the byte.
  if (digits_ % 2) {
    high_ = v;
  } else {
    Emit(static_cast<std::uint8_t>(high_ << 4 | v));
  }
  return true;
}

std::optional<Refusal> PlainHexReader::Finish() {
  if (refusal_) return refusal_;
  const Place end = walk_.Here();
  // The checks go in order: an incomplete character, a byte left half-read, then the last token.
  // After that come a trailing separator, an unclosed wrapper, and the word test for a last line
  // that had no line feed.
  if (walk_.Incomplete()) {
    Refuse(end, "an incomplete character at the end");
  } else if (carried_ || mark_matched_ > 0) {
    Refuse(end, "expected one more hex digit: a byte has two");
  } else if (EndToken(end, false)) {
    if (after_separator_) {
      Refuse(end, "expected a byte after " + Quoted({&separator_, 1}));
    } else if (wrap_ == Wrap::kOpening || wrap_ == Wrap::kOpen) {
      Refuse(end, "expected " + Quoted({&wrapper_->close, 1}) + " to close " + Quoted(wrapper_->open));
    } else if (WordLine()) {
      RefuseWords();
    }
  }
  Flush();
  return refusal_;
}

void PlainHexReader::Emit(std::uint8_t b) {
  // A full stage is flushed before the next byte is placed.
  if (staged_n_ == staged_.size()) Flush();
  staged_[staged_n_++] = b;
}

void PlainHexReader::Flush() {
  // Staged bytes are dropped once a refusal is held.
  if (staged_n_ && !refusal_) out_.Write(staged_.data(), staged_n_);
  staged_n_ = 0;
}

}  // namespace quorvel::reading
