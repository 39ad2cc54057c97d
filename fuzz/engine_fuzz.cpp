// libFuzzer target: random bytes through the engine, every command whole and
// in pieces, and the --strict analysis, with the commands checked against their step-by-step
// definitions, once on every kernel set the processor has. A property that
// fails aborts, which the fuzzer reports with the input that broke it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/commands.h"
#include "reading/address_column.h"
#include "reading/strict/strict_check.h"
#include "engine/code_writers.h"
#include "engine/conversions.h"
#include "engine/incremental.h"
#include "engine/internal/kernels.h"
#include "tests/engine/reference.h"

namespace {

using quorvel::BoxTexts;

void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

// Where --strict finds nothing lost, its reading must be the command's.
void CheckStrictAgreement(std::string_view t) {
  quorvel::ByteList read;
  if (!quorvel::reading::FindFirstLenientPlace(t, quorvel::kConvertToByteSet.preparation(), &read)) {
    BoxTexts boxes{quorvel::Text(t), {}};
    quorvel::ConvertToByteSet(boxes);
    Require(boxes.lower == quorvel::WriteByteSetLiteral(read), "--strict to-byteset reads what the command reads");
  }
  if (!quorvel::reading::FindFirstLenientPlace(t, quorvel::kRestoreData.preparation(), &read)) {
    BoxTexts boxes{{}, quorvel::Text(t)};
    quorvel::RestoreData(boxes);
    Require(boxes.upper == quorvel::WriteHexDump(read), "--strict restore reads what the command reads");
  }
  if (!quorvel::reading::FindFirstLenientPlace(t, quorvel::kConvertToAscii.preparation(), &read)) {
    BoxTexts boxes{quorvel::Text(t), {}};
    quorvel::ConvertToAscii(boxes);
    Require(boxes.lower == quorvel::BytesToText(read), "--strict to-ascii reads what the command reads");
  }
}

// Whatever --strict accepts, with or without --skip-offsets, it reads as the
// command line's lenient conversion does (of the filtered input, with the
// option), and to-ascii is let through only where it loses no zero byte.
// The check fed in three pieces must say what it says of the whole.
void CheckStrictAcceptsOnlyWhatConvertsAlike(std::string_view t) {
  const std::string filtered = quorvel::reading::DropOffsetColumns(t);
  for (const quorvel::Command* command : quorvel::kCliCommands) {
    if (command->preparation() == quorvel::Preparation::kNone) continue;
    for (const bool skip : {false, true}) {
      quorvel::reading::StrictOptions options;
      options.skip_offsets = skip;
      options.zero_bytes_lost = command == &quorvel::kConvertToAscii;
      quorvel::ByteList read;
      const auto place = quorvel::reading::FindFirstLenientPlace(t, command->preparation(), &read, options);

      quorvel::ByteList pieces_read;
      quorvel::reading::StrictCheck check(command->preparation(), options, &pieces_read);
      check.Feed(t.substr(0, t.size() / 3));
      check.Feed(t.substr(t.size() / 3, t.size() / 3));
      check.Feed(t.substr(2 * (t.size() / 3)));
      Require(check.Finish() == place && pieces_read == read, "--strict in pieces says what it says of the whole");
      if (place) continue;

      const quorvel::Text lenient = command->convert(skip ? std::string_view(filtered) : t);
      quorvel::Text expected;
      if (command == &quorvel::kConvertToByteSet) {
        expected = quorvel::WriteByteSetLiteral(read);
      } else if (command == &quorvel::kRestoreData) {
        expected = quorvel::WriteHexDump(read);
      } else {
        expected.assign(read.begin(), read.end());
      }
      Require(lenient == expected, "what --strict accepts converts to the bytes it read");
    }
  }
}

// The fused conversions must leave what the step-by-step definitions leave.
// Those are quadratic, so only short inputs are compared.
void CheckAgainstDefinitions(std::string_view t) {
  if (t.size() > 1024) return;
  struct Pair {
    void (*fast)(BoxTexts&);
    void (*slow)(BoxTexts&);
  } const commands[] = {{quorvel::ConvertToByteSet, quorvel::reference::ConvertToByteSet},
                        {quorvel::RestoreData, quorvel::reference::RestoreData},
                        {quorvel::ConvertToAscii, quorvel::reference::ConvertToAscii},
                        {quorvel::ConvertToHex, quorvel::reference::ConvertToHex}};
  for (const Pair& p : commands) {
    BoxTexts fast{quorvel::Text(t), quorvel::Text(t)};
    BoxTexts slow = fast;
    p.fast(fast);
    p.slow(slow);
    Require(fast == slow, "a command leaves what its definition leaves");
  }
  Require(quorvel::ReadByteList(t) == quorvel::reference::ReadByteList(t), "ReadByteList follows its definition");
}

class Collect final : public quorvel::OutputSink {
 public:
  void Write(const char* data, std::size_t n) override { text.append(data, n); }
  quorvel::Text text;
};

// Every command fed in pieces, their sizes drawn from the input's own bytes
// (single bytes among them), gives what the whole-text conversion gives.
void CheckPieces(std::string_view t) {
  for (const quorvel::Command* command : quorvel::kCliCommands) {
    if (!command->conversion) continue;
    Collect out;
    quorvel::IncrementalConversion conversion(*command->conversion, out);
    std::size_t at = 0;
    for (std::size_t k = 0; at < t.size(); ++k) {
      const std::size_t n = 1 + static_cast<unsigned char>(t[(k * 7) % t.size()]) % 13;
      conversion.Feed(t.substr(at, n));
      at += n;
    }
    conversion.Finish();
    Require(out.text == command->convert(t), "a conversion fed in pieces gives the whole-text result");
  }
}

// Every language's declaration of the bytes, written in pieces, is the
// declaration written whole; to-code e is to-byteset's literal.
void CheckDeclarations(std::string_view bytes) {
  const std::size_t per_line = bytes.empty() ? 16 : static_cast<unsigned char>(bytes[0]) % 20;
  for (const quorvel::CodeLanguage& language : quorvel::kCodeLanguages) {
    const quorvel::CodeOptions options{.per_line = per_line, .count = bytes.size()};
    Collect out;
    const auto writer = quorvel::MakeCodeWriter(language, options, out);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t at = 0;
    for (std::size_t k = 0; at < bytes.size(); ++k) {
      const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1 + (data[(k * 5) % bytes.size()] % 37));
      writer->Write(data + at, n);
      at += n;
    }
    writer->Finish();
    Require(out.text == quorvel::DeclareBytes(language, options, bytes), "a declaration written in pieces is whole");
    if (!language.layout) {
      const quorvel::ByteView view(data, bytes.size());
      Require(out.text == quorvel::WriteByteSetLiteral(view) + "\n", "to-code e writes to-byteset's literal");
    }
  }
}

void CheckInput(const std::uint8_t* data, std::size_t size) {
  const quorvel::ByteView bytes(data, size);
  const quorvel::ByteList original(bytes.begin(), bytes.end());
  Require(quorvel::ReadByteList(quorvel::WriteHexDump(bytes)) == original, "ReadByteList(WriteHexDump(B)) == B");
  Require(quorvel::ReadByteList(quorvel::WriteByteSetLiteral(bytes)) == original,
          "ReadByteList(WriteByteSetLiteral(B)) == B");

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const quorvel::Command* command : quorvel::kCommands) {
    BoxTexts boxes{quorvel::Text(text), quorvel::Text(text)};
    command->run(boxes);
    if (command->convert != nullptr) {
      const quorvel::Text& written = command->reads == quorvel::Box::kUpper ? boxes.lower : boxes.upper;
      Require(command->convert(text) == written, "a row's conversion gives what its command writes");
    }
  }

  BoxTexts boxes{{}, quorvel::Text(text)};
  quorvel::ConvertToHex(boxes);
  quorvel::ConvertToAscii(boxes);
  quorvel::Text without_zeros;
  for (char c : text) {
    if (c != '\0') without_zeros += c;
  }
  Require(boxes.lower == without_zeros, "to-hex then to-ascii gives the text back without its zero bytes");
  Require(quorvel::HexDumpToBytes(quorvel::TextToHexDump(text)) == text, "to-bytes undoes to-hex exactly");

  CheckPieces(text);
  CheckStrictAgreement(text);
  CheckStrictAcceptsOnlyWhatConvertsAlike(text);
  CheckAgainstDefinitions(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The declarations use no kernel but the literal's, which CheckPieces()
  // covers on every set, so they are checked once.
  CheckDeclarations(std::string_view(reinterpret_cast<const char*>(data), size));
  static const auto sets = quorvel::kernels::AvailableKernelSets();
  for (const quorvel::kernels::KernelSet* set : sets) {
    const quorvel::kernels::ScopedKernels use(*set);
    CheckInput(data, size);
  }
  return 0;
}
