// How quorvel-cli and the page read an input for a command: the reading the
// user chose (the button's, every byte, or any dump by its layout), whether
// the whole input is read once before anything is written, and which counts
// of bytes a language cannot declare. Both front ends take these from here,
// so that they read alike.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/code_writers.h"
#include "engine/incremental.h"
#include "engine/writers.h"
#include "reading/address_column.h"
#include "reading/auto_reading.h"
#include "reading/refusal.h"

namespace quorvel::reading {

// ReadMode is how the input is read: `box` as the command's button reads its
// box, `raw` taking every byte as data, `auto` as the dump or source array it
// is, by its layout.
enum class ReadMode : std::uint8_t { kBox, kRaw, kAuto };

// ReadingOptions are the choices that reach the reading of an input; an
// option that a reading takes is a field here, where both front ends fill it.
struct ReadingOptions {
  ReadMode mode = ReadMode::kBox;
  Preparation preparation = Preparation::kNone;  // the command's, which box reads by; raw reads by kNone
  bool skip_offsets = false;                     // box only: the address columns dropped first
  GroupOrder group_order =
      GroupOrder::kShown;  // auto only: the order of a dump's groups, where the text does not show it
};

// InputReading reads pieces of the input into its writer as `options` say:
// through the preparation (behind the offset filter where skip_offsets), byte
// for byte, or by its layout, which may refuse it. Its memory does not grow
// with the input.
class InputReading {
 public:
  InputReading(const ReadingOptions& options, std::unique_ptr<Writer> writer);
  ~InputReading();
  InputReading(const InputReading&) = delete;
  InputReading& operator=(const InputReading&) = delete;

  void Feed(std::string_view piece);

  // Refused() tells that the layout is broken, so that reading on is no use;
  // box and raw never refuse.
  bool Refused() const;

  // OrderShownLate() tells, after auto's refusal, that the input is a dump of
  // groups whose memory order is shown only past what auto holds back: read
  // again with GroupOrder::kMemory, it gives its bytes.
  bool OrderShownLate() const;

  // Finish() ends the input, and the writer unless the input is refused: the
  // refusal if there is one.
  std::optional<Refusal> Finish();

 private:
  struct Boxed;  // the conversion of box and raw, and the offset filter
  std::unique_ptr<Writer> writer_;
  std::variant<std::monostate, std::unique_ptr<Boxed>, std::unique_ptr<AutoReader>> reading_;
};

// ReadsFirst() tells whether the whole input is read once before anything is
// written: auto may refuse on the last line, and a language whose
// declaration states the count must know it first. A language that cannot
// declare no bytes needs no first pass: its writer writes nothing until a
// byte comes, so CannotDeclare() after the one pass still prints nothing.
bool ReadsFirst(ReadMode mode, const CodeLanguage* language);

// CannotDeclare() is what the front end says when `language` cannot declare
// the `count` bytes of the input it calls `input_name` (no bytes where it
// has no empty array, more than it takes in one declaration), else nullopt.
std::optional<std::string> CannotDeclare(const CodeLanguage& language, std::uint64_t count,
                                         std::string_view input_name);

}  // namespace quorvel::reading
