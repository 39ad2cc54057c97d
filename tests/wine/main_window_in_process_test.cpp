// Checks of the main window that need its own process: what another process
// cannot read under Wine (fonts, icons, the colour reply, the created event),
// ReadBoxText/WriteBoxText themselves, and what only a changed window
// definition can bring about: a control that cannot be created, and the
// focus falling back on another control. The end-to-end driver covers the
// rest from outside.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/fatal.h"
#include "win32/main_window.h"
#include "win32/start_up.h"
#include "win32/window_definition.h"

namespace {

using quorvel::kMainWindowDefinition;
using quorvel::MainWindow;
using quorvel::WindowDefinition;

// The module handle of this test executable, passed to Create as the instance.
HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

// A quit message left in the thread by one case would end the next one's
// message box or loop, so each case starts and ends without one.
class MainWindowInProcess : public testing::Test {
 protected:
  void SetUp() override { DropQuit(); }
  void TearDown() override { DropQuit(); }

  // Removes every WM_QUIT waiting in this thread's queue and tells whether there was any. The
  // failure test uses the result to show that no quit message was posted.
  static bool DropQuit() {
    MSG quit{};
    bool dropped = false;
    while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) dropped = true;
    return dropped;
  }
};

// What the created event saw of the window, filled in from inside the callback.
struct CreatedSeen {
  int times = 0;
  bool window_hidden = false;
  int children = 0;
  int children_shown = 0;
};

// The created event must run exactly once, before the window is first shown, with all seven
// controls already made and marked visible. A GBK caption it sets must still be there after Show.
TEST_F(MainWindowInProcess, CreatedEventRunsOnceWhileHidden) {
  CreatedSeen seen;
  MainWindow window;
  const bool created = window.Create(Instance(), [&](MainWindow& w) {
    ++seen.times;
    seen.window_hidden = IsWindow(w.handle()) && !IsWindowVisible(w.handle());
    for (HWND child = GetWindow(w.handle(), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      ++seen.children;
      // Children are counted as shown by their WS_VISIBLE bit, because IsWindowVisible is false
      // for any child of a hidden parent.
      if (GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE) ++seen.children_shown;
    }
    w.SetCaption("Quorvel_\xb2\xe2\xca\xd4");  // 测试
  });
  ASSERT_TRUE(created);
  EXPECT_EQ(seen.times, 1);
  EXPECT_TRUE(seen.window_hidden) << "the created event runs while the window is hidden";
  EXPECT_EQ(seen.children, 7);
  EXPECT_EQ(seen.children_shown, 7);
  EXPECT_FALSE(IsWindowVisible(window.handle())) << "Create() leaves the window hidden";
  window.Show();
  EXPECT_TRUE(IsWindowVisible(window.handle())) << "Show() shows it";

  char caption[64] = {};
  GetWindowTextA(window.handle(), caption, sizeof caption);
  EXPECT_EQ(std::string(caption), std::string("Quorvel_\xb2\xe2\xca\xd4"));
}

// The created event may destroy the window. Create still reports success, the handle is cleared,
// and Show does nothing afterwards. The destruction leaves a WM_QUIT with exit code 0 in the
// queue.
TEST_F(MainWindowInProcess, CreatedEventMayCloseTheWindow) {
  MainWindow window;
  EXPECT_TRUE(window.Create(Instance(), [](MainWindow& w) { DestroyWindow(w.handle()); }));
  EXPECT_TRUE(window.handle() == nullptr);
  window.Show();
  EXPECT_TRUE(window.handle() == nullptr);
  MSG quit{};
  EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && quit.wParam == 0)
      << "destroying the window posts the quit message with 0";
}

// Checks what only the window's own process can read: each control's font handle, the system menu
// items, the class brush and icon, the window's two icons, and the reply to WM_CTLCOLOREDIT.
TEST_F(MainWindowInProcess, FontsIconsAndColours) {
  MainWindow window;
  ASSERT_TRUE(window.Create(Instance(), nullptr));
  HWND main = window.handle();
  const auto font = reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  int children = 0;
  // Children are counted while walking them, so exactly seven must be found.
  for (HWND child = GetWindow(main, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT), ++children) {
    EXPECT_TRUE(reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0)) == font)
        << "control " << children << " uses DEFAULT_GUI_FONT";
  }
  EXPECT_EQ(children, 7);

  // The system menu keeps Move, Minimise and Close. Wine greys Size and
  // Maximise only while the menu is open, from the styles checked from
  // outside, so those two are not asked here.
  HMENU menu = GetSystemMenu(main, FALSE);
  for (UINT command : {SC_MOVE, SC_MINIMIZE, SC_CLOSE}) {
    const UINT state = GetMenuState(menu, command, MF_BYCOMMAND);
    // GetMenuState returns -1 for an item that is missing, so the check needs both: the item
    // exists and has no grey or disabled bit.
    EXPECT_TRUE(state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) == 0)
        << "the system menu has item " << command << " enabled";
  }

  // A class background given as a system colour index plus 1 makes Windows paint with that system
  // colour.
  EXPECT_EQ(GetClassLongPtrA(main, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
  // The class has no icon of its own; the window's big and small icons are read with WM_GETICON
  // below.
  EXPECT_EQ(GetClassLongPtrA(main, GCLP_HICON), 0u) << "the class has no icon of its own";
  for (const auto& [which, size] : {std::pair{ICON_BIG, 32L}, std::pair{ICON_SMALL, 16L}}) {
    auto icon = reinterpret_cast<HICON>(SendMessageA(main, WM_GETICON, which, 0));
    ICONINFO info{};
    BITMAP bitmap{};
    // The colour bitmap's size gives the icon's pixel size. The chain leaves `read` false as soon
    // as any step fails.
    const bool read = icon != nullptr && GetIconInfo(icon, &info) && GetObjectA(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_TRUE(read) << "the window has its icon of " << size << " pixels";
    if (read) {
      EXPECT_EQ(bitmap.bmWidth, size);
      EXPECT_EQ(bitmap.bmHeight, size);
    }
    // GetIconInfo hands back copies of both bitmaps, which the caller deletes, even when
    // GetObjectA failed.
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  }

  // Black on white whatever the system colours, from one brush made once.
  HDC dc = CreateCompatibleDC(nullptr);
  // Colours other than black and white are set first, so the reply must overwrite them rather than
  // leave them.
  SetTextColor(dc, RGB(1, 2, 3));
  SetBkColor(dc, RGB(4, 5, 6));
  const auto first = SendMessageA(main, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                  reinterpret_cast<LPARAM>(window.upper_box()));
  // The same DC is used for the lower box; the two brush handles returned are compared below.
  const auto second = SendMessageA(main, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                   reinterpret_cast<LPARAM>(window.lower_box()));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  DeleteDC(dc);
  LOGBRUSH brush{};
  // The LRESULT is read back as a brush. GetObjectA filling a whole LOGBRUSH shows it is one.
  EXPECT_EQ(GetObjectA(reinterpret_cast<HBRUSH>(first), sizeof brush, &brush), static_cast<int>(sizeof brush));
  EXPECT_EQ(brush.lbStyle, static_cast<UINT>(BS_SOLID));
  EXPECT_EQ(brush.lbColor, RGB(255, 255, 255));
  // Equal handles for both boxes show the brush is made once, not on every message.
  EXPECT_EQ(first, second) << "the boxes' brush is made once";
}

// Joins `count` copies of `line`, each ended by CR LF, as the edit boxes keep their line ends.
std::string Lines(int count, const std::string& line) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\r\n";
  return text;
}

// Texts written with WriteBoxText must read back byte for byte through ReadBoxText. The cases
// cover a GBK trail byte equal to the backslash, CR LF pairs, blanks at both ends, a 400-character
// line, and 2,000 lines of 49 bytes each.
TEST_F(MainWindowInProcess, BoxTextsReadBackAsWritten) {
  MainWindow window;
  ASSERT_TRUE(window.Create(Instance(), nullptr));
  window.Show();
  HWND box = window.lower_box();
  struct Case {
    const char* what;
    std::string text;
  } const cases[] = {
      {"empty", ""},
      {"GBK characters, a trail byte of 5C among them", "\xd6\xd0\xce\xc4 \xd7\x5c{,}"},
      {"line breaks stay CR LF", "A\r\nB\r\n\r\n"},
      {"blanks at both ends stay", "  \xa1\xa1 55 8B \t "},
      {"a long line that wraps comes back without breaks", std::string(400, '7')},
      {"many lines", Lines(2000, "55 8B EC 83 E4 F8 81 EC 5C 02 00 00 A1 00 30 40")},
  };
  for (const auto& c : cases) {
    quorvel::WriteBoxText(box, c.text);
    EXPECT_TRUE(quorvel::ReadBoxText(box) == c.text) << c.what;
  }

  // The box wraps the long line on screen into more than one line, yet the text read back above
  // holds no break.
  quorvel::WriteBoxText(box, std::string(400, '7'));
  EXPECT_GT(SendMessageA(box, EM_GETLINECOUNT, 0, 0), 1) << "a long line wraps on the screen";
}

TEST_F(MainWindowInProcess, WriteShowsTheFirstLineWithTheCaretAtTheStart) {
  MainWindow window;
  ASSERT_TRUE(window.Create(Instance(), nullptr));
  window.Show();
  HWND box = window.lower_box();
  // However the box was scrolled and selected before.
  quorvel::WriteBoxText(box, Lines(100, "0123456789"));
  SendMessageA(box, EM_SETSEL, 500, 520);
  SendMessageA(box, EM_SCROLLCARET, 0, 0);
  EXPECT_GT(SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  quorvel::WriteBoxText(box, Lines(100, "9876543210"));
  // Start and end begin at 1, so a reply that leaves them unwritten fails the check.
  DWORD start = 1, end = 1;
  SendMessageA(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0UL);
  EXPECT_EQ(end, 0UL);
  EXPECT_EQ(SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

// The row whose creation fails, for the stand-in of CreateWindowExA below.
std::size_t g_failing_row = 0;

// Used as the definition's create_control. It returns null, as a failed creation does, for the
// control whose ID is ControlId(g_failing_row); any other control is created with the same
// arguments.
HWND WINAPI FailOneControl(DWORD ex_style, LPCSTR window_class, LPCSTR caption, DWORD style, int x, int y, int width,
                           int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (reinterpret_cast<INT_PTR>(menu) == quorvel::ControlId(g_failing_row)) return nullptr;
  return CreateWindowExA(ex_style, window_class, caption, style, x, y, width, height, parent, menu, instance, param);
}

// Copies the built-in definition and swaps only the control creator. It sets the global row, which
// must hold the right value while Create runs.
WindowDefinition FailingDefinition(std::size_t row) {
  g_failing_row = row;
  WindowDefinition definition = kMainWindowDefinition;
  definition.create_control = FailOneControl;
  return definition;
}

// Whether the first, a middle or the last control fails, Create must return false and skip the
// created event. It must also clear the handle, leave no window of the main class behind, and post
// no WM_QUIT.
TEST_F(MainWindowInProcess, AControlThatCannotBeCreatedFailsTheStartQuietly) {
  struct Case {
    const char* what;
    std::size_t row;
  } const cases[] = {
      {"the upper box, created first", quorvel::kUpperBoxRow},
      {"the lower box", quorvel::kLowerBoxRow},
      {"按钮_清空, created last", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowDefinition definition = FailingDefinition(c.row);
    MainWindow window(definition);
    bool ran = false;
    EXPECT_FALSE(window.Create(Instance(), [&](MainWindow&) { ran = true; }));
    EXPECT_FALSE(ran) << "the created event does not run";
    EXPECT_TRUE(window.handle() == nullptr);
    EXPECT_TRUE(FindWindowA(quorvel::kMainWindowClass, nullptr) == nullptr) << "no window is left behind";
    // DropQuit tells whether it removed a quit message, so false shows the failed start posted
    // none.
    EXPECT_FALSE(DropQuit()) << "no quit message is posted";
  }
}

// What a watcher on another thread saw of the error box of the main thread.
struct BoxSeen {
  // Set when a visible dialog window of the thread turned up within the watcher's wait.
  bool found = false;
  // True only if the box was still visible after 700 ms and the call showing it had not yet
  // returned.
  bool stayed = false;
  std::wstring title;
  std::wstring text;
};

// EnumThreadWindows callback. It stops at the first visible window of the standard dialog class
// "#32770", which message boxes use, and stores it through `param`.
BOOL CALLBACK FindMessageBox(HWND window, LPARAM param) {
  char name[16] = {};
  GetClassNameA(window, name, sizeof name);
  // Returning TRUE goes on to the next window.
  if (std::string(name) != "#32770" || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(param) = window;
  return FALSE;
}

// Reads the text as UTF-16, so the Chinese message compares without a code-page conversion. Texts
// longer than 599 characters are cut.
std::wstring WideTextOf(HWND window) {
  wchar_t text[600] = {};
  GetWindowTextW(window, text, static_cast<int>(std::size(text)));
  return text;
}

// Watch() runs `show` on this thread while another thread waits for the
// thread's message box, sees whether it is still there after a while as a
// user would, and then closes it.
template <typename Show>
BoxSeen Watch(Show show) {
  BoxSeen seen;
  const DWORD thread = GetCurrentThreadId();
  // Set once `show` returns. The watcher then stops looking, and a box found earlier no longer
  // counts as staying.
  std::atomic<bool> returned{false};
  std::thread watcher([&] {
    HWND box = nullptr;
    // Up to 500 tries 10 ms apart, about five seconds.
    for (int i = 0; i < 500 && box == nullptr && !returned; ++i) {
      EnumThreadWindows(thread, FindMessageBox, reinterpret_cast<LPARAM>(&box));
      if (box == nullptr) Sleep(10);
    }
    if (box == nullptr) return;
    seen.found = true;
    seen.title = WideTextOf(box);
    // The child with ID 0xFFFF holds the message text in the box.
    seen.text = WideTextOf(GetDlgItem(box, 0xFFFF));
    // A box that closed on its own, or was ended by a leftover quit message, is gone after this
    // wait.
    Sleep(700);
    seen.stayed = !returned && IsWindow(box) && IsWindowVisible(box);
    // Posting IDOK closes the box so `show` can return and the join below can end.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  // The box must belong to this thread, whose ID the watcher enumerates.
  show();
  returned = true;
  watcher.join();
  return seen;
}

// With the lower box failing, RunMainWindow must show the error box titled Quorvel with the
// start-up failure text and keep it until it is closed. It must then return -1 and never run the
// created event.
TEST_F(MainWindowInProcess, AFailedStartIsReportedUntilTheUserClosesTheBox) {
  const WindowDefinition definition = FailingDefinition(quorvel::kLowerBoxRow);
  MainWindow window(definition);
  bool ran = false;
  int exit_code = 0;
  const BoxSeen seen = Watch(
      [&] { exit_code = quorvel::RunMainWindow(window, Instance(), [&](MainWindow&) { ran = true; }); });
  EXPECT_TRUE(seen.found) << "the error box is shown";
  EXPECT_TRUE(seen.stayed) << "the error box stays until it is closed";
  EXPECT_EQ(seen.title, L"Quorvel");
  EXPECT_EQ(seen.text, L"启动窗口载入失败！");
  EXPECT_EQ(exit_code, -1);
  EXPECT_FALSE(ran) << "the created event does not run";
}

// The box must show exactly the characters of the view it is given, not the rest of the string
// behind them. A 700-character message must be cut to 511 characters.
TEST_F(MainWindowInProcess, TheFatalErrorBoxShowsTheMessageItIsGiven) {
  // A view that ends inside a longer text: the box must stop at its end.
  const std::string longer = "quorvel: out of memory: cannot allocate 12 bytes, and more";
  const std::string long_message(700, 'x');
  struct Case {
    const char* what;
    std::string_view message;
    std::wstring shown;
  } const cases[] = {
      {"a view into a longer text", std::string_view(longer).substr(0, 48),
       L"quorvel: out of memory: cannot allocate 12 bytes"},
      {"a message past the box's room is cut", long_message, std::wstring(511, L'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BoxSeen seen = Watch([&] { quorvel::ReportFatalInMessageBox(c.message); });
    EXPECT_TRUE(seen.found && seen.stayed);
    EXPECT_EQ(seen.title, L"Quorvel");
    EXPECT_EQ(seen.text, c.shown);
  }
}

// The definition as built in, with the tab order and the state of some rows
// changed; what is asked is where the focus goes when the window gets it and
// no control had it before.
struct FocusCase {
  const char* what;
  // Pairs of row and new tab_order, written into the definition before the window is created.
  std::vector<std::pair<std::size_t, int>> tab_orders;
  // Rows changed in the created event, before the window is shown; likewise the two lists below.
  std::vector<std::size_t> hidden;
  std::vector<std::size_t> disabled;
  std::vector<std::size_t> no_stop;
  std::size_t want_row;
};

// The focus goes to the visible, enabled tab stop with the smallest tab order, and a tie goes to
// the later row. As built in, that is the upper box. Without it, the lower box; without both, the
// byte-set button, row 4.
TEST_F(MainWindowInProcess, TheFocusFallsBackOnTheFirstVisibleEnabledStop) {
  // Row numbers of the buttons in the built-in definition.
  enum : std::size_t { kClear = 0, kToHex = 1, kToAscii = 2, kToByteSet = 4 };
  constexpr std::size_t kUpper = quorvel::kUpperBoxRow, kLower = quorvel::kLowerBoxRow;
  const FocusCase cases[] = {
      {"as built in, the upper box", {}, {}, {}, {}, kUpper},
      {"the upper box hidden", {}, {kUpper}, {}, {}, kLower},
      {"the upper box disabled", {}, {}, {kUpper}, {}, kLower},
      {"the upper box not a keyboard stop", {}, {}, {}, {kUpper}, kLower},
      {"both boxes hidden or disabled", {}, {kUpper}, {kLower}, {}, kToByteSet},
      {"the smallest tab order wins over the later rows", {{kClear, -1}}, {}, {}, {}, kClear},
      {"a tie goes to the later row", {{kClear, -1}, {kToAscii, -1}}, {}, {}, {}, kToAscii},
      {"a tie whose later row is hidden", {{kClear, -1}, {kToAscii, -1}}, {kToAscii}, {}, {}, kClear},
      {"a larger tab order is passed over", {{kUpper, 5}, {kLower, 5}, {kToHex, 5}}, {}, {}, {}, kToByteSet},
  };
  for (const FocusCase& c : cases) {
    SCOPED_TRACE(c.what);
    WindowDefinition definition = kMainWindowDefinition;
    // Tab orders change in the definition before creation. The hidden, disabled and no-stop
    // changes follow in the created event.
    for (const auto& [row, order] : c.tab_orders) definition.controls[row].tab_order = order;
    MainWindow window(definition);
    ASSERT_TRUE(window.Create(Instance(), [&](MainWindow& w) {
      for (std::size_t row : c.hidden) ShowWindow(GetDlgItem(w.handle(), quorvel::ControlId(row)), SW_HIDE);
      for (std::size_t row : c.disabled) EnableWindow(GetDlgItem(w.handle(), quorvel::ControlId(row)), FALSE);
      for (std::size_t row : c.no_stop) {
        HWND control = GetDlgItem(w.handle(), quorvel::ControlId(row));
        // Clearing WS_TABSTOP leaves the control visible and enabled but no longer a keyboard
        // stop.
        SetWindowLongA(control, GWL_STYLE, GetWindowLongA(control, GWL_STYLE) & ~WS_TABSTOP);
      }
    }));
    window.Show();
    // Focusing the main window itself, with no control focused before, makes it hand the focus on
    // to a control.
    SetFocus(window.handle());
    HWND want = GetDlgItem(window.handle(), quorvel::ControlId(c.want_row));
    EXPECT_TRUE(GetFocus() == want) << "the focus is on row " << c.want_row << ", not on ID "
                                    << GetDlgCtrlID(GetFocus());
  }
}

}  // namespace
