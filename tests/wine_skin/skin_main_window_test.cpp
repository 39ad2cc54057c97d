// The skinned look of quorvel.exe itself, scheme 2, read off the screen: every
// layer of the five buttons in each state the user can put them in with the
// real mouse and keyboard, and the two rings of both boxes, also after typing
// and scrolling. The pixels do not depend on where the program switches the
// look on, only that it is on before the window is first seen. The cases share
// one started program; each first puts it back as it starts: empty boxes, the
// focus in the upper box, the pointer away.
//
//   skin_main_window_test.exe [GTEST OPTIONS] QUORVEL_EXE ARTIFACT_DIR
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/wine/program.h"
#include "tests/wine_skin/screen.h"

using namespace skin_test;

namespace {

std::string g_exe;
std::string g_artifacts = ".";

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// Wine notices that the pointer has left a tracked window on a timer of the
// hover time, 400 ms by default.
constexpr DWORD kLeaveMs = 700;
constexpr DWORD kSettleMs = 300;

const Rgb kBorder{55, 98, 6};
const Rgb kEditBorder{164, 185, 127};
const Gradient kNormalRing{{255, 255, 255}, {255, 255, 255}, {226, 223, 214}};
const Gradient kOrangeRing{{255, 240, 207}, {255, 240, 207}, {229, 151, 0}};
const Gradient kNormalFace{{252, 252, 251}, {252, 252, 251}, {236, 225, 201}};
const Gradient kPressed{{239, 227, 206}, {239, 227, 206}, {239, 227, 206}};

// The children in definition order, which is their stacking order.
enum Row : std::size_t { kClear, kToHex, kToAscii, kRestore, kToByteSet, kLower, kUpper, kRows };
const char* const kNames[] = {"清空", "ToHex", "ToAscii", "OD转换汇编", "OD转换10进制", "lower box", "upper box"};

struct Window {
  HWND top = nullptr;
  HWND controls[kRows] = {};
};

void Away() { MouseTo(kScreenWidth - 8, kScreenHeight - 8); }

Capture Shot(const Window& w, const char* state) {
  Sleep(kSettleMs);
  Capture c(ScreenRect(w.top));
  c.Save(g_artifacts + "/skin-main-" + state + ".bmp");
  return c;
}

void CheckButtons(const Capture& c, const Window& w, Row special, const ButtonLook& look, const char* state) {
  for (std::size_t i = kClear; i <= kToByteSet; ++i) {
    const std::string name = std::string(state) + " " + kNames[i];
    if (i == special) {
      CheckButtonLayers(c, ScreenRect(w.controls[i]), look, name);
    } else {
      CheckButtonLayers(c, ScreenRect(w.controls[i]), {kBorder, kNormalRing, kNormalFace}, name);
    }
  }
}

void CheckBoxes(const Capture& c, const Window& w, const char* state) {
  CheckEditRings(c, ScreenRect(w.controls[kUpper]), kEditBorder, std::string(state) + " upper box");
  // The button row covers the top two rows of the lower box.
  CheckEditRings(c, ScreenRect(w.controls[kLower]), kEditBorder, std::string(state) + " lower box", false);
}

int FirstVisibleLine(HWND box) { return static_cast<int>(SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0)); }

class SkinMainWindow : public testing::Test {
 protected:
  static void SetUpTestSuite() { program_ = std::make_unique<e2e::Program>(g_exe); }
  static void TearDownTestSuite() { program_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(program_->started()) << "quorvel.exe shows its window";
    w_.top = program_->window();
    const std::vector<HWND> children = program_->ChildrenTopDown();
    ASSERT_EQ(children.size(), static_cast<std::size_t>(kRows));
    for (std::size_t i = 0; i < kRows; ++i) w_.controls[i] = children[i];
    e2e::SetText(w_.controls[kUpper], "");
    e2e::SetText(w_.controls[kLower], "");
    const RECT upper = ScreenRect(w_.controls[kUpper]);
    e2e::ClickAt(upper.left + 40, upper.top + 20);
    ASSERT_TRUE(e2e::WaitUntil([&] { return Focus() == w_.controls[kUpper]; })) << "a click focuses the upper box";
    // The pointer may start over a button.
    Away();
    Sleep(kLeaveMs);
  }

  HWND Focus() const { return program_->Focus(); }

  static std::unique_ptr<e2e::Program> program_;
  Window w_;
};

std::unique_ptr<e2e::Program> SkinMainWindow::program_;

const ButtonLook kFocused{kBorder, kOrangeRing, kNormalFace, true};

TEST_F(SkinMainWindow, Normal) {
  const Capture normal = Shot(w_, "normal");
  CheckButtons(normal, w_, kRows, {}, "normal");
  CheckBoxes(normal, w_, "normal");
}

TEST_F(SkinMainWindow, HotAndLeft) {
  const POINT clear = Centre(ScreenRect(w_.controls[kClear]));
  MouseTo(clear.x, clear.y);
  const Capture hot = Shot(w_, "hot");
  CheckButtons(hot, w_, kClear, {kBorder, kOrangeRing, kNormalFace}, "hot");
  Away();
  Sleep(kLeaveMs);
  CheckButtons(Shot(w_, "left"), w_, kRows, {}, "left");
}

TEST_F(SkinMainWindow, Focused) {
  // Tab from the upper box passes the lower box and reaches the first button.
  e2e::PressKey(VK_TAB);
  e2e::PressKey(VK_TAB);
  EXPECT_TRUE(e2e::WaitUntil([&] { return Focus() == w_.controls[kToByteSet]; })) << "Tab twice focuses OD转换10进制";
  CheckButtons(Shot(w_, "focus"), w_, kToByteSet, kFocused, "focused");
  const POINT first = Centre(ScreenRect(w_.controls[kToByteSet]));
  MouseTo(first.x, first.y);
  CheckButtons(Shot(w_, "focus-hot"), w_, kToByteSet, kFocused, "hot and focused");
  Away();
  Sleep(kLeaveMs);
  // Scheme 2 focuses in the hot ring's orange, so leaving changes nothing.
  CheckButtons(Shot(w_, "focus-left"), w_, kToByteSet, kFocused, "focused, pointer gone");
}

TEST_F(SkinMainWindow, PressedAndReleased) {
  const POINT clear = Centre(ScreenRect(w_.controls[kClear]));
  MouseTo(clear.x, clear.y);
  const Capture before = Shot(w_, "before-press");
  MouseButton(true);
  const Capture pressed = Shot(w_, "pressed");
  CheckButtons(pressed, w_, kClear, {kBorder, kPressed, kPressed, true}, "pressed");
  CheckCaptionMoved(before, pressed, ScreenRect(w_.controls[kClear]), "pressed 清空");
  MouseButton(false);
  Away();
  Sleep(kLeaveMs);
  CheckButtons(Shot(w_, "released"), w_, kClear, kFocused, "released");
}

TEST_F(SkinMainWindow, BoxesTypedAndScrolled) {
  const RECT upper = ScreenRect(w_.controls[kUpper]);
  for (int line = 0; line < 20; ++line) {
    e2e::PressKey(static_cast<WORD>('A' + line % 26));
    e2e::PressKey(VK_RETURN);
  }
  EXPECT_TRUE(e2e::WaitUntil([&] { return FirstVisibleLine(w_.controls[kUpper]) > 0; }))
      << "twenty lines scroll the upper box";
  Away();
  const Capture typed = Shot(w_, "typed");
  CheckBoxes(typed, w_, "typed");
  CheckButtons(typed, w_, kRows, {}, "typed");

  const int scrolled_from = FirstVisibleLine(w_.controls[kUpper]);
  const POINT box = Centre(upper);
  MouseTo(box.x, box.y);
  MouseWheel(3);
  EXPECT_TRUE(e2e::WaitUntil([&] { return FirstVisibleLine(w_.controls[kUpper]) < scrolled_from; }))
      << "the wheel scrolls the upper box back up";
  Away();
  CheckBoxes(Shot(w_, "scrolled"), w_, "scrolled");

  const RECT lower = ScreenRect(w_.controls[kLower]);
  e2e::ClickAt(lower.left + 40, lower.top + 30);
  for (int line = 0; line < 12; ++line) {
    e2e::PressKey(static_cast<WORD>('0' + line % 10));
    e2e::PressKey(VK_RETURN);
  }
  Away();
  CheckBoxes(Shot(w_, "lower-typed"), w_, "lower typed");
}

}  // namespace

int main(int argc, char** argv) {
  int relayed = 0;
  if (e2e::RunInOwnDesktop(kScreenWidth, kScreenHeight, relayed)) return relayed;
  testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::printf("usage: skin_main_window_test [GTEST OPTIONS] QUORVEL_EXE [ARTIFACT_DIR]\n");
    return 100;
  }
  g_exe = argv[1];
  if (argc > 2) g_artifacts = argv[2];
  CreateDirectoryA(g_artifacts.c_str(), nullptr);
  return RUN_ALL_TESTS();
}
