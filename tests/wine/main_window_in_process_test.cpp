// Checks of the main window that need its own process: what another process
// cannot read under Wine (fonts, icons, the colour reply, the created event)
// and ReadBoxText/WriteBoxText themselves. The end-to-end driver covers the
// rest from outside.
#include <windows.h>

#include <string>

#include "win32/main_window.h"
#include "tests/wine/check.h"

namespace {

using quorvel::MainWindow;

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

struct CreatedSeen {
  int times = 0;
  bool window_hidden = false;
  int children = 0;
  int children_shown = 0;
};

void CheckCreatedEvent() {
  CreatedSeen seen;
  MainWindow window;
  const bool created = window.Create(Instance(), [&](MainWindow& w) {
    ++seen.times;
    seen.window_hidden = IsWindow(w.handle()) && !IsWindowVisible(w.handle());
    for (HWND child = GetWindow(w.handle(), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      ++seen.children;
      if (GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE) ++seen.children_shown;
    }
    w.SetCaption("Quorvel_\xb2\xe2\xca\xd4");  // 测试
  });
  if (!CHECK(created)) return;
  CHECK_EQ(seen.times, 1);
  CHECK_MSG(seen.window_hidden, "the created event runs while the window is hidden");
  CHECK_EQ(seen.children, 7);
  CHECK_EQ(seen.children_shown, 7);
  CHECK_MSG(!IsWindowVisible(window.handle()), "Create() leaves the window hidden");
  window.Show();
  CHECK_MSG(IsWindowVisible(window.handle()), "Show() shows it");

  char caption[64] = {};
  GetWindowTextA(window.handle(), caption, sizeof caption);
  CHECK_EQ(std::string(caption), std::string("Quorvel_\xb2\xe2\xca\xd4"));
}

void CheckCreatedEventMayCloseTheWindow() {
  MainWindow window;
  CHECK(window.Create(Instance(), [](MainWindow& w) { DestroyWindow(w.handle()); }));
  CHECK(window.handle() == nullptr);
  window.Show();
  CHECK(window.handle() == nullptr);
  MSG quit{};
  CHECK_MSG(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && quit.wParam == 0,
            "destroying the window posts the quit message with 0");
}

void CheckFontsIconsAndColours() {
  MainWindow window;
  if (!CHECK(window.Create(Instance(), nullptr))) return;
  HWND main = window.handle();
  const auto font = reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  int children = 0;
  for (HWND child = GetWindow(main, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT), ++children) {
    CHECK_MSG(reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0)) == font,
              "control " + std::to_string(children) + " uses DEFAULT_GUI_FONT");
  }
  CHECK_EQ(children, 7);

  // The system menu keeps Move, Minimise and Close. Wine greys Size and
  // Maximise only while the menu is open, from the styles checked from
  // outside, so those two are not asked here.
  HMENU menu = GetSystemMenu(main, FALSE);
  for (UINT command : {SC_MOVE, SC_MINIMIZE, SC_CLOSE}) {
    const UINT state = GetMenuState(menu, command, MF_BYCOMMAND);
    CHECK_MSG(state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) == 0,
              "the system menu has item " + std::to_string(command) + " enabled");
  }

  CHECK(GetClassLongPtrA(main, GCLP_HBRBACKGROUND) == static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
  CHECK_MSG(GetClassLongPtrA(main, GCLP_HICON) == 0, "the class has no icon of its own");
  for (const auto& [which, size] : {std::pair{ICON_BIG, 32L}, std::pair{ICON_SMALL, 16L}}) {
    auto icon = reinterpret_cast<HICON>(SendMessageA(main, WM_GETICON, which, 0));
    ICONINFO info{};
    BITMAP bitmap{};
    const bool read = icon != nullptr && GetIconInfo(icon, &info) && GetObjectA(info.hbmColor, sizeof bitmap, &bitmap);
    if (CHECK_MSG(read, "the window has its icon of " + std::to_string(size) + " pixels")) {
      CHECK_EQ(bitmap.bmWidth, size);
      CHECK_EQ(bitmap.bmHeight, size);
    }
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  }

  // Black on white whatever the system colours, from one brush made once.
  HDC dc = CreateCompatibleDC(nullptr);
  SetTextColor(dc, RGB(1, 2, 3));
  SetBkColor(dc, RGB(4, 5, 6));
  const auto first = SendMessageA(main, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                  reinterpret_cast<LPARAM>(window.upper_box()));
  const auto second = SendMessageA(main, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                   reinterpret_cast<LPARAM>(window.lower_box()));
  CHECK_EQ(static_cast<unsigned long>(GetTextColor(dc)), static_cast<unsigned long>(RGB(0, 0, 0)));
  CHECK_EQ(static_cast<unsigned long>(GetBkColor(dc)), static_cast<unsigned long>(RGB(255, 255, 255)));
  DeleteDC(dc);
  LOGBRUSH brush{};
  CHECK(GetObjectA(reinterpret_cast<HBRUSH>(first), sizeof brush, &brush) == sizeof brush);
  CHECK_EQ(brush.lbStyle, static_cast<UINT>(BS_SOLID));
  CHECK_EQ(static_cast<unsigned long>(brush.lbColor), static_cast<unsigned long>(RGB(255, 255, 255)));
  CHECK_MSG(first == second, "the boxes' brush is made once");
}

std::string Lines(int count, const std::string& line) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\r\n";
  return text;
}

void CheckBoxTexts() {
  MainWindow window;
  if (!CHECK(window.Create(Instance(), nullptr))) return;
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
    CHECK_MSG(quorvel::ReadBoxText(box) == c.text, c.what);
  }

  quorvel::WriteBoxText(box, std::string(400, '7'));
  CHECK_MSG(SendMessageA(box, EM_GETLINECOUNT, 0, 0) > 1, "a long line wraps on the screen");

  // A write shows the text from its first line with the caret at the start,
  // however the box was scrolled and selected before.
  quorvel::WriteBoxText(box, Lines(100, "0123456789"));
  SendMessageA(box, EM_SETSEL, 500, 520);
  SendMessageA(box, EM_SCROLLCARET, 0, 0);
  CHECK(SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0) > 0);
  quorvel::WriteBoxText(box, Lines(100, "9876543210"));
  DWORD start = 1, end = 1;
  SendMessageA(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  CHECK_EQ(start, 0UL);
  CHECK_EQ(end, 0UL);
  CHECK_EQ(SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0), 0LL);
}

}  // namespace

int main() {
  CheckCreatedEvent();
  CheckCreatedEventMayCloseTheWindow();
  CheckFontsIconsAndColours();
  CheckBoxTexts();
  return check::Summary();
}
