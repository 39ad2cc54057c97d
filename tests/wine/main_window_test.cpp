// End-to-end checks of quorvel.exe's main window under Wine: the driver starts
// the program from a fresh directory for each group of checks and works it
// from outside, with real input where the user's keys and mouse matter.
//
//   main_window_test.exe [GTEST OPTIONS] QUORVEL_EXE ARTIFACT_DIR
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/commands.h"
#include "tests/wine/hex.h"
#include "tests/wine/dump_lines.h"
#include "tests/wine/program.h"

namespace {

using e2e::DumpLines;
using e2e::Program;

// Path of the program under test, from the first argument left after GoogleTest's options.
std::string g_exe;
// Directory for the screenshot; when it is empty, no screenshot is taken.
std::string g_artifacts;

// Size of the driver's own desktop. main() creates it with these values, and the centring check
// relies on them.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// One control of the expected window. Its class and caption are used to find it, and its rectangle
// to check where it lies.
struct ExpectedControl {
  const char* name;
  const char* window_class;
  const char* caption;  // GBK
  RECT rect;            // in the window's client area
};

// Definition order, which is also the stacking order from the top down.
const ExpectedControl kControls[] = {
    {"按钮_清空", "Button", "\xc7\xe5\xbf\xd5", {289, 104, 377, 136}},
    {"按钮_ToHex",
     "Button",
     "\xa1\xfc\xa1\xfc\xd7\xaa\xbb\xbb\xce\xaa\xca\xae\xc1\xf9\xbd\xf8\xd6\xc6\xa1\xfc\xa1\xfc",
     {209, 104, 289, 136}},
    {"按钮_ToAscii",
     "Button",
     "\xa1\xfd\xa1\xfd\xd7\xaa\xbb\xbb\xce\xaa\x41\x73\x63\x69\x69\xa1\xfd\xa1\xfd",
     {137, 104, 209, 136}},
    {"按钮_OD转换汇编",
     "Button",
     "\xa1\xfc\xa1\xfc\xbb\xb9\xd4\xad\xca\xfd\xbe\xdd\xa1\xfc\xa1\xfc",
     {73, 104, 137, 136}},
    {"按钮_OD转换10进制",
     "Button",
     "\xa1\xfd\xa1\xfd\xd7\xaa\xbb\xbb\xce\xaa\xd7\xd6\xbd\xda\xbc\xaf\xa1\xfd\xa1\xfd",
     {1, 104, 73, 136}},
    {"编辑框_易语言", "Edit", "", {0, 134, 376, 246}},
    {"编辑框_OD", "Edit", "", {0, 0, 376, 104}},
};

// Indexes into kControls and into the vector Controls() returns. The order must match the table,
// with the lower box at 5 and the upper box at 6.
enum Row : std::size_t { kClear, kToHex, kToAscii, kRestore, kToByteSet, kLower, kUpper };

// The keyboard order: the upper box, the lower box, the buttons left to right.
const Row kKeyboardOrder[] = {kUpper, kLower, kToByteSet, kRestore, kToAscii, kToHex, kClear};

// Bits every button must have. Each check requires all of them set; other bits are limited by the
// forbidden lists.
constexpr LONG kButtonStyles = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | BS_CENTER | BS_VCENTER |
                               BS_MULTILINE;
// An edit box takes WS_BORDER out of its style and draws the border itself, so
// the border is checked by the client area it leaves.
constexpr LONG kEditStyles = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL |
                             ES_WANTRETURN;
// Bits a control must not have: a different kind of button or box, scroll
// bars, sunken edges, horizontal scrolling, read-only, hidden selection kept.
constexpr LONG kButtonForbidden = BS_DEFPUSHBUTTON | BS_CHECKBOX | BS_GROUPBOX | BS_BITMAP | BS_ICON | WS_DISABLED;
constexpr LONG kEditForbidden = ES_AUTOHSCROLL | WS_HSCROLL | WS_VSCROLL | ES_READONLY | ES_PASSWORD | ES_UPPERCASE |
                                ES_LOWERCASE | ES_NUMBER | ES_NOHIDESEL | ES_CENTER | ES_RIGHT | WS_DISABLED;

// The controls of a running program, found by class and caption.
std::vector<HWND> Controls(const Program& program) {
  // One slot per table row, left null when nothing matches. A missing control shows as null
  // instead of shifting the others.
  std::vector<HWND> found(std::size(kControls), nullptr);
  std::vector<HWND> boxes;
  for (HWND child : program.ChildrenTopDown()) {
    const std::string window_class = e2e::ClassOf(child);
    for (std::size_t row = 0; row < std::size(kControls); ++row) {
      if (window_class != kControls[row].window_class) continue;
      // The boxes have no caption; they are told apart by where they are.
      const RECT rect = e2e::RectInParent(child);
      // Both boxes have empty captions, so they are told apart by their top edge, 134 or 0.
      const bool match = window_class == "Edit" ? rect.top == kControls[row].rect.top
                                                : e2e::TextOf(child) == kControls[row].caption;
      // The first match in stacking order wins, so a second control of the same kind further down
      // cannot replace it.
      if (match && found[row] == nullptr) found[row] = child;
    }
  }
  return found;
}

// Formats a rectangle as left,top,right,bottom for failure messages.
std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The window must be 385 by 272 and centred on the 1024 by 768 desktop: (1024 - 385) / 2 = 319
// across and (768 - 272) / 2 = 248 down. It must also have a fixed frame, a minimise box only, and
// the topmost bit.
TEST(MainWindow, WindowSettings) {
  Program program(g_exe);
  ASSERT_TRUE(program.started()) << "quorvel.exe shows its window";
  HWND window = program.window();

  RECT outer{};
  GetWindowRect(window, &outer);
  EXPECT_EQ(outer.right - outer.left, 385L);
  EXPECT_EQ(outer.bottom - outer.top, 272L);
  EXPECT_EQ(outer.left, static_cast<LONG>((kScreenWidth - 385) / 2));
  EXPECT_EQ(outer.top, static_cast<LONG>((kScreenHeight - 272) / 2));

  const LONG style = GetWindowLongA(window, GWL_STYLE);
  const LONG ex_style = GetWindowLongA(window, GWL_EXSTYLE);
  // WM_NCHITTEST takes screen coordinates. (left + 100, top + 80) lies in the client area, and
  // (right - 1, bottom - 1) is the window's bottom-right corner.
  struct {
    const char* what;
    bool holds;
  } const settings[] = {
      {"no sizing border", (style & WS_THICKFRAME) == 0},
      {"no maximise box", (style & WS_MAXIMIZEBOX) == 0},
      {"a minimise box", (style & WS_MINIMIZEBOX) != 0},
      {"a title bar", (style & WS_CAPTION) == WS_CAPTION},
      {"a system menu", (style & WS_SYSMENU) != 0},
      {"children clipped", (style & WS_CLIPCHILDREN) != 0},
      {"not a child, no owner", (style & WS_CHILD) == 0 && GetWindow(window, GW_OWNER) == nullptr},
      {"topmost", (ex_style & WS_EX_TOPMOST) != 0},
      {"no other extended style", (ex_style & ~(WS_EX_TOPMOST | WS_EX_WINDOWEDGE)) == 0},
      {"dragging the client area does not move it",
       SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(outer.left + 100, outer.top + 80)) == HTCLIENT},
      {"its edges do not resize it",
       SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(outer.right - 1, outer.bottom - 1)) != HTBOTTOMRIGHT},
  };
  for (const auto& setting : settings) EXPECT_TRUE(setting.holds) << setting.what;
}

// Each control must exist, lie at its rectangle and carry its caption. It must have all required
// style bits, none of the forbidden ones, and no extended style. The boxes are also checked on
// screen for a one-pixel border and a caret at the start.
TEST(MainWindow, ControlsAsDefined) {
  Program program(g_exe);
  ASSERT_TRUE(program.started()) << "quorvel.exe shows its window";
  const std::vector<HWND> controls = Controls(program);
  for (std::size_t row = 0; row < std::size(kControls); ++row) {
    const ExpectedControl& want = kControls[row];
    HWND control = controls[row];
    EXPECT_TRUE(control != nullptr) << "there is the control " << want.name;
    if (control == nullptr) continue;
    const RECT rect = e2e::RectInParent(control);
    EXPECT_TRUE(SameRect(rect, want.rect)) << std::string(want.name) + " lies at " + RectText(rect);
    EXPECT_EQ(e2e::TextOf(control), std::string(want.caption));
    const LONG style = GetWindowLongA(control, GWL_STYLE);
    const bool box = std::string(want.window_class) == "Edit";
    EXPECT_TRUE((style & (box ? kEditStyles : kButtonStyles)) == (box ? kEditStyles : kButtonStyles)) << want.name;
    EXPECT_TRUE((style & (box ? kEditForbidden : kButtonForbidden)) == 0) << want.name;
    // BS_TYPEMASK isolates the button type, which must be the plain push button.
    EXPECT_TRUE(box || (style & BS_TYPEMASK) == BS_PUSHBUTTON) << want.name;
    EXPECT_TRUE(GetWindowLongA(control, GWL_EXSTYLE) == 0) << std::string(want.name) + " has no extended style";
    if (box) {
      // Wine's box draws its border inside its client area, so the border
      // is seen on the screen: a dark outer pixel, then the white inside.
      RECT outer{};
      GetWindowRect(control, &outer);
      HDC screen = GetDC(nullptr);
      // Pixels are read on the box's middle row, at its left edge and one pixel inside it.
      const int middle = (outer.top + outer.bottom) / 2;
      const COLORREF edge = GetPixel(screen, outer.left, middle);
      const COLORREF inside = GetPixel(screen, outer.left + 1, middle);
      ReleaseDC(nullptr, screen);
      EXPECT_TRUE(edge != RGB(255, 255, 255) && inside == RGB(255, 255, 255))
          << std::string(want.name) + " has a plain border one pixel wide on white";
      // Both values start at 1, so an unanswered EM_GETSEL fails the check.
      DWORD start = 1, end = 1;
      SendMessageA(control, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
      EXPECT_TRUE(start == 0 && end == 0) << std::string(want.name) + " has its caret at the start";
    }
  }

  // Comparing the whole vector also fails when a control was missing, since a null slot equals no
  // child.
  EXPECT_TRUE(program.ChildrenTopDown() == controls)
      << "the controls are stacked in definition order, 按钮_清空 on top";
  EXPECT_TRUE(program.Focus() == controls[kUpper]) << "the upper box has the focus at the start";
  // Where the button row covers the lower box, the buttons are seen.
  RECT button{};
  GetWindowRect(controls[kToAscii], &button);
  // A point on the last pixel row of 按钮_ToAscii, client y 135, which also lies inside the lower
  // box from y 134. The button answering there shows it lies above the box.
  const POINT overlap{(button.left + button.right) / 2, button.bottom - 1};
  EXPECT_TRUE(WindowFromPoint(overlap) == controls[kToAscii]) << "the buttons lie over the lower box";

  if (!g_artifacts.empty()) {
    // The pointer is moved off the window, so that no button is drawn hot.
    e2e::MovePointer(5, 5);
    EXPECT_TRUE(e2e::SaveScreenshot(program.window(), g_artifacts + "/main_window.bmp")) << "the screenshot is saved";
  }
}

// Caret, scroll and modified state of an edit box, compared before and after a click.
struct BoxState {
  DWORD start;
  DWORD end;
  LRESULT first_line;
  bool modified;
};

BoxState StateOf(HWND box) {
  BoxState state{};
  SendMessageA(box, EM_GETSEL, reinterpret_cast<WPARAM>(&state.start), reinterpret_cast<LPARAM>(&state.end));
  state.first_line = SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0);
  state.modified = SendMessageA(box, EM_GETMODIFY, 0, 0) != 0;
  return state;
}

// Two states are the same only if all four fields match.
bool SameState(const BoxState& a, const BoxState& b) {
  return a.start == b.start && a.end == b.end && a.first_line == b.first_line && a.modified == b.modified;
}

std::string Lines(int count, const std::string& line) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\r\n";
  return text;
}

// Maps a button row to the command its click runs. Any other row, the boxes included, gives
// kClearBoxes, so callers pass only button rows.
const quorvel::Command& CommandOf(Row button) {
  switch (button) {
    case kToByteSet:
      return quorvel::kConvertToByteSet;
    case kRestore:
      return quorvel::kRestoreData;
    case kToAscii:
      return quorvel::kConvertToAscii;
    case kToHex:
      return quorvel::kConvertToHex;
    default:
      return quorvel::kClearBoxes;
  }
}

// A real click on a button; the window's answer is compared with the command
// run here on the same texts. A box the command sets is written (its modified
// flag drops) and shows its first line with the caret at the start; the other
// box keeps its modified flag, selection and scroll position.
void ClickAndCompare(const Program& program, const std::vector<HWND>& controls, Row button, const std::string& upper,
                     const std::string& lower, const std::string& what) {
  HWND boxes[] = {controls[kUpper], controls[kLower]};
  e2e::SetText(boxes[0], upper);
  e2e::SetText(boxes[1], lower);
  BoxState before[2];
  // Each box gets characters 1 to 3 selected, is scrolled down four lines, and is marked modified.
  // A box the command writes is then seen by its flag dropping, and a box it leaves must keep all
  // three.
  for (int b = 0; b < 2; ++b) {
    SendMessageA(boxes[b], EM_SETSEL, 1, 3);
    SendMessageA(boxes[b], EM_LINESCROLL, 0, 4);
    SendMessageA(boxes[b], EM_SETMODIFY, TRUE, 0);
    before[b] = StateOf(boxes[b]);
  }
  const quorvel::Command& command = CommandOf(button);
  quorvel::BoxTexts want{upper, lower};
  // The expected texts come from running the same command in this process on copies of the texts.
  command.run(want);
  const bool sets[] = {(command.sets & quorvel::kSetsUpper) != 0, (command.sets & quorvel::kSetsLower) != 0};

  program.Activate();
  ASSERT_TRUE(e2e::Click(controls[button])) << what << ": the click is made";
  // The click is handled in the other process. The wait ends once every box the command sets has
  // lost its modified flag, or after 60 seconds.
  const bool answered = e2e::WaitUntil(
      [&] {
        for (int b = 0; b < 2; ++b) {
          if (sets[b] && StateOf(boxes[b]).modified) return false;
        }
        return true;
      },
      60000);
  ASSERT_TRUE(answered) << what << ": the click writes its boxes";
  const std::string got[] = {e2e::TextOf(boxes[0]), e2e::TextOf(boxes[1])};
  // Only the first 60 bytes go into the message, as hex pairs, which keeps long and GBK texts
  // readable.
  EXPECT_TRUE(got[0] == want.upper) << what + ": upper box [" + e2e::Hex(got[0].substr(0, 60)) + "]";
  EXPECT_TRUE(got[1] == want.lower) << what + ": lower box [" + e2e::Hex(got[1].substr(0, 60)) + "]";
  for (int b = 0; b < 2; ++b) {
    const BoxState after = StateOf(boxes[b]);
    const char* name = b == 0 ? " (upper box)" : " (lower box)";
    if (sets[b]) {
      EXPECT_TRUE(after.start == 0 && after.end == 0 && after.first_line == 0)
          << what + name + ": the written box shows its first line, caret at the start";
    } else {
      EXPECT_TRUE(SameState(after, before[b])) << what + name + ": the box not set keeps caret, selection and scroll";
    }
  }
}

// Each case loads both boxes, clicks one button, and compares the result with Command::run on the
// same texts. The last part types into the lower box with real keys, so the text holds the CR LF
// the box stores for Enter.
TEST(MainWindow, ClicksRunTheirCommands) {
  Program program(g_exe);
  ASSERT_TRUE(program.started()) << "quorvel.exe shows its window";
  const std::vector<HWND> controls = Controls(program);
  struct Case {
    Row button;
    std::string upper;
    std::string lower;
    const char* what;
  } const cases[] = {
      {kToByteSet, "55 8B EC", "old", "a dump becomes a literal"},
      {kToByteSet, Lines(40, "  55 8B EC 83 E4 F8 \xa1\xa1"), "{1,2}", "a dump over many lines, ideographic spaces"},
      {kToByteSet, "", "old", "an empty dump"},
      {kRestore, "old", "{85,139,236}", "a literal becomes a dump"},
      {kRestore, Lines(40, "55"), " {256,-1,3.7,\xa3\xb1} ", "a literal of odd items, a full-width digit"},
      {kRestore, "", "\xd6\xd0\xce\xc4", "GBK text in the lower box"},
      {kToAscii, "D6 D0 CE C4 00 41 42", "old", "GBK characters, the zero byte left out"},
      {kToAscii, "{214,208,206,196}", "", "a literal read as well"},
      {kToHex, "old", "\xd6\xd0\xce\xc4 A\r\nB", "GBK text and a line break"},
      {kToHex, "", std::string(300, 'z'), "a line that wraps gives no break"},
      {kClear, "55 8B", "{85}", "both boxes emptied"},
      {kClear, "", "", "two empty boxes written again"},
  };
  for (const Case& c : cases) ClickAndCompare(program, controls, c.button, c.upper, c.lower, c.what);

  // Typed into the lower box with real keys: A, Enter, B.
  e2e::SetText(controls[kLower], "");
  e2e::SetText(controls[kUpper], "");
  e2e::Click(controls[kLower]);
  e2e::WaitUntil([&] { return program.Focus() == controls[kLower]; });
  // Shift is held so the letters come out as capitals, bytes 41 and 42.
  e2e::PressKey('A', {VK_SHIFT});
  e2e::PressKey(VK_RETURN);
  e2e::PressKey('B', {VK_SHIFT});
  EXPECT_TRUE(e2e::WaitUntil([&] { return e2e::TextOf(controls[kLower]) == "A\r\nB"; }))
      << "A, Enter, B typed give 41 0D 0A 42: got [" + e2e::Hex(e2e::TextOf(controls[kLower])) + "]";
  e2e::Click(controls[kToHex]);
  // To-hex sets both boxes: the upper box gets the hex, and the lower box is emptied, as the next
  // check asks.
  EXPECT_TRUE(e2e::WaitUntil([&] { return e2e::TextOf(controls[kUpper]) == "410D0A42"; }))
      << "转换为十六进制 gives 410D0A42";
  EXPECT_EQ(e2e::TextOf(controls[kLower]), std::string());
}

// A Ctrl+V paste of 300,000 characters must arrive whole, and a click on a dump of 1,000 bytes is
// timed.
TEST(MainWindow, PasteAndLongDump) {
  Program program(g_exe);
  ASSERT_TRUE(program.started()) << "quorvel.exe shows its window";
  const std::vector<HWND> controls = Controls(program);

  // 98,000 bytes make 6,125 lines of 49 characters (32 digits, 15 blanks, CR LF), 300,125 in all,
  // cut to exactly 300,000.
  std::string pasted = DumpLines(98000);
  pasted.resize(300000);
  // A plain window of the driver itself is opened as the clipboard owner.
  HWND owner = CreateWindowExA(0, "STATIC", "clipboard owner", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // One byte more for the terminating zero of CF_TEXT. Once SetClipboardData succeeds, the memory
  // belongs to the clipboard.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, pasted.size() + 1);
  std::memcpy(GlobalLock(memory), pasted.c_str(), pasted.size() + 1);
  GlobalUnlock(memory);
  const bool placed = OpenClipboard(owner) && EmptyClipboard() && SetClipboardData(CF_TEXT, memory) != nullptr;
  CloseClipboard();
  EXPECT_TRUE(placed) << "the dump is on the clipboard";
  if (placed) {
    program.Activate();
    e2e::Click(controls[kUpper]);
    e2e::WaitUntil([&] { return program.Focus() == controls[kUpper]; });
    e2e::PressKey('V', {VK_CONTROL});
    // Waits up to two minutes for the box to hold at least as many characters as were pasted.
    const bool taken = e2e::WaitUntil(
        [&] { return SendMessageA(controls[kUpper], WM_GETTEXTLENGTH, 0, 0) >= static_cast<LRESULT>(pasted.size()); },
        120000);
    EXPECT_TRUE(taken) << "a paste of 300,000 characters is taken whole";
    EXPECT_TRUE(e2e::TextOf(controls[kUpper]) == pasted) << "the pasted text reads back byte for byte";
  }
  DestroyWindow(owner);

  // The time is printed, not checked. It covers the click and the wait until the lower box is
  // written.
  const ULONGLONG start = GetTickCount64();
  ClickAndCompare(program, controls, kToByteSet, DumpLines(1000), "", "a dump of 1,000 bytes");
  std::printf("a dump of 1,000 bytes in lines of 16 pairs: %llu ms from click to result\n", GetTickCount64() - start);
}

// Positions wrap modulo seven, so position 7 is the upper box again.
HWND KeyboardTarget(const std::vector<HWND>& controls, std::size_t position) {
  return controls[kKeyboardOrder[position % std::size(kKeyboardOrder)]];
}

// Built with append: GCC 12 for i686 sees a false overlap in the chain of +.
std::string StepText(const char* keys, std::size_t step, Row target) {
  std::string text(keys);
  text.append(" number ").append(std::to_string(step)).append(" goes to ").append(kControls[target].name);
  return text;
}

// Walks the top-level windows from the top of the z-order and tells which of the two comes first.
// It gives false if neither is found.
bool Above(HWND upper, HWND lower) {
  for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w == upper) return true;
    if (w == lower) return false;
  }
  return false;
}

// Tab and Shift+Tab must go round the controls in kKeyboardOrder and back without typing into the
// boxes. Esc, F1 and Enter on a button do nothing, and Space clicks it. The focused control must
// survive another window in front, a minimise and a restore.
TEST(MainWindow, Keyboard) {
  Program program(g_exe);
  ASSERT_TRUE(program.started()) << "quorvel.exe shows its window";
  const std::vector<HWND> controls = Controls(program);
  // Key presses move the focus in the other process, so every focus check waits for the change.
  auto focus_is = [&](HWND want) { return e2e::WaitUntil([&] { return program.Focus() == want; }); };
  e2e::SetText(controls[kUpper], "55 8B EC");
  e2e::SetText(controls[kLower], "x");
  // Both boxes are marked modified, so the check after Enter can tell that no command wrote the
  // lower box.
  for (HWND box : {controls[kUpper], controls[kLower]}) SendMessageA(box, EM_SETMODIFY, TRUE, 0);
  EXPECT_TRUE(focus_is(controls[kUpper])) << "the upper box has the focus at the start";

  const std::size_t n = std::size(kKeyboardOrder);
  // Seven Tabs from the upper box visit every control and end on the upper box again; step 7 maps
  // to position 0.
  for (std::size_t step = 1; step <= n; ++step) {
    e2e::PressKey(VK_TAB);
    EXPECT_TRUE(focus_is(KeyboardTarget(controls, step))) << StepText("Tab", step, kKeyboardOrder[step % n]);
  }
  // Shift+Tab walks backward from the upper box: step 1 reaches position 6, 按钮_清空, and step 7
  // reaches position 0.
  for (std::size_t step = 1; step <= n; ++step) {
    e2e::PressKey(VK_TAB, {VK_SHIFT});
    EXPECT_TRUE(focus_is(KeyboardTarget(controls, n - step)))
        << StepText("Shift+Tab", step, kKeyboardOrder[(n - step) % n]);
  }
  EXPECT_TRUE(e2e::TextOf(controls[kUpper]) == "55 8B EC" && e2e::TextOf(controls[kLower]) == "x")
      << "Tab inserts nothing into the boxes";

  // Keys that do nothing are followed by a Tab: once the focus has moved on,
  // they have been handled.
  e2e::PressKey(VK_ESCAPE);
  e2e::PressKey(VK_F1);
  e2e::PressKey(VK_TAB);
  EXPECT_TRUE(focus_is(controls[kLower])) << "after Esc and F1 in the upper box, Tab still works";
  EXPECT_TRUE(IsWindowVisible(program.window())) << "Esc does not close the window";
  e2e::PressKey(VK_TAB);
  EXPECT_TRUE(focus_is(controls[kToByteSet]));
  e2e::PressKey(VK_ESCAPE);
  // Had Enter clicked the byte-set button, the lower box would hold {85,139,236} and its modified
  // flag would have dropped.
  e2e::PressKey(VK_RETURN);
  e2e::PressKey(VK_TAB);
  EXPECT_TRUE(focus_is(controls[kRestore]));
  EXPECT_TRUE(IsWindowVisible(program.window())) << "Esc on a button does not close the window";
  EXPECT_TRUE(e2e::TextOf(controls[kLower]) == "x" && SendMessageA(controls[kLower], EM_GETMODIFY, 0, 0))
      << "Enter on a focused button clicks nothing";
  e2e::PressKey(VK_TAB, {VK_SHIFT});
  EXPECT_TRUE(focus_is(controls[kToByteSet]));
  // Space on the byte-set button turns the upper box's 55 8B EC into {85,139,236} in the lower
  // box.
  e2e::PressKey(VK_SPACE);
  EXPECT_TRUE(e2e::WaitUntil([&] { return e2e::TextOf(controls[kLower]) == "{85,139,236}"; }))
      << "Space clicks the focused button";

  // Another window in front: the program stays above it, and when it is
  // activated again the focus returns to the control that had it.
  e2e::PressKey(VK_TAB, {VK_SHIFT});
  EXPECT_TRUE(focus_is(controls[kLower]));
  // A plain top-level window of the driver, without the topmost bit, is brought to the front.
  HWND other = CreateWindowExA(0, "STATIC", "another window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 200, 400, 300,
                               nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(other);
  EXPECT_TRUE(e2e::WaitUntil([&] { return GetForegroundWindow() == other; })) << "another window comes to the front";
  // The program's window stays above it in the z-order because it is topmost, even though it no
  // longer has the foreground.
  EXPECT_TRUE(Above(program.window(), other)) << "the topmost window stays above it";
  EXPECT_TRUE(program.Activate());
  EXPECT_TRUE(focus_is(controls[kLower])) << "activated again, the lower box has the focus back";
  DestroyWindow(other);

  HWND window = program.window();
  // Minimise and restore are posted, so the driver does not block on the other process while the
  // window changes state.
  PostMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(e2e::WaitUntil([&] { return IsIconic(window) != FALSE; })) << "the window can be minimised";
  PostMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(e2e::WaitUntil([&] { return !IsIconic(window) && program.Focus() == controls[kLower]; }))
      << "restored, the lower box has the focus back";
  // Wine may apply the restored size a moment after the focus comes back.
  EXPECT_TRUE(e2e::WaitUntil([&] {
    RECT outer{};
    GetWindowRect(window, &outer);
    return outer.right - outer.left == 385 && outer.bottom - outer.top == 272;
  })) << "restored at its size";
}

// On a 300 by 200 desktop the window keeps its size of 385 by 272, and the same centring puts it
// at negative coordinates.
TEST(MainWindow, NarrowScreen) {
  const char* desktop = "quorvel_e2e_narrow";
  e2e::DefineDesktop(desktop, 300, 200);
  Program program(g_exe, desktop);
  ASSERT_TRUE(program.started()) << "quorvel.exe shows its window on a screen of 300 x 200";
  RECT outer{};
  GetWindowRect(program.window(), &outer);
  // (300 - 385) / 2 cut toward zero is -42, not -43.
  EXPECT_EQ(outer.left, -42L);
  // (200 - 272) / 2 is exactly -36.
  EXPECT_EQ(outer.top, -36L);
  EXPECT_EQ(outer.right - outer.left, 385L);
}

// Finds the close button by hit-testing leftward from the right edge along the middle of the
// caption, and aims 3 pixels inside it. If no point answers HTCLOSE, it aims 10 pixels from the
// right edge.
POINT CloseButton(HWND window) {
  RECT outer{};
  GetWindowRect(window, &outer);
  const int y = outer.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
  for (int x = outer.right - 1; x > outer.left; --x) {
    if (SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) return {x - 3, y};
  }
  return {outer.right - 10, y};
}

// Alt+F4 and a click on the close button must each end a fresh process with exit code 0 within 10
// seconds.
TEST(MainWindow, Closing) {
  struct Case {
    const char* what;
    void (*close)(HWND window);
  } const cases[] = {
      {"Alt+F4", [](HWND) { e2e::PressKey(VK_F4, {VK_MENU}); }},
      {"the close button",
       [](HWND window) {
         const POINT at = CloseButton(window);
         e2e::ClickAt(at.x, at.y);
       }},
  };
  for (const Case& c : cases) {
    // A new process for each case, since every case closes its window.
    Program program(g_exe);
    EXPECT_TRUE(program.started()) << c.what << ": quorvel.exe shows its window";
    if (!program.started()) continue;
    program.Activate();
    c.close(program.window());
    EXPECT_TRUE(program.WaitForExit(10000) == 0) << std::string(c.what) + " ends the process with exit code 0";
  }
}

}  // namespace

int main(int argc, char** argv) {
  int relayed = 0;
  // RunInOwnDesktop either returns true with an exit code to relay, which ends this run, or false,
  // in which case the tests run in this process.
  if (e2e::RunInOwnDesktop(kScreenWidth, kScreenHeight, relayed)) return relayed;
  // InitGoogleTest removes the options it knows from argv, so what remains is the program path
  // and, optionally, the artifact directory.
  testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::printf("usage: main_window_test QUORVEL_EXE [ARTIFACT_DIR]\n");
    return 100;
  }
  g_exe = argv[1];
  if (argc > 2) g_artifacts = argv[2];
  return RUN_ALL_TESTS();
}
