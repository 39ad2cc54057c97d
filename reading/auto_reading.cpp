#include "reading/auto_reading.h"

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

}  // namespace

class AutoReader::Impl {
 public:
  Impl(Writer& out, GroupOrder group_order) : out_(out), group_order_(group_order) {}

  void Feed(std::string_view piece) {
    if (first_.size() < kLookahead) first_.append(piece.substr(0, kLookahead - first_.size()));
    whole_in_first_ &= first_.size() < kLookahead;
    if (Chosen()) {
      FeedChosen(piece);
      return;
    }
    head_.append(piece);
    Choose(false);
  }

  bool Refused() const {
    if (const auto* d = std::get_if<DumpReader>(&reader_)) return d->Refused();
    if (const auto* s = std::get_if<SourceReader>(&reader_)) return s->Refused();
    return false;
  }

  bool OrderShownLate() const {
    const auto* d = std::get_if<DumpReader>(&reader_);
    return d && d->OrderShownLate();
  }

  std::optional<Refusal> Finish() {
    if (!Chosen()) Choose(true);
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
  bool Chosen() const { return !std::holds_alternative<std::monostate>(reader_); }

  // Choose() settles the layout once the look-ahead decides it, or when it
  // must: at the end of the input or when the look-ahead is full. A source
  // array is told by its own marks (braces, brackets, quotes, declarations);
  // whatever the source reading does not claim is read as a dump, whose
  // reading names the first character that is not of one.
  void Choose(bool at_end) {
    const bool must = at_end || head_.size() >= kLookahead;
    // A kernel log's time stamp opens no array: its lines are a dump's.
    const std::size_t first = head_.find_first_not_of(" \t\r\n");
    const std::string_view start = first == std::string::npos ? std::string_view()
                                                              : std::string_view(head_).substr(first);
    if (!must && MayOpenLogPrefix(start)) return;
    Claim source = LogPrefixLength(start) > 0 ? Claim::kNo : ClaimSource(head_, at_end);
    if (source == Claim::kUndecided && must) {
      source = ClaimDump(head_, true) == Claim::kYes ? Claim::kNo : Claim::kYes;
    }
    if (source == Claim::kUndecided) return;
    if (source == Claim::kYes) {
      reader_.emplace<SourceReader>(out_);
    } else {
      reader_.emplace<DumpReader>(out_, group_order_);
    }
    std::string head;
    head.swap(head_);
    FeedChosen(head);
  }

  void FeedChosen(std::string_view piece) {
    if (auto* d = std::get_if<DumpReader>(&reader_)) {
      d->Feed(piece);
    } else {
      std::get<SourceReader>(reader_).Feed(piece);
    }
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
  std::variant<std::monostate, DumpReader, SourceReader> reader_;
};

AutoReader::AutoReader(Writer& out, GroupOrder group_order) : impl_(std::make_unique<Impl>(out, group_order)) {}

AutoReader::~AutoReader() = default;

void AutoReader::Feed(std::string_view piece) { impl_->Feed(piece); }

bool AutoReader::Refused() const { return impl_->Refused(); }

std::optional<Refusal> AutoReader::Finish() { return impl_->Finish(); }

bool AutoReader::OrderShownLate() const { return impl_->OrderShownLate(); }

}  // namespace quorvel::reading
