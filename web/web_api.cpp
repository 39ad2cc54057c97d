#include "web/web_api.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "engine/code_writers.h"
#include "engine/incremental.h"
#include "engine/internal/kernels.h"
#include "engine/writers.h"
#include "reading/input_reading.h"
#include "reading/strict/strict_check.h"

namespace {

using quorvel::BoxTexts;
using quorvel::CodeLanguage;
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
  bool checks = false;     // the input must pass quorvel-cli --strict's check before it converts
  bool automatic = false;  // quorvel-cli --read auto: any dump, by its layout, which it may refuse
};

constexpr Reading kReadings[] = {
    {.name = "box", .label = "as the button reads"},
    {.name = "strict", .label = "only as meant (--strict)", .checks = true},
    {.name = "auto", .label = "any dump (--read auto)", .automatic = true},
};

// What a command writes: the button's own writer, or a language's
// declaration (quorvel-cli to-code LANG, with its default name and per-line).
// A writer other than the first applies only to the command that writes a
// literal.
struct Writer {
  std::string name;
  std::string label;
  const CodeLanguage* language = nullptr;  // nullptr: the command's own writer
};

const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = [] {
    std::vector<Writer> list{{.name = "byteset", .label = "byte set {85,139,236}"}};
    for (const CodeLanguage& language : quorvel::kCodeLanguages) {
      // The row without a layout is the byte set, which the first writer is.
      if (language.layout == nullptr) continue;
      list.push_back({.name = std::string(language.cli_name),
                      .label = std::string(language.title) + " (to-code " + std::string(language.cli_name) + ")",
                      .language = &language});
    }
    return list;
  }();
  return writers;
}

bool Reads(const Command& command) { return command.reads != quorvel::Box::kNone; }

bool Offers(const Command& command, int reading, int writer) {
  if (reading < 0 || reading >= static_cast<int>(std::size(kReadings))) return false;
  if (writer < 0 || writer >= static_cast<int>(Writers().size())) return false;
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
  for (int id = 0; id < static_cast<int>(Writers().size()); ++id) {
    if (id > 0) out += ',';
    out += "{\"id\":" + std::to_string(id) + ",\"name\":";
    AppendJsonString(out, Writers()[id].name);
    out += ",\"label\":";
    AppendJsonString(out, Writers()[id].label);
    out += ",\"commands\":" + AppliesTo([id](const Command& c) { return Offers(c, 0, id); }) + '}';
  }
  return out + "]}";
}

BoxTexts g_boxes;
std::string g_refusal = "null";

// Refuse() keeps a refusal, a strict one or one of auto, as JSON for the page.
void Refuse(const quorvel::reading::Refusal& refusal) {
  const quorvel::reading::Place& place = refusal.place;
  g_refusal = "{\"offset\":" + std::to_string(place.offset) + ",\"line\":" + std::to_string(place.line) +
              ",\"column\":" + std::to_string(place.column) + ",\"what\":";
  AppendJsonString(g_refusal, refusal.what);
  g_refusal += '}';
}

// RefuseWhole() keeps a refusal of the input as a whole, which has no place
// in it: the declaration of a count of bytes that the language cannot declare.
void RefuseWhole(std::string what) { Refuse(quorvel::reading::Refusal{.place = {}, .what = std::move(what)}); }

// CannotDeclare() tells whether `language` cannot declare `count` bytes, and
// keeps the refusal then, in quorvel-cli's words.
bool CannotDeclare(const CodeLanguage& language, std::uint64_t count) {
  auto what = quorvel::reading::CannotDeclare(language, count, "the input");
  if (what) RefuseWhole(std::move(*what));
  return what.has_value();
}

// Collects what one call makes; emptied at the start of the next.
class Collected final : public quorvel::OutputSink {
 public:
  void Write(const char* data, std::size_t n) override { text.append(data, n); }
  std::string text;
};

using quorvel::reading::InputReading;

// ReadingFor() is the reading of quorvel-cli that `reading` is, for `command`.
quorvel::reading::ReadingOptions ReadingFor(const Reading& reading, const Command& command) {
  return {.mode = reading.automatic ? quorvel::reading::ReadMode::kAuto : quorvel::reading::ReadMode::kBox,
          .preparation = command.preparation()};
}

std::unique_ptr<quorvel::Writer> MakeOutputWriter(const Command& command, const Writer& writer,
                                                  std::optional<std::uint64_t> count, quorvel::OutputSink& out) {
  if (writer.language == nullptr) return quorvel::MakeWriter(quorvel::PartsOf(*command.conversion).writing, out);
  quorvel::CodeOptions options;
  if (writer.language->needs_count) options.count = count;
  return quorvel::MakeCodeWriter(*writer.language, options, out);
}

}  // namespace

struct QuorvelConversion {
  const Command* command;
  const Reading* reading;
  const Writer* writer;
  std::optional<quorvel::reading::StrictCheck> check;
  std::optional<InputReading> first;  // the first pass of ReadsFirst(), into `counted`
  const quorvel::CountingWriter* counted = nullptr;
  std::optional<std::uint64_t> count;
  Collected output;
  std::optional<InputReading> conversion;
  const quorvel::CodeWriter* code = nullptr;  // the declaration's writer, whose count the last check needs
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
  const bool reads_upper = row->reads == quorvel::Box::kUpper;
  const std::string_view read = reads_upper ? g_boxes.upper : g_boxes.lower;
  if (kReadings[reading].checks) {
    if (const auto place = quorvel::reading::FindFirstLenientPlace(read, row->preparation(), nullptr,
                                                                   StrictOptionsFor(*row))) {
      Refuse(*place);
      return -1;
    }
  }
  if (!kReadings[reading].automatic && writer == 0) {
    row->run(g_boxes);
    return static_cast<int>(row->sets);
  }
  const Writer& w = Writers()[writer];
  std::optional<std::uint64_t> count;
  if (w.language != nullptr && w.language->needs_count) {
    auto counter = std::make_unique<quorvel::CountingWriter>();
    const quorvel::CountingWriter& counted = *counter;
    InputReading first(ReadingFor(kReadings[reading], *row), std::move(counter));
    first.Feed(read);
    if (const auto refusal = first.Finish()) {
      Refuse(*refusal);
      return -1;
    }
    if (CannotDeclare(*w.language, counted.Count())) return -1;
    count = counted.Count();
  }
  Collected out;
  auto output = MakeOutputWriter(*row, w, count, out);
  quorvel::Writer* made = output.get();
  InputReading feed(ReadingFor(kReadings[reading], *row), std::move(output));
  feed.Feed(read);
  if (const auto refusal = feed.Finish()) {
    Refuse(*refusal);
    return -1;
  }
  if (w.language != nullptr && CannotDeclare(*w.language, static_cast<quorvel::CodeWriter*>(made)->Count())) return -1;
  // The command sets the other box, and empties the one it read when it sets both.
  if (row->sets == quorvel::kSetsBoth) (reads_upper ? g_boxes.upper : g_boxes.lower).clear();
  (reads_upper ? g_boxes.lower : g_boxes.upper).assign(out.text);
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
  c->reading = &kReadings[reading];
  c->writer = &Writers()[writer];
  if (c->reading->checks) c->check.emplace(row->preparation(), StrictOptionsFor(*row));
  if (quorvel::reading::ReadsFirst(ReadingFor(*c->reading, *row).mode, c->writer->language)) {
    auto counter = std::make_unique<quorvel::CountingWriter>();
    c->counted = counter.get();
    c->first.emplace(ReadingFor(*c->reading, *row), std::move(counter));
  }
  return c.release();
}

int quorvel_needs_check(QuorvelConversion* c) { return c->check || c->first ? 1 : 0; }

void quorvel_check(QuorvelConversion* c, const char* piece, std::size_t n) {
  if (c->check) c->check->Feed(std::string_view(piece, n));
  if (c->first) c->first->Feed(std::string_view(piece, n));
}

int quorvel_check_finish(QuorvelConversion* c) {
  if (c->check) {
    const auto place = c->check->Finish();
    c->check.reset();
    if (place) {
      Refuse(*place);
      return -1;
    }
  }
  if (c->first) {
    const auto refusal = c->first->Finish();
    const std::uint64_t count = c->counted->Count();
    c->first.reset();
    if (refusal) {
      Refuse(*refusal);
      return -1;
    }
    if (c->writer->language != nullptr && CannotDeclare(*c->writer->language, count)) return -1;
    c->count = count;
  }
  return 0;
}

void quorvel_feed(QuorvelConversion* c, const char* piece, std::size_t n) {
  c->output.text.clear();
  if (!c->conversion) {
    auto writer = MakeOutputWriter(*c->command, *c->writer, c->count, c->output);
    if (c->writer->language != nullptr) c->code = static_cast<const quorvel::CodeWriter*>(writer.get());
    c->conversion.emplace(ReadingFor(*c->reading, *c->command), std::move(writer));
  }
  c->conversion->Feed(std::string_view(piece, n));
}

int quorvel_finish(QuorvelConversion* c) {
  if (!c->conversion) quorvel_feed(c, "", 0);
  c->output.text.clear();
  // Checked in the first pass, so only a file that changed since is refused
  // here; its output then ends where the refusal stands.
  if (const auto refusal = c->conversion->Finish()) {
    Refuse(*refusal);
    return -1;
  }
  // A language without an empty array wrote nothing for no bytes, as
  // quorvel-cli, which refuses them after its one pass.
  if (c->code != nullptr && CannotDeclare(*c->writer->language, c->code->Count())) return -1;
  // quorvel-cli ends these outputs with a line feed (a declaration ends with
  // its own); a file's conversion gives what quorvel-cli gives.
  if (c->writer->language == nullptr && c->command->line_feed) c->output.text += '\n';
  return 0;
}

const char* quorvel_output(QuorvelConversion* c) { return c->output.text.data(); }

std::size_t quorvel_output_size(QuorvelConversion* c) { return c->output.text.size(); }

void quorvel_end(QuorvelConversion* c) { delete c; }
}
