/*
 * Turns whole texts and byte lists into one another by running the incremental conversions once
 * over the whole input. MakeImpl picks the reader for a conversion and hands it a writer over the
 * caller's sink. Whole and WriteWhole collect the output in a BufferSink whose room is reserved
 * before anything is written, sized by MostOutput or by the byte count. The named conversions at
 * the end are one-line calls into these two paths, and only HexPairValue and TextToBytes read
 * their input directly.
 */
#include "engine/conversions.h"

#include <utility>

#include "engine/characters.h"
#include "engine/fatal.h"
#include "engine/incremental.h"
#include "engine/internal/reader.h"
#include "engine/internal/scan.h"
#include "engine/writers.h"

namespace quorvel {
namespace {

std::unique_ptr<IncrementalConversion::Impl> MakeImpl(Conversion conversion, OutputSink& out) {
  const ConversionParts parts = PartsOf(conversion);
  // ReadByteList takes its mode from the text itself with no preparation, so it gets a reader of
  // its own, and PartsOf only names its writer.
  if (conversion == Conversion::kReadByteList) return MakeByteListReader(MakeWriter(parts.writing, out));
  return MakeReader(parts.preparation, MakeWriter(parts.writing, out));
}

// The whole-text forms collect the output in a text with room reserved for
// the most that the input can give.
template <typename Buffer>
class BufferSink final : public OutputSink {
 public:
  explicit BufferSink(std::size_t most) { Reserve(buffer_, most); }
  void Write(const char* data, std::size_t n) override {
    buffer_.insert(buffer_.end(), reinterpret_cast<const typename Buffer::value_type*>(data),
                   reinterpret_cast<const typename Buffer::value_type*>(data + n));
  }
  Buffer Take() && { return std::move(buffer_); }

 private:
  Buffer buffer_;
};

template <>
void BufferSink<Text>::Write(const char* data, std::size_t n) {
  buffer_.append(data, n);
}

// MostOutput() bounds the output for a text of `n` bytes: a hex dump gives a
// byte per chunk and a literal one per item, where every "," may close one.
std::size_t MostOutput(Conversion conversion, std::string_view t) {
  const std::size_t n = t.size();
  // FindText counts positions from 1, as HexPairValue does, so a result of 1 means "{" is the
  // first byte.
  const bool literal = conversion == Conversion::kReadByteList ? FindText(t, "{") == 1 : scan::StartsLiteral(t);
  // For a hex dump of 7 bytes, three pairs and one single chunk give at most 4 bytes, and 7 / 2 +
  // 1 = 4. A literal gives at most one byte per input byte.
  const std::size_t bytes = literal ? n : n / 2 + 1;
  switch (conversion) {
    case Conversion::kHexDumpToByteSetLiteral:
      // Each byte is written as at most "255" plus a ",", which is 4 characters, and the braces
      // add 2. For 3 bytes this gives 14, and "{255,255,255}" needs 13.
      return 4 * bytes + 2;
    case Conversion::kRestoreHexDump:
      return 2 * bytes;
    case Conversion::kTextToHexDump:
      return 2 * n;
    case Conversion::kHexDumpToText:
    case Conversion::kHexDumpToBytes:
    case Conversion::kReadByteList:
      break;
  }
  return bytes;
}

template <typename Buffer>
Buffer Whole(Conversion conversion, std::string_view t) {
  BufferSink<Buffer> sink(MostOutput(conversion, t));
  IncrementalConversion c(conversion, sink);
  c.Feed(t);
  c.Finish();
  // Take is rvalue-qualified, so the sink is moved from here and must not be used afterwards.
  return std::move(sink).Take();
}

Text WriteWhole(Writing writing, ByteView b, std::size_t most) {
  BufferSink<Text> sink(most);
  const std::unique_ptr<Writer> writer = MakeWriter(writing, sink);
  writer->Write(b.data(), b.size());
  writer->Finish();
  return std::move(sink).Take();
}

}  // namespace

IncrementalConversion::IncrementalConversion(Conversion conversion, OutputSink& out)
    : impl_(MakeImpl(conversion, out)) {}

IncrementalConversion::IncrementalConversion(Preparation preparation, std::unique_ptr<Writer> writer)
    : impl_(MakeReader(preparation, std::move(writer))) {}

IncrementalConversion::~IncrementalConversion() = default;

void IncrementalConversion::Feed(std::string_view piece) { impl_->Feed(piece); }

void IncrementalConversion::Finish() { impl_->Finish(); }

Text ConvertWhole(Conversion conversion, std::string_view t) { return Whole<Text>(conversion, t); }

ByteList ReadByteList(std::string_view t) { return Whole<ByteList>(Conversion::kReadByteList, t); }

std::int32_t HexPairValue(std::string_view chunk) {
  const Text upper = UpperCase(chunk);
  std::uint32_t value = 0;
  // The digits are read by position over the upper-cased copy, and each one shifts the value a
  // nibble left. So "8B" gives 8 * 16 + 11 = 139, and "5G" gives 5 because the G is skipped.
  for (std::int64_t i = 1; i <= TextLength(chunk); ++i) {
    const int k = CharCodeAt(upper, i);
    if (k >= '0' && k <= '9') value = value * 16 + static_cast<std::uint32_t>(k - '0');
    if (k >= 'A' && k <= 'F') value = value * 16 + static_cast<std::uint32_t>(k - 'A' + 10);
  }
  return static_cast<std::int32_t>(value);
}

Text WriteHexDump(ByteView b) { return WriteWhole(Writing::kHexDump, b, 2 * b.size()); }

Text WriteByteSetLiteral(ByteView b) { return WriteWhole(Writing::kByteSetLiteral, b, 4 * b.size() + 2); }

ByteList TextToBytes(std::string_view t) {
  ByteList out;
  Reserve(out, t.size());
  // Each char of t becomes one unsigned byte, read through scan::Bytes.
  out.assign(scan::Bytes(t), scan::Bytes(t) + t.size());
  return out;
}

// Zero bytes are left out, so b.size() is the most the output can hold.
Text BytesToText(ByteView b) { return WriteWhole(Writing::kCharacters, b, b.size()); }

Text HexDumpToText(std::string_view t) { return ConvertWhole(Conversion::kHexDumpToText, t); }

Text HexDumpToByteSetLiteral(std::string_view t) { return ConvertWhole(Conversion::kHexDumpToByteSetLiteral, t); }

Text RestoreHexDump(std::string_view t) { return ConvertWhole(Conversion::kRestoreHexDump, t); }

Text TextToHexDump(std::string_view t) { return ConvertWhole(Conversion::kTextToHexDump, t); }

Text HexDumpToBytes(std::string_view t) { return ConvertWhole(Conversion::kHexDumpToBytes, t); }

}  // namespace quorvel
