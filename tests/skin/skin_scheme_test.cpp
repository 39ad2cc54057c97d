/*
 * Tests the skin look lookup: SchemeForStyle gives a Scheme only for styles 1 to 3 and null for
 * the others. Each scheme's gradients and borders are checked against fixed tables, and each
 * gradient row names its Scheme field through a member pointer. ChooseVisualState is then checked
 * to rank pressed over hot over focus. RingGradient and FaceGradient are checked to return the
 * scheme member that matches that state.
 */
#include "app/skin_scheme.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(SchemeForStyle, OnlyOneToThreeSwitchTheLookOn) {
  for (int style : {-1, 0, 4, 100}) EXPECT_EQ(SchemeForStyle(style), nullptr) << style;
  for (int style : {1, 2, 3}) EXPECT_NE(SchemeForStyle(style), nullptr) << style;
}

// Each row is one element of the three schemes, as the look defines them.
struct ElementRow {
  const char* element;
  // A pointer to a Gradient member lets one row name a field, which the test reads from each
  // scheme with ->*.
  Gradient Scheme::*member;
  // want[i] is the gradient expected for style i + 1.
  Gradient want[3];
};

// V repeats the top colour in the first two of the three colours; F repeats one colour in all
// three. Only scheme 1's pressed face is written out in full, because its first two colours
// differ.
constexpr Gradient V(Rgb top, Rgb bottom) { return {top, top, bottom}; }
constexpr Gradient F(Rgb c) { return {c, c, c}; }

const ElementRow kGradients[] = {
    // clang-format off
    {"normal ring", &Scheme::normal_ring,
     {V({255, 255, 255}, {226, 223, 214}), V({255, 255, 255}, {226, 223, 214}),
      V({255, 255, 255}, {226, 223, 214})}},
    {"hot ring", &Scheme::hot_ring,
     {V({255, 240, 207}, {229, 151, 0}), V({255, 240, 207}, {229, 151, 0}),
      V({255, 240, 207}, {229, 151, 0})}},
    // Scheme 2 focuses in the same orange as hot.
    {"focus ring", &Scheme::focus_ring,
     {V({206, 231, 255}, {105, 130, 238}), V({255, 240, 207}, {229, 151, 0}),
      V({206, 231, 255}, {105, 130, 238})}},
    {"pressed ring", &Scheme::pressed_ring,
     {V({209, 204, 193}, {242, 241, 238}), F({239, 227, 206}), F({239, 227, 206})}},
    {"normal face", &Scheme::normal_face,
     {V({252, 252, 251}, {236, 235, 230}), V({252, 252, 251}, {236, 225, 201}),
      V({252, 252, 251}, {198, 197, 215})}},
    // Scheme 1's pressed face is the only gradient whose top edge runs across.
    {"pressed face", &Scheme::pressed_face,
     {{{231, 227, 222}, {231, 231, 231}, {231, 227, 222}}, F({239, 227, 206}),
      V({179, 178, 197}, {252, 252, 251})}},
    // clang-format on
};

TEST(SchemeForStyle, GradientsMatchTheTable) {
  for (const ElementRow& row : kGradients) {
    for (int style = 1; style <= 3; ++style) {
      // style - 1 maps styles 1..3 onto indices 0..2 of want.
      EXPECT_EQ(SchemeForStyle(style)->*row.member, row.want[style - 1]) << row.element << ", scheme " << style;
    }
  }
}

TEST(SchemeForStyle, BordersMatchTheTable) {
  const Rgb buttons[] = {{0, 60, 115}, {55, 98, 6}, {0, 60, 116}};
  const Rgb edits[] = {{123, 158, 189}, {164, 185, 127}, {198, 197, 215}};
  for (int style = 1; style <= 3; ++style) {
    EXPECT_EQ(SchemeForStyle(style)->button_border, buttons[style - 1]) << style;
    EXPECT_EQ(SchemeForStyle(style)->edit_border, edits[style - 1]) << style;
  }
}

TEST(ChooseVisualState, PressedBeatsHotBeatsFocus) {
  struct Row {
    bool pressed, hot, focused;
    VisualState want;
  };
  // All eight flag combinations are listed: any pressed row gives kPressed, and hot beats focus
  // when not pressed.
  const Row rows[] = {
      {false, false, false, VisualState::kNormal}, {false, false, true, VisualState::kFocused},
      {false, true, false, VisualState::kHot},     {false, true, true, VisualState::kHot},
      {true, false, false, VisualState::kPressed}, {true, false, true, VisualState::kPressed},
      {true, true, false, VisualState::kPressed},  {true, true, true, VisualState::kPressed},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ChooseVisualState(r.pressed, r.hot, r.focused), r.want) << r.pressed << r.hot << r.focused;
  }
}

TEST(RingAndFace, FollowTheState) {
  const Scheme& s = *SchemeForStyle(1);
  // Comparing addresses checks that the result is the scheme's own member, not an equal gradient
  // held elsewhere.
  EXPECT_EQ(&RingGradient(s, VisualState::kNormal), &s.normal_ring);
  EXPECT_EQ(&RingGradient(s, VisualState::kFocused), &s.focus_ring);
  EXPECT_EQ(&RingGradient(s, VisualState::kHot), &s.hot_ring);
  EXPECT_EQ(&RingGradient(s, VisualState::kPressed), &s.pressed_ring);
  // Only the pressed state has a face of its own; the other three share normal_face.
  for (VisualState st : {VisualState::kNormal, VisualState::kFocused, VisualState::kHot})
    EXPECT_EQ(&FaceGradient(s, st), &s.normal_face);
  EXPECT_EQ(&FaceGradient(s, VisualState::kPressed), &s.pressed_face);
}

}  // namespace
}  // namespace quorvel
