#include "reading/auto_reading.h"

#include <type_traits>
#include <variant>

#include "reading/claim.h"
#include "reading/dump/dump_reading.h"
#include "reading/source/source_reading.h"

namespace quorvel::reading {

namespace {

// MayOpenLogPrefix() tells whether `start` is the beginning of a kernel log's
// "[   12.345678] ", cut before its end.
bool MayOpenLogPrefix(std::string_view start) {
  if (start.empty() || start[0] != '[') return false;
  std::size_t i = 1;
  while (i < start.size() && start[i] == ' ') ++i;
  while (i < start.size() && start[i] >= '0' && start[i] <= '9') ++i;
  if (i < start.size() && start[i] == '.') ++i;
  while (i < start.size() && start[i] >= '0' && start[i] <= '9') ++i;
  if (i < start.size() && start[i] == ']') ++i;
  return i == start.size();
}

// The readings that auto chooses among, each installed once as one
// alternative of Chosen. A dump without addresses is a dump reading's own
// choice: only its look-ahead (a ruler, a line of zeros) tells plain hex
// from an addressed dump's first lines, so DumpReader installs
// PlainHexReader itself.
using Chosen = std::variant<std::monostate, SourceReader, DumpReader>;

// The look-ahead that a reading claims by: the input's first bytes, all of
// them when `at_end`, and `must` when the reading has to be chosen now.
struct Lookahead {
  std::string_view head;
  bool at_end;
  bool must;
};

// A Candidate is a reading that auto may choose: its claim on the
// look-ahead, and how it is installed. The rows are asked in order; the
// first that says kYes is chosen, and an undecided row waits for more.
struct Candidate {
  Claim (*claim)(const Lookahead& look);
  void (*install)(Chosen& chosen, Writer& out, GroupOrder order);
};

// A source array is told by its own marks (braces, brackets, quotes,
// declarations). A kernel log's time stamp opens no array: its lines are a
// dump's. Where the look-ahead is full and the source reading is still
// undecided, it is the source's unless a dump reading takes it.
Claim SourceClaim(const Lookahead& look) {
  const std::size_t first = look.head.find_first_not_of(" \t\r\n");
  const std::string_view start = first == std::string_view::npos ? std::string_view() : look.head.substr(first);
  if (!look.must && MayOpenLogPrefix(start)) return Claim::kUndecided;
  Claim claim = LogPrefixLength(start) > 0 ? Claim::kNo : ClaimSource(look.head, look.at_end);
  if (claim == Claim::kUndecided && look.must)
    claim = ClaimDump(look.head, true) == Claim::kYes ? Claim::kNo : Claim::kYes;
  return claim;
}

// Whatever the source reading does not claim is read as a dump, whose
// reading names the first character that is not of one.
Claim DumpClaim(const Lookahead&) { return Claim::kYes; }

constexpr Candidate kCandidates[] = {
    {.claim = SourceClaim,
     .install = [](Chosen& chosen, Writer& out, GroupOrder) { chosen.emplace<SourceReader>(out); }},
    {.claim = DumpClaim,
     .install = [](Chosen& chosen, Writer& out, GroupOrder order) { chosen.emplace<DumpReader>(out, order); }},
};

}  // namespace

class AutoReader::Impl {
 public:
  Impl(Writer& out, GroupOrder group_order) : out_(out), group_order_(group_order) {}

  void Feed(std::string_view piece) {
    if (first_.size() < kLookahead) first_.append(piece.substr(0, kLookahead - first_.size()));
    whole_in_first_ &= first_.size() < kLookahead;
    if (Decided()) {
      FeedChosen(piece);
      return;
    }
    head_.append(piece);
    Choose(false);
  }

  bool Refused() const {
    return std::visit(
        [](const auto& reader) {
          if constexpr (std::is_same_v<std::decay_t<decltype(reader)>, std::monostate>) {
            return false;
          } else {
            return reader.Refused();
          }
        },
        reader_);
  }

  bool OrderShownLate() const {
    const auto* d = std::get_if<DumpReader>(&reader_);
    return d && d->OrderShownLate();
  }

  std::optional<Refusal> Finish() {
    if (!Decided()) Choose(true);
    if (auto* d = std::get_if<DumpReader>(&reader_)) {
      std::optional<Refusal> refusal = d->Finish();
      // The reading that came nearest speaks: the source reading's, where
      // it went further into a text that both refuse.
      if (!refusal || d->FoundData()) return refusal;
      std::optional<Refusal> source = SourceRefusal(first_, whole_in_first_);
      if (source && source->place.offset > refusal->place.offset) return source;
      return refusal;
    }
    return std::get<SourceReader>(reader_).Finish();
  }

 private:
  bool Decided() const { return !std::holds_alternative<std::monostate>(reader_); }

  // Choose() installs the first candidate that claims the look-ahead, once
  // the look-ahead decides it, or when it must: at the end of the input or
  // when the look-ahead is full.
  void Choose(bool at_end) {
    const Lookahead look{.head = head_, .at_end = at_end, .must = at_end || head_.size() >= kLookahead};
    const Candidate* chosen = nullptr;
    for (const Candidate& candidate : kCandidates) {
      const Claim claim = candidate.claim(look);
      if (claim == Claim::kUndecided) return;
      if (claim == Claim::kYes) {
        chosen = &candidate;
        break;
      }
    }
    if (!chosen) return;
    chosen->install(reader_, out_, group_order_);
    std::string head;
    head.swap(head_);
    FeedChosen(head);
  }

  void FeedChosen(std::string_view piece) {
    std::visit(
        [piece](auto& reader) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(reader)>, std::monostate>) reader.Feed(piece);
        },
        reader_);
  }

  // SourceRefusal() is where the source reading refuses `head`, the input's
  // first bytes (all of it when `at_end`), if it does within its whole
  // lines: a source text that the dump reading refuses sooner (a Java array
  // with a "\u0100") is refused with the source reading's message.
  static std::optional<Refusal> SourceRefusal(std::string_view head, bool at_end) {
    NullWriter null;
    SourceReader probe(null);
    probe.Feed(head);
    if (!probe.Refused() && !at_end) return std::nullopt;
    std::optional<Refusal> refusal = probe.Finish();
    const std::size_t whole = head.rfind('\n');
    if (refusal && !at_end && (whole == std::string_view::npos || refusal->place.offset >= whole)) return std::nullopt;
    return refusal;
  }

  Writer& out_;
  GroupOrder group_order_;
  // The input's first bytes, kept for the source reading's message.
  std::string first_;
  bool whole_in_first_ = true;
  std::string head_;  // the look-ahead, until a reading is chosen
  Chosen reader_;
};

AutoReader::AutoReader(Writer& out, GroupOrder group_order) : impl_(std::make_unique<Impl>(out, group_order)) {}

AutoReader::~AutoReader() = default;

void AutoReader::Feed(std::string_view piece) { impl_->Feed(piece); }

bool AutoReader::Refused() const { return impl_->Refused(); }

std::optional<Refusal> AutoReader::Finish() { return impl_->Finish(); }

bool AutoReader::OrderShownLate() const { return impl_->OrderShownLate(); }

}  // namespace quorvel::reading
