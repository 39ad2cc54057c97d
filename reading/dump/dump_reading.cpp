#include "reading/dump/dump_reading.h"

#include <algorithm>
#include <cstring>

#include "engine/characters.h"

namespace quorvel::reading {

namespace {

std::string AddressText(std::uint64_t value, unsigned base, std::size_t digits) {
  std::string text;
  do {
    text.insert(text.begin(), kHexDigits[value % base]);
    value /= base;
  } while (value);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

// IsPlainLine() tells whether a line that no addressed layout reads is plain
// hex all the same: one run of digits (basenc wraps at an odd width), more
// bytes than a line of a dump holds, or a separated, marked or wrapped form.
// The plain reading then reads it exactly or refuses.
bool IsPlainLine(std::string_view line) {
  const bool hex_and_blanks = std::all_of(line.begin(), line.end(), [](char c) {
    return IsHexDigit(static_cast<unsigned char>(c)) || IsNumberBlank(static_cast<unsigned char>(c));
  });
  const std::size_t first = line.find_first_not_of(" \t");
  const std::size_t last = line.find_last_not_of(" \t");
  const bool one_run = first != std::string_view::npos &&
                       line.substr(first, last - first + 1).find_first_of(" \t") == std::string_view::npos;
  return LooksPlain(line) || (hex_and_blanks && (one_run || line.size() > 2 * kMaxLineBytes));
}

constexpr const char* kUnsettledRepeat =
    "the address after the \"*\" counts its lines differently in hex and in octal or decimal, and no line after "
    "it tells which the dump's addresses are (od -Ad prints the same text as od for other bytes): dump with -v "
    "(od -v, xxd without -a), whose lines show their addresses";

}  // namespace

DumpReader::DumpReader(Writer& out, GroupOrder order)
    : out_(out),
      group_order_(order),
      scratch_(std::make_unique<DumpLine>()),
      repeat_(std::make_unique<RepeatLine>()),
      unsettled_(std::make_unique<UnsettledRepeat>()),
      colours_(std::make_unique<Colours>()),
      columns_(std::make_unique<FixedColumns>()) {
  partial_.reserve(kMaxLineLength + 1);
}

DumpReader::~DumpReader() = default;

void DumpReader::Feed(std::string_view piece) {
  if (refusal_) return;
  if (phase_ == Phase::kPlain) {
    plain_->Feed(piece);
    return;
  }
  std::size_t i = 0;
  while (i < piece.size() && !refusal_ && phase_ != Phase::kPlain) {
    // The run reads the input's own lines: not where a log prefix is cut off.
    if (partial_.empty() && UsesColumns() && !awaiting_character_line_ && !repeat_->pending &&
        phase_ == Phase::kLines && log_prefix_ != LogPrefix::kPresent) {
      // Lines of the held columns, taken in runs straight into the stage.
      for (;;) {
        if (staged_.size() - staged_n_ < kMaxLineBytes) Flush();
        const FixedColumns::Run run = columns_->TakeRun(piece.substr(i), chain_.base, chain_.expected,
                                                        staged_.data() + staged_n_, staged_.size() - staged_n_);
        if (run.lines == 0) break;
        staged_n_ += run.bytes;
        written_ += run.bytes;
        const std::size_t count = columns_->Count();
        std::memcpy(repeat_->bytes.data(), staged_.data() + staged_n_ - count, count);
        repeat_->count = count;
        chain_.expected += run.bytes;
        chain_.may_restart = false;
        line_offset_ += run.used;
        line_ += run.lines;
        i += run.used;
      }
      if (i >= piece.size()) break;
    }
    const void* nl = std::memchr(piece.data() + i, '\n', piece.size() - i);
    if (!nl) {
      partial_.append(piece.data() + i, piece.size() - i);
      i = piece.size();
      if (partial_.size() > kMaxLineLength) {
        if (phase_ == Phase::kLookingAhead) {
          // A line this long can only be plain hex: no addressed dump is.
          std::string held;
          held.swap(partial_);
          StartPlain(held);
        } else {
          Refuse(
              partial_, kMaxLineLength,
              "a line longer than " + std::to_string(kMaxLineLength) + " characters, which no dump with addresses has");
        }
      }
      break;
    }
    const auto end = static_cast<std::size_t>(static_cast<const char*>(nl) - piece.data());
    if (partial_.empty()) {
      TakeLine(piece.substr(i, end - i), end - i + 1);
    } else {
      partial_.append(piece.data() + i, end - i);
      std::string line;
      line.swap(partial_);
      if (line.size() > kMaxLineLength && phase_ == Phase::kLookingAhead) {
        line.push_back('\n');
        StartPlain(line);
      } else {
        TakeLine(line, line.size() + 1);
      }
      partial_.swap(line);
      partial_.clear();
    }
    i = end + 1;
  }
  if (!refusal_ && phase_ == Phase::kPlain && i < piece.size()) plain_->Feed(piece.substr(i));
  Flush();
}

std::optional<Refusal> DumpReader::Finish() {
  if (!refusal_ && phase_ != Phase::kPlain && !partial_.empty()) {
    std::string line;
    line.swap(partial_);
    TakeLine(line, line.size());
  }
  // A ruler with no line after it that it describes is the text's data.
  if (!refusal_ && phase_ == Phase::kLookingAhead && ruler_at_ && !first_unknown_) StartPlain("");
  if (!refusal_ && phase_ == Phase::kPlain) refusal_ = plain_->Finish();
  const Place end{.offset = line_offset_, .line = line_, .column = 1};
  if (!refusal_ && phase_ == Phase::kLookingAhead && first_unknown_) refusal_ = first_unknown_;
  if (!refusal_ && phase_ == Phase::kLookingAhead && !lone_zeros_.empty()) {
    // Alone, an odd number of zeros is od's closing offset of an empty file;
    // an even number may as well be zero bytes.
    const std::size_t zeros = static_cast<std::size_t>(std::count(lone_zeros_.begin(), lone_zeros_.end(), '0'));
    if (zeros % 2 == 0) {
      RefuseAt(*lone_at_,
               "zeros alone: the closing offset of an empty dump (od -Ax), or zero bytes (xxd -p)? "
               "Give the bytes with spaces between them, or the dump with its lines");
    }
  }
  if (!refusal_ && order_.unshown && !order_.known) refusal_ = order_.unshown;
  if (!refusal_ && unsettled_->active) RefuseAt(unsettled_->at, kUnsettledRepeat);
  if (!refusal_ && stated_length_ && *stated_length_ != written_) {
    RefuseAt(*stated_at_, "the line says the dump holds " + std::to_string(*stated_length_) + " bytes, and it shows " +
                              std::to_string(written_));
  }
  if (!refusal_ && repeat_->pending) {
    RefuseAt(end, "expected an address after the \"*\" line, to say how many lines it stands for");
  }
  Flush();
  return refusal_;
}

void DumpReader::TakeLine(std::string_view line, std::size_t length) {
  if (phase_ == Phase::kLookingAhead && line.size() > kMaxLineLength) {
    // A line this long can only be plain hex: no addressed dump is.
    std::string held(line);
    if (length > line.size()) held.push_back('\n');
    StartPlain(held);
    return;
  }
  if (line.size() > kMaxLineLength) {
    Refuse(line, kMaxLineLength,
           "a line longer than " + std::to_string(kMaxLineLength) + " characters, which no dump with addresses has");
    return;
  }
  raw_line_ = line;
  raw_line_ends_ = length > line.size();
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  full_line_ = line;
  prefix_cut_ = 0;
  if (log_prefix_ == LogPrefix::kUndecided && line.find_first_not_of(" \t") != std::string_view::npos) {
    log_prefix_ = LogPrefixLength(line) ? LogPrefix::kPresent : LogPrefix::kAbsent;
  }
  if (log_prefix_ == LogPrefix::kPresent && !line.empty()) {
    prefix_cut_ = LogPrefixLength(line);
    if (prefix_cut_ == 0) {
      Refuse(line, 0, "expected a kernel log's time stamp, as on the lines above");
      return;
    }
    line.remove_prefix(prefix_cut_);
  }
  std::string_view visible = line;
  if (std::memchr(line.data(), 0x1B, line.size())) {
    StripColours(line);
    visible = colours_->visible;
  }
  if (phase_ == Phase::kLookingAhead) {
    Lookahead(visible);
  } else {
    HeldLine(visible);
  }
  colours_->active = false;
  if (phase_ != Phase::kPlain) {
    line_offset_ += length;
    ++line_;
  }
}

void DumpReader::Lookahead(std::string_view line) {
  DumpLine& d = *scratch_;
  ParseDumpLine(line, nullptr, d, group_order_);
  switch (d.kind) {
    case LineKind::kBlank:
    case LineKind::kFrame:
      return;
    case LineKind::kRuler:
      if (ruler_at_ || !lone_zeros_.empty()) {
        Refuse(line, 0, "expected a line of the dump after the line above");
        return;
      }
      ruler_items_ = d.ruler_items;
      ruler_text_.assign(raw_line_);
      if (raw_line_ends_) ruler_text_.push_back('\n');
      ruler_at_ = LineStart();
      return;
    case LineKind::kRepeat:
      Refuse(line, 0, "a \"*\" line before any line it could repeat");
      return;
    case LineKind::kAddress:
      if (first_unknown_ || ruler_items_ != 0) {
        Refuse(line, 0, "expected a line of the dump, found an address alone");
      } else if (lone_zeros_.empty() && d.address_hex == 0 && d.address.digits >= 6 && d.address.digits <= 8 &&
                 !d.address.prefix && !d.address.colon) {
        // The closing offset of an empty od dump, or zero bytes of xxd -p:
        // what follows tells.
        lone_zeros_.assign(line);
        lone_zeros_.push_back('\n');
        lone_at_ = LineStart();
      } else {
        StartPlain(std::string(line) + "\n");
      }
      return;
    case LineKind::kOther:
      TakeStatedLength(line);
      if (!first_unknown_ && !ruler_at_ && lone_zeros_.empty() && IsPlainLine(line)) {
        StartPlain(std::string(raw_line_) + (raw_line_ends_ ? "\n" : ""));
        return;
      }
      if (!first_unknown_) {
        Refuse(line, d.error_at, d.what);
        first_unknown_ = refusal_;
        refusal_.reset();
      }
      unknown_shaped_ |= HasDataShape(line);
      if (line_offset_ + line.size() >= kLookahead) {
        refusal_ = first_unknown_;
      }
      return;
    case LineKind::kData:
      break;
  }
  if (!d.address.present) {
    if (first_unknown_) {
      refusal_ = first_unknown_;
      return;
    }
    StartPlain(std::string(line) + "\n");
    return;
  }
  if (ruler_at_ && d.count > ruler_items_) {
    RefuseAt(*ruler_at_, "a ruler of " + std::to_string(ruler_items_) + " columns over a line of " +
                             std::to_string(d.count) + " bytes: it does not describe the dump, and is no data");
    return;
  }
  if (!lone_zeros_.empty()) {
    Refuse(line, 0, "expected plain hex, as on the line before");
    return;
  }
  layout_ = LayoutOf(d);
  if (first_unknown_) {
    // Lines before an addressed dump (a section's header, a prompt, a
    // packet's line) are passed over where none of them may hold bytes: the
    // chain of addresses from here on shows every line of the dump.
    if (unknown_shaped_) {
      refusal_ = first_unknown_;
      return;
    }
    first_unknown_.reset();
  }
  if (ruler_items_ && layout_.items == ItemForm::kGroups && ruler_items_ >= d.count) layout_.order_shown = true;
  order_.known = layout_.order_shown || group_order_ != GroupOrder::kShown;
  phase_ = Phase::kLines;
  TakeData(d, line);
}

void DumpReader::HeldLine(std::string_view line) {
  if (awaiting_character_line_ && TakeCharacterLine(line)) return;
  if (refusal_) return;
  if (UsesColumns() && FastLine(line)) return;
  DumpLine& d = *scratch_;
  ParseDumpLine(line, &layout_, d, group_order_);
  switch (d.kind) {
    case LineKind::kBlank:
      chain_.may_restart = true;
      return;
    case LineKind::kFrame:
      return;
    default:
      break;
  }
  if (d.kind == LineKind::kOther && !repeat_->pending && !HasDataShape(line)) {
    TakeStatedLength(line);
    // No data line of the held layout is passed over: each begins with an
    // address. After this line a new block may begin at any address, as an
    // object file's sections and a debugger's commands do.
    chain_.any_address = true;
    if (phase_ == Phase::kEnded) phase_ = Phase::kLines;
    return;
  }
  if (phase_ == Phase::kEnded) {
    Refuse(line, 0, "expected nothing more after the closing offset");
    return;
  }
  switch (d.kind) {
    case LineKind::kRepeat:
      if (repeat_->pending) {
        Refuse(line, 0, "a second \"*\" line in a row");
        return;
      }
      repeat_->pending = true;
      repeat_->line = line_;
      repeat_->offset = line_offset_;
      return;
    case LineKind::kAddress:
      if (Follow(d, line, 0, true)) phase_ = Phase::kEnded;
      return;
    case LineKind::kOther:
      Refuse(line, d.error_at, d.what);
      return;
    default:
      TakeData(d, line);
  }
}

bool DumpReader::AddressChain::Settled() const {
  return std::count_if(bases.begin(), bases.end(), [](const Base& b) { return b.alive; }) == 1;
}

namespace {

std::optional<std::uint64_t> AddressIn(const DumpLine& d, unsigned radix) {
  if (radix == 8) return d.address_is_octal ? std::optional(d.address_octal) : std::nullopt;
  if (radix == 10) return d.address_is_decimal ? std::optional(d.address_decimal) : std::nullopt;
  return d.address_hex;
}

}  // namespace

// Follow() takes the address of a data line of `count` bytes, or of the
// closing offset, into the chain: it fills in the lines a "*" stands for and
// keeps the bases that the address follows, or refuses.
bool DumpReader::Follow(const DumpLine& d, std::string_view line, std::size_t count, bool closing) {
  AddressChain& c = chain_;
  for (AddressChain::Base& b : c.bases) {
    if (c.started && b.alive && c.Settled()) b.expected = c.expected;  // the fixed columns moved it on
  }
  if (!c.started) {
    const AddressForm& f = layout_.address;
    const bool digits_alone = !f.prefix && !f.backtick && !f.symbol && !f.label;
    for (AddressChain::Base& b : c.bases) {
      // od's form is octal, or decimal with -Ad, and never hex where its
      // digits may be octal; xxd's with a colon is hex, or decimal with -d.
      const bool od = f.digits == 7 && digits_alone && !f.colon;
      const bool xxd = digits_alone && f.colon;
      b.alive = AddressIn(d, b.radix).has_value() && (b.radix == 16  ? !(od && d.address_is_octal)
                                                      : b.radix == 8 ? od
                                                                     : od || xxd);
      if (b.alive) b.expected = *AddressIn(d, b.radix);
    }
    c.started = true;
  }
  const unsigned lead = std::find_if(c.bases.begin(), c.bases.end(), [](const auto& b) { return b.alive; })->radix;
  const std::uint64_t lead_expected = std::find_if(c.bases.begin(), c.bases.end(), [](const auto& b) {
                                        return b.alive;
                                      })->expected;
  if (c.Settled() && lead == 8 && !d.address_is_octal) {
    Refuse(line, d.address_begin, "expected an octal address, as od writes them");
    return false;
  }
  std::array<bool, 3> keep{};
  if (repeat_->pending) {
    const RepeatLine& r = *repeat_;
    std::optional<std::uint64_t> lines;
    bool differ = false;
    for (std::size_t k = 0; k < c.bases.size(); ++k) {
      const AddressChain::Base& b = c.bases[k];
      const std::optional<std::uint64_t> v = AddressIn(d, b.radix);
      keep[k] = b.alive && v && *v > b.expected && (*v - b.expected) % r.count == 0;
      if (!keep[k]) continue;
      const std::uint64_t n = (*v - b.expected) / r.count;
      differ |= lines && *lines != n;
      lines = n;
    }
    if (!lines) {
      Refuse(line, d.address_begin,
             "expected an address " + std::to_string(r.count) +
                 " bytes a line after the one before the \"*\", to say how many lines it stands for");
      return false;
    }
    if (differ) {
      // Read in the bases still open, the address counts the lines of the
      // "*" differently: the lines that follow wait until one base is left.
      UnsettledRepeat& u = *unsettled_;
      u.active = true;
      u.at = Place{.offset = line_offset_ + d.address_begin, .line = line_, .column = d.address_begin + 1};
      std::memcpy(u.bytes.data(), r.bytes.data(), r.count);
      u.count = r.count;
      for (std::size_t k = 0; k < c.bases.size(); ++k) {
        if (keep[k]) u.lines[k] = (*AddressIn(d, c.bases[k].radix) - c.bases[k].expected) / r.count;
      }
    } else {
      for (std::uint64_t left = *lines; left > 0; --left) Emit(r.bytes.data(), r.count);
    }
    repeat_->pending = false;
    for (std::size_t k = 0; k < c.bases.size(); ++k) {
      c.bases[k].alive = keep[k];
      if (keep[k]) c.bases[k].expected = *AddressIn(d, c.bases[k].radix);
    }
  }
  bool any = false;
  for (std::size_t k = 0; k < c.bases.size(); ++k) {
    const AddressChain::Base& b = c.bases[k];
    const std::optional<std::uint64_t> v = AddressIn(d, b.radix);
    keep[k] = b.alive && v && (*v == b.expected || (!closing && ((c.may_restart && *v == 0) || c.any_address)));
    any |= keep[k];
  }
  if (!any) {
    Refuse(line, d.address_begin,
           std::string(closing ? "expected the closing offset " : "expected the address ") +
               AddressText(lead_expected, lead, layout_.address.digits) + " (the line above's address plus its bytes)");
    return false;
  }
  for (std::size_t k = 0; k < c.bases.size(); ++k) {
    c.bases[k].alive = keep[k];
    if (keep[k]) c.bases[k].expected = *AddressIn(d, c.bases[k].radix) + count;
  }
  const auto leading = std::find_if(c.bases.begin(), c.bases.end(), [](const auto& b) { return b.alive; });
  c.base = leading->radix;
  c.expected = leading->expected;
  if (unsettled_->active) SettleRepeat();
  if (!closing) {
    c.may_restart = false;
    c.any_address = false;
  }
  return true;
}

void DumpReader::TakeStatedLength(std::string_view line) {
  const std::optional<std::uint64_t> stated = StatedLength(line);
  if (!stated) return;
  if (stated_length_) {
    Refuse(line, 0, "a second line that states the dump's length");
    return;
  }
  stated_length_ = stated;
  stated_at_ = LineStart();
}

// TakeCharacterLine() takes the line after a data line of od's form when it
// is od -c's characters of that line's bytes; the first such line fixes that
// every data line has one, and the first other line that none has.
bool DumpReader::TakeCharacterLine(std::string_view line) {
  awaiting_character_line_ = false;
  if (IsOdCharacterLine(line, *scratch_)) {
    character_lines_ = CharacterLines::kUnder;
    return true;
  }
  if (character_lines_ == CharacterLines::kUnder) {
    Refuse(line, 0, "expected od -c's line of characters under the bytes above (od -tx1 -tc)");
    return false;
  }
  character_lines_ = CharacterLines::kNone;
  return false;
}

// SettleRepeat() writes the lines of the "*" whose count waited for the
// chain's base, and the bytes after it, once the bases still open agree.
void DumpReader::SettleRepeat() {
  UnsettledRepeat& u = *unsettled_;
  std::optional<std::uint64_t> lines;
  for (std::size_t k = 0; k < chain_.bases.size(); ++k) {
    if (!chain_.bases[k].alive) continue;
    if (lines && *lines != u.lines[k]) return;
    lines = u.lines[k];
  }
  u.active = false;
  for (std::uint64_t left = *lines; left > 0 && !refusal_; --left) Emit(u.bytes.data(), u.count);
  std::string held;
  held.swap(u.held);
  Emit(reinterpret_cast<const std::uint8_t*>(held.data()), held.size());
}

void DumpReader::TakeData(const DumpLine& d, std::string_view line) {
  if (d.address.packet_form != layout_.address.packet_form) {
    Refuse(line, 0, layout_.address.packet_form ? "expected a tab before the address" : "expected the address first");
    return;
  }
  if (!Follow(d, line, d.count, false)) return;
  if (layout_.items == ItemForm::kGroups && !order_.known) {
    if (d.order_proven && order_.overflowed) {
      // Shown, but after more than the look-ahead was held back: the bytes
      // are known now, though not the ones already dropped.
      order_.shown_late = true;
      Refuse(line, d.item_at[0],
             "the character column shows the groups' order first on this line, after more bytes than are held "
             "back for it: read the input again with --group-order memory");
      return;
    }
    if (d.order_proven) {
      order_.known = true;
      std::string waiting;
      waiting.swap(order_.waiting);
      Emit(reinterpret_cast<const std::uint8_t*>(waiting.data()), waiting.size());
    } else if (!d.palindromes && !order_.unshown) {
      Refuse(line, d.item_at[0],
             "groups of " + std::to_string(layout_.group_bytes) + " bytes whose order the text does not show" +
                 (layout_.characters == CharacterColumn::kNone ? std::string(" (a word dump)")
                                                               : " (the character column does not tell)") +
                 ": say it with --group-order memory or little, or " + kByteDumpHint);
      // Only a character column could show the order later.
      if (layout_.characters == CharacterColumn::kNone) return;
      order_.unshown = refusal_;
      refusal_.reset();
    }
  }
  Emit(d.bytes.data(), d.count);
  std::memcpy(repeat_->bytes.data(), d.bytes.data(), d.count);
  repeat_->count = d.count;
  const AddressForm& f = layout_.address;
  awaiting_character_line_ = character_lines_ != CharacterLines::kNone &&
                             layout_.characters == CharacterColumn::kNone && f.digits == 7 && !f.colon && !f.prefix &&
                             d.count > 0;
  // The fixed columns read hex and octal addresses, of a settled chain, and
  // groups in memory order.
  if (!columns_->Ready() && (layout_.items != ItemForm::kGroups || order_.known) && chain_.Settled() &&
      chain_.base != 10 && group_order_ != GroupOrder::kLittle) {
    columns_->Make(d, line);
  }
}

// FastLine() takes a line by the fixed columns; it gives false, taking
// nothing, where the line is anything but a plain full line, and the line
// then goes the way of every other.
bool DumpReader::FastLine(std::string_view line) {
  if (line.size() != columns_->Length() || repeat_->pending || phase_ != Phase::kLines) return false;
  std::uint64_t address = 0;
  // Into the line a "*" would repeat; where the line fails, the slow way
  // writes it again.
  std::uint8_t* bytes = repeat_->bytes.data();
  if (!columns_->Take(line.data(), chain_.base, address, bytes) || address != chain_.expected) return false;
  Emit(bytes, columns_->Count());
  repeat_->count = columns_->Count();
  chain_.expected = address + columns_->Count();
  chain_.may_restart = false;
  return true;
}

// TakeHeldLines() gives back the lines held before the first data line, a
// ruler or zeros alone, which turn out to be data.
std::string DumpReader::TakeHeldLines() {
  std::string held;
  held.swap(lone_zeros_);
  held.append(ruler_text_);
  ruler_text_.clear();
  return held;
}

Place DumpReader::LineStart() const { return Place{.offset = line_offset_, .line = line_, .column = 1}; }

void DumpReader::StartPlain(std::string_view rest) {
  phase_ = Phase::kPlain;
  Flush();
  plain_ = std::make_unique<PlainHexReader>(out_, lone_at_ ? *lone_at_ : ruler_at_ ? *ruler_at_ : LineStart());
  plain_->Feed(TakeHeldLines());
  plain_->Feed(rest);
}

// StripColours() takes out the colours that hexyl and others write even into
// a pipe, ESC [ ... m, keeping where each character left stood.
void DumpReader::StripColours(std::string_view line) {
  Colours& c = *colours_;
  c.visible.clear();
  c.original = line;
  c.active = true;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '\x1B' && i + 1 < line.size() && line[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < line.size() && (IsDecimalDigit(static_cast<unsigned char>(line[j])) || line[j] == ';')) ++j;
      if (j < line.size() && line[j] == 'm') {
        i = j + 1;
        continue;
      }
    }
    c.at[c.visible.size()] = static_cast<std::uint16_t>(i);
    c.visible.push_back(line[i++]);
  }
  c.at[c.visible.size()] = static_cast<std::uint16_t>(line.size());
}

void DumpReader::Refuse(std::string_view line, std::size_t at, std::string what) {
  if (colours_->active) {
    at = colours_->at[std::min(at, colours_->visible.size())];
    line = colours_->original;
  }
  if (prefix_cut_) {
    at += prefix_cut_;
    line = full_line_;
  }
  CharacterWalk walk;
  walk.Walk(line.substr(0, std::min(at, line.size())), [](const unsigned char*, std::size_t, const Place&) {});
  RefuseAt(Place{.offset = line_offset_ + at, .line = line_, .column = walk.Here().column}, std::move(what));
}

void DumpReader::RefuseAt(const Place& at, std::string what) {
  if (refusal_) return;
  refusal_ = Refusal{.place = at, .what = std::move(what)};
}

void DumpReader::Emit(const std::uint8_t* bytes, std::size_t n) {
  if (unsettled_->active) {
    if (unsettled_->held.size() + n > kLookahead) {
      RefuseAt(unsettled_->at, kUnsettledRepeat);
      return;
    }
    unsettled_->held.append(reinterpret_cast<const char*>(bytes), n);
    return;
  }
  if (order_.unshown && !order_.known) {
    // Held until a line shows the order, as much as the look-ahead gives;
    // past it the bytes are dropped, and the reading goes on only to find
    // where the order is shown, which it then refuses at, or to refuse at
    // the end (a reader told the order reads all of the input again).
    if (order_.overflowed || order_.waiting.size() + n > kLookahead) {
      order_.overflowed = true;
      std::string().swap(order_.waiting);
      return;
    }
    order_.waiting.append(reinterpret_cast<const char*>(bytes), n);
    return;
  }
  written_ += n;
  if (staged_n_ + n > staged_.size()) Flush();
  if (n > staged_.size()) {
    out_.Write(bytes, n);
    return;
  }
  std::memcpy(staged_.data() + staged_n_, bytes, n);
  staged_n_ += n;
}

void DumpReader::Flush() {
  if (staged_n_) out_.Write(staged_.data(), staged_n_);
  staged_n_ = 0;
}

Claim ClaimDump(std::string_view start, bool at_end) {
  NullWriter null;
  DumpReader reader(null);
  reader.Feed(start);
  if (reader.Refused()) return Claim::kNo;
  const std::optional<Refusal> ended = reader.Finish();
  if (at_end) return ended ? Claim::kNo : Claim::kYes;
  if (start.size() >= kLookahead) return Claim::kYes;
  // A refusal in the line that the end of `start` cuts may be the cut's; only
  // one at that line's first character stands whatever follows.
  const std::size_t cut = start.rfind('\n');
  const std::size_t last_line = cut == std::string_view::npos ? 0 : cut + 1;
  if (ended && ended->place.offset <= last_line) return Claim::kNo;
  return cut == std::string_view::npos ? Claim::kUndecided : Claim::kYes;
}

}  // namespace quorvel::reading
