#include "reading/source_reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::reading {
namespace {

class Collect final : public Writer {
 public:
  void Write(const std::uint8_t* bytes, std::size_t n) override { got.insert(got.end(), bytes, bytes + n); }
  void Finish() override {}
  std::vector<std::uint8_t> got;
};

struct Outcome {
  std::vector<std::uint8_t> bytes;
  std::optional<Refusal> refusal;
};

Outcome Read(std::string_view input) {
  Collect out;
  SourceReader reader(out);
  reader.Feed(input);
  Outcome o;
  o.refusal = reader.Finish();
  o.bytes = out.got;
  return o;
}

TEST(SourceReader, Smoke) {
  const char* inputs[] = {
      "{0x55, 0x8B}",
      "unsigned char x[] = {\n  0x55, 0x8b\n};\nunsigned int x_len = 2;\n",
      "[85, 139]",
      "b'U\\x8b'",
      "bytearray(b'U\\x8b')",
      "const data: array[0..1] of Byte = ($55, $8B);",
      "data:\n  db 55h, 8Bh ; x\n",
      "byte[] data = {(byte)0x55, (byte) 0x8B};",
      "let data: [u8; 0x02] = [0x55u8, 0x8Bu8];",
      "local data = {0x55, 0x8B}",
      "var data = []byte{0x55, 0x8B}",
      "const data = new Uint8Array([0x55, 0x8B]);",
      "\"\\x55\" \"\\x8B\"",
  };
  for (const char* in : inputs) {
    Outcome o = Read(in);
    EXPECT_FALSE(o.refusal) << in << " -> " << (o.refusal ? Describe(*o.refusal) : "");
    EXPECT_EQ(o.bytes, (std::vector<std::uint8_t>{0x55, 0x8B})) << in;
  }
}

}  // namespace
}  // namespace quorvel::reading
