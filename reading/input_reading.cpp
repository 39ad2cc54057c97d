/*
 * Builds one of two readings from ReadingOptions and sends every Feed() and Finish() to it. With
 * auto, an AutoReader writes into writer_, which InputReading keeps. With box and raw, a Boxed
 * conversion owns the writer, and an OffsetFilter stands before it when addresses are skipped.
 */
#include "reading/input_reading.h"

namespace quorvel::reading {

struct InputReading::Boxed {
  Boxed(Preparation preparation, bool skip, std::unique_ptr<Writer> writer)
      : conversion(preparation, std::move(writer)), skip_offsets(skip) {}

  IncrementalConversion conversion;
  bool skip_offsets;
  OffsetFilter filter;
  // kept is reused for every piece and cleared before each, so the conversion sees only what that
  // piece let through.
  std::string kept;  // what the filter lets through of one piece, a piece and a held line at most
};

InputReading::InputReading(const ReadingOptions& options, std::unique_ptr<Writer> writer) {
  if (options.mode == ReadMode::kAuto) {
    // The AutoReader gets a reference, so the writer is kept here and is finished by Finish() only
    // when nothing is refused.
    writer_ = std::move(writer);
    reading_ = std::make_unique<AutoReader>(*writer_, options.group_order);
    return;
  }
  const bool raw = options.mode == ReadMode::kRaw;
  // Raw ignores the command's preparation and takes every byte as it is.
  const Preparation preparation = raw ? Preparation::kNone : options.preparation;
  // Bytes taken one by one have no address column to drop.
  const bool skip = options.skip_offsets && preparation != Preparation::kNone;
  reading_ = std::make_unique<Boxed>(preparation, skip, std::move(writer));
}

InputReading::~InputReading() = default;

void InputReading::Feed(std::string_view piece) {
  // The auto branch returns before the Boxed lookup, so std::get below only meets the box-and-raw
  // alternative.
  if (auto* automatic = std::get_if<std::unique_ptr<AutoReader>>(&reading_)) return (*automatic)->Feed(piece);
  Boxed& boxed = *std::get<std::unique_ptr<Boxed>>(reading_);
  if (!boxed.skip_offsets) return boxed.conversion.Feed(piece);
  boxed.kept.clear();
  boxed.filter.Feed(piece, boxed.kept);
  boxed.conversion.Feed(boxed.kept);
}

bool InputReading::Refused() const {
  const auto* automatic = std::get_if<std::unique_ptr<AutoReader>>(&reading_);
  // Box and raw have no layout to break, so they always report false.
  return automatic != nullptr && (*automatic)->Refused();
}

bool InputReading::OrderShownLate() const {
  const auto* automatic = std::get_if<std::unique_ptr<AutoReader>>(&reading_);
  return automatic != nullptr && (*automatic)->OrderShownLate();
}

std::optional<Refusal> InputReading::Finish() {
  if (auto* automatic = std::get_if<std::unique_ptr<AutoReader>>(&reading_)) {
    auto refusal = (*automatic)->Finish();
    if (!refusal) writer_->Finish();
    return refusal;
  }
  Boxed& boxed = *std::get<std::unique_ptr<Boxed>>(reading_);
  // The filter may still hold a last line without a line feed; it is passed on before the
  // conversion ends.
  if (boxed.skip_offsets) {
    boxed.kept.clear();
    boxed.filter.Finish(boxed.kept);
    boxed.conversion.Feed(boxed.kept);
  }
  boxed.conversion.Finish();
  return std::nullopt;
}

bool ReadsFirst(ReadMode mode, const CodeLanguage* language) {
  return mode == ReadMode::kAuto || (language != nullptr && language->needs_count);
}

std::optional<std::string> CannotDeclare(const CodeLanguage& language, std::uint64_t count,
                                         std::string_view input_name) {
  // An input of no bytes in a language with no empty array gets the language's own wording plus
  // the input's name.
  if (count == 0 && !HasEmptyArray(language)) {
    std::string what(language.no_empty_array);
    what.append(", and ").append(input_name).append(" holds no bytes");
    return what;
  }
  // A max_count of 0 means no limit. With max_count 100 and count 150, the message reads "<title>
  // takes at most 100 bytes in one declaration, and <name> holds 150".
  if (language.max_count != 0 && count > language.max_count) {
    std::string what(language.title);
    what.append(" takes at most ")
        .append(std::to_string(language.max_count))
        .append(" bytes in one declaration, and ")
        .append(input_name)
        .append(" holds ")
        .append(std::to_string(count));
    return what;
  }
  return std::nullopt;
}

}  // namespace quorvel::reading
