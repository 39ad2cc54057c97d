#include "web/web_api.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "reading/strict_check.h"
#include "engine/incremental.h"
#include "engine/internal/kernels.h"

namespace {

using quorvel::BoxTexts;
using quorvel::Command;

// The captions of the buttons, in UTF-8 for the page, by the rows of
// quorvel::kCommands.
constexpr std::string_view kCaptions[] = {"↓↓转换为字节集↓↓", "↑↑还原数据↑↑", "↓↓转换为Ascii↓↓", "↑↑转换为十六进制↑↑",
                                          "清空"};
static_assert(std::size(kCaptions) == std::size(quorvel::kCommands));

// How the box or file a command reads is read. A reading applies to the
// commands that read something.
struct Reading {
  std::string_view name;
  std::string_view label;
  bool checks;  // the input must pass quorvel-cli --strict's check before it converts
};

constexpr Reading kReadings[] = {
    {.name = "box", .label = "as the button reads", .checks = false},
    {.name = "strict", .label = "only as meant (--strict)", .checks = true},
};

// What a command writes. A writer other than the first applies only to the
// command that writes a literal.
struct Writer {
  std::string_view name;
  std::string_view label;
};

constexpr Writer kWriters[] = {
    {.name = "byteset", .label = "byte set {85,139,236}"},
};

bool Reads(const Command& command) { return command.reads != quorvel::Box::kNone; }

bool Offers(const Command& command, int reading, int writer) {
  if (reading < 0 || reading >= static_cast<int>(std::size(kReadings))) return false;
  if (writer < 0 || writer >= static_cast<int>(std::size(kWriters))) return false;
  if (reading != 0 && !Reads(command)) return false;
  // Bytes converted one by one lose nothing, so quorvel-cli checks none.
  if (kReadings[reading].checks && command.preparation() == quorvel::Preparation::kNone) return false;
  return writer == 0 || &command == &quorvel::kConvertToByteSet;
}

const Command* CommandAt(int id) {
  if (id < 0 || id >= static_cast<int>(std::size(quorvel::kCommands))) return nullptr;
  return quorvel::kCommands[id];
}

quorvel::reading::StrictOptions StrictOptionsFor(const Command& command) {
  quorvel::reading::StrictOptions options;
  options.zero_bytes_lost = command.DropsZeroBytes();
  return options;
}

void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string AppliesTo(auto offered) {
  std::string list = "[";
  for (int id = 0; id < static_cast<int>(std::size(quorvel::kCommands)); ++id) {
    if (!offered(*quorvel::kCommands[id])) continue;
    if (list.size() > 1) list += ',';
    list += std::to_string(id);
  }
  return list + "]";
}

std::string ChoicesJson() {
  std::string out = "{\"commands\":[";
  for (int id = 0; id < static_cast<int>(std::size(quorvel::kCommands)); ++id) {
    const Command& command = *quorvel::kCommands[id];
    if (id > 0) out += ',';
    out += "{\"id\":" + std::to_string(id) + ",\"caption\":";
    AppendJsonString(out, kCaptions[id]);
    out += ",\"reads\":";
    out += command.reads == quorvel::Box::kUpper   ? "\"upper\""
           : command.reads == quorvel::Box::kLower ? "\"lower\""
                                                   : "\"none\"";
    out += ",\"sets\":" + std::to_string(static_cast<unsigned>(command.sets)) + ",\"cli\":";
    AppendJsonString(out, command.cli_name);
    out += command.line_feed ? ",\"line_feed\":true}" : ",\"line_feed\":false}";
  }
  out += "],\"readings\":[";
  for (int id = 0; id < static_cast<int>(std::size(kReadings)); ++id) {
    if (id > 0) out += ',';
    out += "{\"id\":" + std::to_string(id) + ",\"name\":";
    AppendJsonString(out, kReadings[id].name);
    out += ",\"label\":";
    AppendJsonString(out, kReadings[id].label);
    out += ",\"commands\":" + AppliesTo([id](const Command& c) { return Offers(c, id, 0); }) + '}';
  }
  out += "],\"writers\":[";
  for (int id = 0; id < static_cast<int>(std::size(kWriters)); ++id) {
    if (id > 0) out += ',';
    out += "{\"id\":" + std::to_string(id) + ",\"name\":";
    AppendJsonString(out, kWriters[id].name);
    out += ",\"label\":";
    AppendJsonString(out, kWriters[id].label);
    out += ",\"commands\":" + AppliesTo([id](const Command& c) { return Offers(c, 0, id); }) + '}';
  }
  return out + "]}";
}

BoxTexts g_boxes;
std::string g_refusal = "null";

void Refuse(const quorvel::reading::LenientPlace& place) {
  g_refusal = "{\"offset\":" + std::to_string(place.offset) + ",\"line\":" + std::to_string(place.line) +
              ",\"column\":" + std::to_string(place.column) + ",\"what\":";
  AppendJsonString(g_refusal, place.what);
  g_refusal += '}';
}

// Collects what one call makes; emptied at the start of the next.
class Collected final : public quorvel::OutputSink {
 public:
  void Write(const char* data, std::size_t n) override { text.append(data, n); }
  std::string text;
};

}  // namespace

struct QuorvelConversion {
  const Command* command;
  std::optional<quorvel::reading::StrictCheck> check;
  Collected output;
  std::optional<quorvel::IncrementalConversion> conversion;
};

extern "C" {

const char* quorvel_choices() {
  static const std::string choices = ChoicesJson();
  return choices.c_str();
}

const char* quorvel_kernels() { return quorvel::kernels::ActiveKernels().name; }

char* quorvel_alloc(std::size_t n) { return static_cast<char*>(std::malloc(n == 0 ? 1 : n)); }

void quorvel_free(char* p) { std::free(p); }

int quorvel_run_button(int command, int reading, int writer, const char* upper, std::size_t upper_n, const char* lower,
                       std::size_t lower_n) {
  const Command* row = CommandAt(command);
  if (row == nullptr || !Offers(*row, reading, writer)) return 0;
  g_boxes.upper.assign(upper, upper_n);
  g_boxes.lower.assign(lower, lower_n);
  if (kReadings[reading].checks) {
    const std::string_view read = row->reads == quorvel::Box::kUpper ? g_boxes.upper : g_boxes.lower;
    if (const auto place = quorvel::reading::FindFirstLenientPlace(read, row->preparation(), nullptr,
                                                               StrictOptionsFor(*row))) {
      Refuse(*place);
      return -1;
    }
  }
  row->run(g_boxes);
  return static_cast<int>(row->sets);
}

const char* quorvel_box(int box) { return box == 0 ? g_boxes.upper.data() : g_boxes.lower.data(); }

std::size_t quorvel_box_size(int box) { return box == 0 ? g_boxes.upper.size() : g_boxes.lower.size(); }

const char* quorvel_refusal() { return g_refusal.c_str(); }

QuorvelConversion* quorvel_start(int command, int reading, int writer) {
  const Command* row = CommandAt(command);
  if (row == nullptr || !row->conversion || !Offers(*row, reading, writer)) return nullptr;
  auto c = std::make_unique<QuorvelConversion>();
  c->command = row;
  if (kReadings[reading].checks) c->check.emplace(row->preparation(), StrictOptionsFor(*row));
  c->conversion.emplace(*row->conversion, c->output);
  return c.release();
}

int quorvel_needs_check(QuorvelConversion* c) { return c->check.has_value() ? 1 : 0; }

void quorvel_check(QuorvelConversion* c, const char* piece, std::size_t n) {
  if (c->check) c->check->Feed(std::string_view(piece, n));
}

int quorvel_check_finish(QuorvelConversion* c) {
  if (!c->check) return 0;
  const auto place = c->check->Finish();
  c->check.reset();
  if (!place) return 0;
  Refuse(*place);
  return -1;
}

void quorvel_feed(QuorvelConversion* c, const char* piece, std::size_t n) {
  c->output.text.clear();
  c->conversion->Feed(std::string_view(piece, n));
}

void quorvel_finish(QuorvelConversion* c) {
  c->output.text.clear();
  c->conversion->Finish();
  // quorvel-cli ends these outputs with a line feed; a file's conversion gives
  // what quorvel-cli gives.
  if (c->command->line_feed) c->output.text += '\n';
}

const char* quorvel_output(QuorvelConversion* c) { return c->output.text.data(); }

std::size_t quorvel_output_size(QuorvelConversion* c) { return c->output.text.size(); }

void quorvel_end(QuorvelConversion* c) { delete c; }
}
