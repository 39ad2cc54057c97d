#include "reading/strict/literal_items.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/characters.h"

namespace quorvel::reading {

LiteralItems::LiteralItems(Preparation preparation, StrictOptions options, StrictOutcome& outcome)
    : remove_spaces_(preparation == Preparation::kRemoveSpacesThenTrim ||
                     preparation == Preparation::kTrimThenRemoveSpaces),
      // TrimBoth() keeps the blanks in front of an incomplete final
      // character; to-byteset has dropped that character and the spaces
      // before the trim.
      trims_after_incomplete_(preparation != Preparation::kRemoveSpacesThenTrim),
      options_(options),
      outcome_(outcome) {}

void LiteralItems::Add(const unsigned char* c, std::size_t size) {
  item_text_.Add(c, size);
  marker_text_.Add(c, size);
}

void LiteralItems::Take(const unsigned char* c, std::size_t size, const Place& at) {
  if (IsTrimBlank(c, size)) {
    // Held back: trimming removes them at the very end.
    if (pending_blanks_++ == 0) pending_at_ = at;
    if (!(size == 1 && remove_spaces_) && !pending_content_at_) pending_content_at_ = at;
    return;
  }
  if (closed_at_ && !(size == 1 && IsNumberBlank(c[0]))) {
    outcome_.Stop(MakeFinding(Loss::kBraceBeforeEnd, *closed_at_));
    return;
  }
  ApplyBlanks();
  if (outcome_.Found()) return;
  if (size == 1) {
    switch (c[0]) {
      case ',':
        if (!item_.has_bytes) item_.start = at;
        EndItem();
        if (!outcome_.Found()) ResetItem();
        return;
      case '{':
        outcome_.Stop(MakeFinding(Loss::kBraceAfterStart, at));
        return;
      case '}':
        closed_at_ = at;
        return;
      default:
        break;
    }
  }
  if (!item_.has_bytes) {
    item_.has_bytes = true;
    item_.start = at;
  }
  Grammar(size == 2 ? FoldWidth(c[0], c[1]) : c[0], c, size, at);
}

void LiteralItems::Finish(bool incomplete) {
  if (incomplete && trims_after_incomplete_) ApplyBlanks();
  if (!outcome_.Found() && item_.has_bytes) EndItem();
}

// ApplyBlanks() gives the grammar the blanks held back, once something that
// trimming keeps follows them.
void LiteralItems::ApplyBlanks() {
  if (pending_blanks_ == 0) return;
  pending_blanks_ = 0;
  if (pending_content_at_ && !item_.has_bytes) {
    item_.has_bytes = true;
    item_.start = *pending_content_at_;
  }
  pending_content_at_.reset();
  const unsigned char space = ' ';
  Grammar(space, &space, 1, pending_at_);
}

// Grammar() reads the width-folded character `b` of the item, whose bytes
// are the `size` at `c`, by the steps that NumberReader reports.
void LiteralItems::Grammar(unsigned char b, const unsigned char* c, std::size_t size, const Place& at) {
  if (item_.after) {
    if (IsNumberBlank(b)) return;
    Capture here;
    here.Start(c, size);
    Trailing(here, at, ZeroPrefix(b) || IsDecimalDigit(b) || b == '.');
    return;
  }
  const NumberStep step = number_.Take(b);
  if (step == NumberStep::kBlank) return;
  if (item_.last == NumberStep::kBlank) {
    item_.first = at;
    item_text_.Start(c, size);
  }
  if (step == NumberStep::kEnd) {
    NumberEnded(b, c, size, at);
    return;
  }
  item_.last = step;
  switch (step) {
    case NumberStep::kDigit:
      item_.digits = true;
      [[fallthrough]];
    case NumberStep::kSign:
    case NumberStep::kPoint:
    case NumberStep::kExponentDigit:
      item_.number_end = at.offset + size;
      return;
    case NumberStep::kExponentMarker:
      item_.marker = at;
      marker_text_.Start(c, size);
      return;
    case NumberStep::kBlank:
    case NumberStep::kExponentSign:
    case NumberStep::kEnd:
      return;
  }
}

// NumberEnded() judges the character that the number did not take.
void LiteralItems::NumberEnded(unsigned char b, const unsigned char* c, std::size_t size, const Place& at) {
  if (RefuseUnfinished()) return;
  if (IsNumberBlank(b)) {
    item_.after = true;
    return;
  }
  Capture here;
  here.Start(c, size);
  Trailing(here, at, ZeroPrefix(b));
}

// RefuseUnfinished() refuses a number that stops before its first digit or
// right after its exponent marker, and tells whether it did.
bool LiteralItems::RefuseUnfinished() {
  if (!item_.digits) {
    NoNumber();
    return true;
  }
  if (item_.last == NumberStep::kExponentMarker || item_.last == NumberStep::kExponentSign) {
    Trailing(marker_text_, item_.marker, false);
    return true;
  }
  return false;
}

// ZeroPrefix() tells that `b` makes the "0x" of a C array after a number "0".
bool LiteralItems::ZeroPrefix(unsigned char b) const {
  return (b == 'x' || b == 'X') && item_.number_end - item_.first.offset == 1 && !item_text_.bytes.empty() &&
         item_text_.bytes[0] == '0';
}

void LiteralItems::NoNumber() {
  Finding f = MakeFinding(Loss::kNoNumber, item_.first);
  f.text = item_text_;
  f.need = kCaptureLimit;
  outcome_.Stop(std::move(f));
}

// Something other than blanks follows the number; a number that is wrong
// itself stands earlier and is named first.
void LiteralItems::Trailing(const Capture& text, const Place& at, bool hint) {
  if (CheckValue()) return;
  Finding f = MakeFinding(Loss::kTrailing, at);
  f.text = text;
  f.need = kCaptureLimit;
  f.hint = hint;
  outcome_.Stop(std::move(f));
}

// CheckValue() refuses a number that is not a whole number from 0 to 255.
bool LiteralItems::CheckValue() {
  const double x = number_.Value();
  Loss loss;
  if (x != std::trunc(x)) {
    loss = Loss::kNotWhole;
  } else if (!(x >= 0 && x <= 255)) {
    loss = Loss::kOutOfRange;
  } else {
    return false;
  }
  Finding f = MakeFinding(loss, item_.first);
  f.text = item_text_;
  f.text.on = false;
  f.length = item_.number_end - item_.first.offset;
  outcome_.Stop(std::move(f));
  return true;
}

void LiteralItems::EndItem() {
  if (item_.last == NumberStep::kBlank) {
    outcome_.Stop(MakeFinding(Loss::kEmptyItem, item_.start));
    return;
  }
  if (RefuseUnfinished() || CheckValue()) return;
  const std::uint8_t b = number_.Byte();
  if (b == 0 && options_.zero_bytes_lost) {
    outcome_.Stop(MakeFinding(Loss::kZero, item_.first));
    return;
  }
  outcome_.Put(b);
}

void LiteralItems::ResetItem() {
  item_ = Item{};
  number_.Reset();
  item_text_.Stop();
  marker_text_.Stop();
}

}  // namespace quorvel::reading
