// The skinned look of quorvel.exe itself, scheme 2, read off the screen: every
// layer of the five buttons in each state the user can put them in with the
// real mouse and keyboard, and the two rings of both boxes, also after typing
// and scrolling. The pixels do not depend on where the program switches the
// look on, only that it is on before the window is first seen.
//
//   skin_main_window_test.exe QUORVEL_EXE ARTIFACT_DIR
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/wine/check.h"
#include "tests/wine/program.h"
#include "tests/wine_skin/screen.h"

using namespace skin_test;

namespace {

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

void CheckLook(const std::string& exe) {
  e2e::Program program(exe);
  CHECK_MSG(program.started(), "quorvel.exe shows its window");
  if (!program.started()) return;
  Window w{program.window(), {}};
  const std::vector<HWND> children = program.ChildrenTopDown();
  CHECK_EQ(children.size(), static_cast<std::size_t>(kRows));
  if (children.size() != kRows) return;
  for (std::size_t i = 0; i < kRows; ++i) w.controls[i] = children[i];

  // The pointer may start over a button.
  Away();
  Sleep(kLeaveMs);
  const Capture normal = Shot(w, "normal");
  CheckButtons(normal, w, kRows, {}, "normal");
  CheckBoxes(normal, w, "normal");

  const POINT clear = Centre(ScreenRect(w.controls[kClear]));
  MouseTo(clear.x, clear.y);
  const Capture hot = Shot(w, "hot");
  CheckButtons(hot, w, kClear, {kBorder, kOrangeRing, kNormalFace}, "hot");
  Away();
  Sleep(kLeaveMs);
  CheckButtons(Shot(w, "left"), w, kRows, {}, "left");

  // Tab from the upper box passes the lower box and reaches the first button.
  e2e::PressKey(VK_TAB);
  e2e::PressKey(VK_TAB);
  CHECK_MSG(e2e::WaitUntil([&] { return program.Focus() == w.controls[kToByteSet]; }),
            "Tab twice focuses OD转换10进制");
  const ButtonLook focused{kBorder, kOrangeRing, kNormalFace, true};
  CheckButtons(Shot(w, "focus"), w, kToByteSet, focused, "focused");
  const POINT first = Centre(ScreenRect(w.controls[kToByteSet]));
  MouseTo(first.x, first.y);
  CheckButtons(Shot(w, "focus-hot"), w, kToByteSet, focused, "hot and focused");
  Away();
  Sleep(kLeaveMs);
  // Scheme 2 focuses in the hot ring's orange, so leaving changes nothing.
  CheckButtons(Shot(w, "focus-left"), w, kToByteSet, focused, "focused, pointer gone");

  MouseTo(clear.x, clear.y);
  const Capture before = Shot(w, "before-press");
  MouseButton(true);
  const Capture pressed = Shot(w, "pressed");
  CheckButtons(pressed, w, kClear, {kBorder, kPressed, kPressed, true}, "pressed");
  CheckCaptionMoved(before, pressed, ScreenRect(w.controls[kClear]), "pressed 清空");
  MouseButton(false);
  Away();
  Sleep(kLeaveMs);
  CheckButtons(Shot(w, "released"), w, kClear, focused, "released");

  const RECT upper = ScreenRect(w.controls[kUpper]);
  e2e::ClickAt(upper.left + 40, upper.top + 20);
  CHECK_MSG(e2e::WaitUntil([&] { return program.Focus() == w.controls[kUpper]; }), "a click focuses the upper box");
  for (int line = 0; line < 20; ++line) {
    e2e::PressKey(static_cast<WORD>('A' + line % 26));
    e2e::PressKey(VK_RETURN);
  }
  CHECK_MSG(e2e::WaitUntil([&] { return FirstVisibleLine(w.controls[kUpper]) > 0; }),
            "twenty lines scroll the upper box");
  Away();
  const Capture typed = Shot(w, "typed");
  CheckBoxes(typed, w, "typed");
  CheckButtons(typed, w, kRows, {}, "typed");

  const int scrolled_from = FirstVisibleLine(w.controls[kUpper]);
  const POINT box = Centre(upper);
  MouseTo(box.x, box.y);
  MouseWheel(3);
  CHECK_MSG(e2e::WaitUntil([&] { return FirstVisibleLine(w.controls[kUpper]) < scrolled_from; }),
            "the wheel scrolls the upper box back up");
  Away();
  CheckBoxes(Shot(w, "scrolled"), w, "scrolled");

  const RECT lower = ScreenRect(w.controls[kLower]);
  e2e::ClickAt(lower.left + 40, lower.top + 30);
  for (int line = 0; line < 12; ++line) {
    e2e::PressKey(static_cast<WORD>('0' + line % 10));
    e2e::PressKey(VK_RETURN);
  }
  Away();
  CheckBoxes(Shot(w, "lower-typed"), w, "lower typed");
}

}  // namespace

int main(int argc, char** argv) {
  int relayed = 0;
  if (e2e::RunInOwnDesktop(kScreenWidth, kScreenHeight, relayed)) return relayed;
  if (argc < 2) {
    std::printf("usage: skin_main_window_test QUORVEL_EXE [ARTIFACT_DIR]\n");
    return 100;
  }
  if (argc > 2) g_artifacts = argv[2];
  CreateDirectoryA(g_artifacts.c_str(), nullptr);
  CheckLook(argv[1]);
  return check::Summary();
}
