/*
 * Checks the C interface the web page calls against the in-process commands. It covers three
 * things: the JSON list of buttons, readings and writers; whole-box runs through
 * quorvel_run_button, compared with Command::run on the same texts; and piecewise file conversions
 * through quorvel_start, check, feed, finish and end, compared with ConvertWhole. Results are not
 * returned directly but read back through the interface afterwards. quorvel_box gives a box's text
 * after a run, and quorvel_refusal gives the JSON of the latest refusal, so each is read right
 * after the call that set it. When a conversion needs a check, the whole input goes through
 * quorvel_check and quorvel_check_finish first, and then through quorvel_feed again.
 */
#include "web/web_api.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/commands.h"
#include "engine/incremental.h"

namespace {

// Copies box 0, the upper, or box 1, the lower, by pointer and size rather than as a C string, so
// bytes of value zero inside a box still compare.
std::string Box(int box) { return std::string(quorvel_box(box), quorvel_box_size(box)); }

// Runs a button with writer 0, which is the byte-set writer in the choices list, and passes each
// box as pointer and length. The tests below expect the command's sets mask back, 0 for a choice
// not offered, and -1 for a refusal.
int RunButton(int command, int reading, std::string_view upper, std::string_view lower) {
  return quorvel_run_button(command, reading, 0, upper.data(), upper.size(), lower.data(), lower.size());
}

// The choices JSON must hold these fragments in this order. Each one is searched from where the
// previous match ended, so fields between them are allowed but a reordering fails.
TEST(WebApi, ListsTheButtonsInOrderAndTheChoicesEachTakes) {
  const std::string choices = quorvel_choices();
  const std::string_view want[] = {
      R"j({"id":0,"caption":"↓↓转换为字节集↓↓","reads":"upper","sets":2,"cli":"to-byteset","line_feed":true})j",
      R"j({"id":1,"caption":"↑↑还原数据↑↑","reads":"lower","sets":1,"cli":"restore","line_feed":true})j",
      R"j({"id":2,"caption":"↓↓转换为Ascii↓↓","reads":"upper","sets":3,"cli":"to-ascii","line_feed":false})j",
      R"j({"id":3,"caption":"↑↑转换为十六进制↑↑","reads":"lower","sets":3,"cli":"to-hex","line_feed":true})j",
      R"j({"id":4,"caption":"清空","reads":"none","sets":3,"cli":"","line_feed":false})j",
      // Bytes converted one by one lose nothing, so --strict checks no to-hex.
      R"j({"id":1,"name":"strict","label":"only as meant (--strict)","commands":[0,1,2]})j",
      R"j({"id":2,"name":"auto","label":"any dump (--read auto)","commands":[0,1,2,3]})j",
      R"j("writers":[{"id":0,"name":"byteset","label":"byte set {85,139,236}","commands":[0,1,2,3,4]},)j",
      R"j({"id":1,"name":"c","label":"C (to-code c)","commands":[0]})j",
      R"j("name":"pascal","label":"Pascal (to-code pascal)","commands":[0]})j",
  };
  std::size_t at = 0;
  for (const std::string_view w : want) {
    const std::size_t found = choices.find(w, at);
    ASSERT_NE(found, std::string::npos) << w << "\nin " << choices;
    // Moving past the whole match keeps two equal fragments from matching the same stretch of
    // text.
    at = found + w.size();
  }
}

// Every command is run on every pair of texts through the interface. It must return its sets mask
// and leave each box it sets as Command::run leaves it; boxes it does not set are not compared.
// The pairs cover empty boxes, blanks and CR LF around the items, a literal with odd items, and
// GBK bytes.
TEST(WebApi, EachButtonLeavesWhatTheWindowLeaves) {
  struct Case {
    std::string_view upper;
    std::string_view lower;
  } cases[] = {
      {"", ""},
      {"55 8B EC", "{85,139,236}"},
      {" 55-8B\r\nEC ", " {1e2, 300,,-1} "},
      {"D6D0CEC40D0A00", "\xD6\xD0\r\n\x80"},
  };
  for (int id = 0; id < static_cast<int>(std::size(quorvel::kCommands)); ++id) {
    const quorvel::Command& command = *quorvel::kCommands[id];
    for (const Case& c : cases) {
      quorvel::BoxTexts want{quorvel::Text(c.upper), quorvel::Text(c.lower)};
      command.run(want);
      EXPECT_EQ(RunButton(id, 0, c.upper, c.lower), static_cast<int>(command.sets)) << id;
      if (command.sets & quorvel::kSetsUpper) {
        EXPECT_EQ(Box(0), want.upper) << id << " on " << c.upper;
      }
      if (command.sets & quorvel::kSetsLower) {
        EXPECT_EQ(Box(1), want.lower) << id << " on " << c.lower;
      }
    }
  }
}

// Each call names a choice not offered: command 5 or -1, reading 3, to-hex under --strict, 清空 with
// a reading, writer 99, and restore with writer 1. Each must return 0 without running anything.
TEST(WebApi, RefusesChoicesItDoesNotOffer) {
  EXPECT_EQ(RunButton(5, 0, "", ""), 0);
  EXPECT_EQ(RunButton(-1, 0, "", ""), 0);
  EXPECT_EQ(RunButton(0, 3, "", ""), 0);
  EXPECT_EQ(RunButton(3, 1, "", ""), 0) << "to-hex with --strict";
  EXPECT_EQ(RunButton(4, 1, "", ""), 0) << "清空 reads nothing";
  EXPECT_EQ(quorvel_run_button(0, 0, 99, "", 0, "", 0), 0);
  EXPECT_EQ(quorvel_run_button(1, 0, 1, "", 0, "", 0), 0) << "restore writes no declaration";
  // No conversion can be started for 清空, which reads no box, nor for to-hex under --strict.
  EXPECT_EQ(quorvel_start(4, 0, 0), nullptr);
  EXPECT_EQ(quorvel_start(3, 1, 0), nullptr);
}

TEST(WebApi, AStrictReadingRefusesAndNamesThePlace) {
  EXPECT_EQ(RunButton(0, 1, "55 8B\r\n8G EC", "kept"), -1);
  EXPECT_STREQ(quorvel_refusal(), R"j({"offset":8,"line":2,"column":2,"what":"\"G\" is not a hex digit"})j");
  EXPECT_EQ(RunButton(2, 1, "4100", ""), -1) << "to-ascii would lose the zero byte";
  // After a refusal a valid run works again and returns 2, the lower-box bit of to-byteset.
  EXPECT_EQ(RunButton(0, 1, "55 8B EC", ""), 2);
  EXPECT_EQ(Box(1), "{85,139,236}");
}

// Finds a writer's id by its name. The name is searched only after the "writers" key, so a reading
// of the same name cannot match. The function then steps back to the nearest "id": before it and
// parses the digits after those five characters.
int WriterNamed(std::string_view name) {
  const std::string choices = quorvel_choices();
  const std::size_t at = choices.find("\"name\":\"" + std::string(name) + "\",\"label\":", choices.find("\"writers\""));
  EXPECT_NE(at, std::string::npos) << name;
  const std::size_t id = choices.rfind("\"id\":", at);
  return std::stoi(choices.substr(id + 5));
}

// The rows hold what quorvel-cli gives for `--read auto CMD` and `to-code LANG`.
struct ChoiceCase {
  int command;
  int reading;
  // Looked up by name with WriterNamed, so the rows do not depend on the writers' ids.
  std::string_view writer;
  std::string_view input;
  std::string_view want;  // in the box; quorvel-cli adds a line feed where the command's line_feed says
};
// The first row reads, under auto, a dump line of offset, pairs and character column, followed by
// a count line. The C writer puts one byte on each line with a trailing comma. The Pascal writer
// gives the last index in the declaration, 0..2 for three bytes.
constexpr ChoiceCase kChoiceCases[] = {
    {0, 2, "byteset", "00000000  55 8b ec 00                                       |U...|\n00000004\n",
     "{85,139,236,0}"},
    {0, 0, "c", "55 8B EC", "static const unsigned char data[] = {\n    0x55,\n    0x8B,\n    0xEC,\n};\n"},
    {0, 0, "pascal", "55 8B EC", "const\n  data: array[0..2] of Byte = (\n    $55, $8B, $EC\n  );\n"},
    {0, 2, "c", "00000000  55 8b ec 00\n",
     "static const unsigned char data[] = {\n    0x55,\n    0x8B,\n    0xEC,\n    0x00,\n};\n"},
};

// Each row runs with "old" in the lower box, which must be replaced whole while the upper box
// keeps the input. The 2 returned is the lower-box bit.
TEST(WebApi, TheNewReadingsAndWritersGiveWhatQuorvelCliGives) {
  for (const ChoiceCase& c : kChoiceCases) {
    const int writer = WriterNamed(c.writer);
    EXPECT_EQ(quorvel_run_button(c.command, c.reading, writer, c.input.data(), c.input.size(), "old", 3), 2) << c.input;
    EXPECT_EQ(Box(1), c.want) << c.writer << " on " << c.input;
    EXPECT_EQ(Box(0), c.input);
  }
}

TEST(WebApi, AutoAndTheLanguagesWithoutAnEmptyArrayRefuse) {
  const std::string_view bad = "00000000  55 8b ec 00\n00000004  zz\n";
  EXPECT_EQ(quorvel_run_button(0, 2, 0, bad.data(), bad.size(), "kept", 4), -1);
  EXPECT_STREQ(quorvel_refusal(),
               R"j({"offset":32,"line":2,"column":11,"what":"expected the line's first byte, found \"z\""})j");
  EXPECT_EQ(Box(1), "kept");
  for (const std::string_view language : {"c", "pascal"}) {
    // C and Pascal cannot declare an empty array, so a single blank, which holds no bytes, is
    // refused.
    EXPECT_EQ(quorvel_run_button(0, 0, WriterNamed(language), " ", 1, "", 0), -1) << language;
    EXPECT_NE(std::string(quorvel_refusal()).find("holds no bytes"), std::string::npos) << quorvel_refusal();
  }
}

// Feeds `input` in pieces of `piece` bytes and collects the output after every feed and after
// finish. When a check is needed, all of the input first goes through quorvel_check, and a refused
// check ends the conversion with nothing written. `refused` reports a refusal from either pass.
std::string Convert(int command, int reading, std::string_view input, std::size_t piece, bool* refused = nullptr,
                    int writer = 0) {
  QuorvelConversion* c = quorvel_start(command, reading, writer);
  EXPECT_NE(c, nullptr);
  std::string out;
  if (refused) *refused = false;
  if (quorvel_needs_check(c)) {
    for (std::size_t at = 0; at < input.size(); at += piece) {
      const std::string_view part = input.substr(at, piece);
      quorvel_check(c, part.data(), part.size());
    }
    const bool no = quorvel_check_finish(c) != 0;
    if (refused) *refused = no;
    if (no) {
      // The conversion is ended on this early return as well, as on the normal path below.
      quorvel_end(c);
      return out;
    }
  }
  for (std::size_t at = 0; at < input.size(); at += piece) {
    const std::string_view part = input.substr(at, piece);
    quorvel_feed(c, part.data(), part.size());
    out.append(quorvel_output(c), quorvel_output_size(c));
  }
  // Finish can still refuse after every piece was fed, as the C writer does when it was given no
  // bytes.
  const bool late = quorvel_finish(c) != 0;
  if (refused && late) *refused = true;
  out.append(quorvel_output(c), quorvel_output_size(c));
  quorvel_end(c);
  return out;
}

// The four converting commands each run on 5,000 dump lines (85,000 bytes at 17 a line), on a
// literal with odd items, and on empty input. Pieces of 1 and 7 split CR LF pairs and the two-byte
// GBK characters across calls. The joined output must equal ConvertWhole on the whole input plus
// the line feed the command's line_feed asks for.
TEST(WebApi, AFileConvertsInPiecesToWhatQuorvelCliGives) {
  std::string dump;
  for (int i = 0; i < 5000; ++i) dump += "55 8B EC \xD6\xD0 10,\r\n";
  const std::string literal = "{85,139, 236,1e2,\xA3\xB1}";
  for (int id = 0; id < 4; ++id) {
    const quorvel::Command& command = *quorvel::kCommands[id];
    for (const std::string& input : {dump, literal, std::string()}) {
      const std::string want = quorvel::ConvertWhole(*command.conversion, input) + (command.line_feed ? "\n" : "");
      for (const std::size_t piece : {1, 7, 4096, 1 << 20}) {
        EXPECT_EQ(Convert(id, 0, input, piece), want) << command.cli_name << " in pieces of " << piece;
      }
    }
  }
  bool refused = false;
  EXPECT_EQ(Convert(0, 1, "55 8B EC", 2, &refused), "{85,139,236}\n");
  EXPECT_FALSE(refused);
  // Under strict, "55 8B E" is refused in the check pass before any output is written. The lone E
  // is byte 6, which is column 7.
  EXPECT_EQ(Convert(0, 1, "55 8B E", 2, &refused), "");
  EXPECT_TRUE(refused);
  EXPECT_STREQ(quorvel_refusal(),
               R"j({"offset":6,"line":1,"column":7,"what":"lone hex digit \"E\" (hex digits come in pairs)"})j");
}

// Each kChoiceCases row must come out the same through Convert in pieces of 1, 5 and 1 MiB. A line
// feed is added to the expected text only for the byte-set writer.
TEST(WebApi, AFileThroughAutoOrALanguageReadsItTwiceInPieces) {
  for (const ChoiceCase& c : kChoiceCases) {
    const std::string want = std::string(c.want) + (c.writer == "byteset" ? "\n" : "");
    for (const std::size_t piece : {1, 5, 1 << 20}) {
      // The flag starts true, so Convert itself has to clear it for the check to pass.
      bool refused = true;
      EXPECT_EQ(Convert(c.command, c.reading, c.input, piece, &refused, WriterNamed(c.writer)), want)
          << c.writer << " on " << c.input << " in pieces of " << piece;
      EXPECT_FALSE(refused);
    }
  }
  bool refused = false;
  EXPECT_EQ(Convert(0, 2, "00000000  55 8b ec 00\n00000004  zz\n", 3, &refused), "");
  EXPECT_TRUE(refused);
  EXPECT_STREQ(quorvel_refusal(),
               R"j({"offset":32,"line":2,"column":11,"what":"expected the line's first byte, found \"z\""})j");
  // Two blanks hold no bytes, so the C writer refuses them and returns nothing.
  EXPECT_EQ(Convert(0, 0, "  ", 1, &refused, WriterNamed("c")), "");
  EXPECT_TRUE(refused);
}

// As quorvel-cli, the page reads a file once for a language that cannot
// declare no bytes, and refuses no bytes at the end, having written nothing.
TEST(WebApi, NoBytesForALanguageWithoutAnEmptyArrayAreRefusedAfterOnePass) {
  // Pascal asks for a first pass, since its declaration states the last index before any byte is
  // written, and it refuses no bytes at check_finish. C asks for none: fed blanks, it writes
  // nothing, refuses at finish, and its output stays empty.
  for (const std::string_view language : {"c", "pascal"}) {
    QuorvelConversion* c = quorvel_start(0, 0, WriterNamed(language));
    ASSERT_NE(c, nullptr);
    const bool counts_first = language == "pascal";
    EXPECT_EQ(quorvel_needs_check(c), counts_first ? 1 : 0) << language;
    if (counts_first) {
      quorvel_check(c, " \r\n", 3);
      EXPECT_EQ(quorvel_check_finish(c), -1) << language;
    } else {
      quorvel_feed(c, " \r\n", 3);
      EXPECT_EQ(quorvel_output_size(c), 0u);
      EXPECT_EQ(quorvel_finish(c), -1) << language;
      EXPECT_EQ(quorvel_output_size(c), 0u);
    }
    EXPECT_NE(std::string(quorvel_refusal()).find("holds no bytes"), std::string::npos) << quorvel_refusal();
    quorvel_end(c);
  }
  // A single byte is enough for C to finish without a refusal.
  QuorvelConversion* c = quorvel_start(0, 0, WriterNamed("c"));
  quorvel_feed(c, "55", 2);
  EXPECT_EQ(quorvel_finish(c), 0);
  quorvel_end(c);
}

}  // namespace
