#include "web/web_api.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/commands.h"
#include "engine/incremental.h"

namespace {

std::string Box(int box) { return std::string(quorvel_box(box), quorvel_box_size(box)); }

int RunButton(int command, int reading, std::string_view upper, std::string_view lower) {
  return quorvel_run_button(command, reading, 0, upper.data(), upper.size(), lower.data(), lower.size());
}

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
      R"j("writers":[{"id":0,"name":"byteset","label":"byte set {85,139,236}","commands":[0,1,2,3,4]}])j",
  };
  std::size_t at = 0;
  for (const std::string_view w : want) {
    const std::size_t found = choices.find(w, at);
    ASSERT_NE(found, std::string::npos) << w << "\nin " << choices;
    at = found + w.size();
  }
}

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

TEST(WebApi, RefusesChoicesItDoesNotOffer) {
  EXPECT_EQ(RunButton(5, 0, "", ""), 0);
  EXPECT_EQ(RunButton(-1, 0, "", ""), 0);
  EXPECT_EQ(RunButton(0, 2, "", ""), 0);
  EXPECT_EQ(RunButton(3, 1, "", ""), 0) << "to-hex with --strict";
  EXPECT_EQ(RunButton(4, 1, "", ""), 0) << "清空 reads nothing";
  EXPECT_EQ(quorvel_run_button(0, 0, 1, "", 0, "", 0), 0);
  EXPECT_EQ(quorvel_start(4, 0, 0), nullptr);
  EXPECT_EQ(quorvel_start(3, 1, 0), nullptr);
}

TEST(WebApi, AStrictReadingRefusesAndNamesThePlace) {
  EXPECT_EQ(RunButton(0, 1, "55 8B\r\n8G EC", "kept"), -1);
  EXPECT_STREQ(quorvel_refusal(), R"j({"offset":8,"line":2,"column":2,"what":"\"G\" is not a hex digit"})j");
  EXPECT_EQ(RunButton(2, 1, "4100", ""), -1) << "to-ascii would lose the zero byte";
  EXPECT_EQ(RunButton(0, 1, "55 8B EC", ""), 2);
  EXPECT_EQ(Box(1), "{85,139,236}");
}

std::string Convert(int command, int reading, std::string_view input, std::size_t piece, bool* refused = nullptr) {
  QuorvelConversion* c = quorvel_start(command, reading, 0);
  EXPECT_NE(c, nullptr);
  std::string out;
  if (quorvel_needs_check(c)) {
    for (std::size_t at = 0; at < input.size(); at += piece) {
      const std::string_view part = input.substr(at, piece);
      quorvel_check(c, part.data(), part.size());
    }
    const bool no = quorvel_check_finish(c) != 0;
    if (refused) *refused = no;
    if (no) {
      quorvel_end(c);
      return out;
    }
  }
  for (std::size_t at = 0; at < input.size(); at += piece) {
    const std::string_view part = input.substr(at, piece);
    quorvel_feed(c, part.data(), part.size());
    out.append(quorvel_output(c), quorvel_output_size(c));
  }
  quorvel_finish(c);
  out.append(quorvel_output(c), quorvel_output_size(c));
  quorvel_end(c);
  return out;
}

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
  EXPECT_EQ(Convert(0, 1, "55 8B E", 2, &refused), "");
  EXPECT_TRUE(refused);
  EXPECT_STREQ(quorvel_refusal(),
               R"j({"offset":6,"line":1,"column":7,"what":"lone hex digit \"E\" (hex digits come in pairs)"})j");
}

}  // namespace
