#include "reading/auto_reading.h"

#include <variant>

#include "reading/claim.h"
#include "reading/dump/dump_reading.h"
#include "reading/source/source_reading.h"

namespace quorvel::reading {

class AutoReader::Impl {
 public:
  Impl(Writer& out, GroupOrder group_order) : out_(out), group_order_(group_order) {}

  void Feed(std::string_view piece) {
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
    if (auto* d = std::get_if<DumpReader>(&reader_)) return d->Finish();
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
    Claim source = ClaimSource(head_, at_end);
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

  Writer& out_;
  GroupOrder group_order_;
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
