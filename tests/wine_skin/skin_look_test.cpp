// Drives the skinned look on windows of its own: push buttons, a check box,
// edit boxes with a plain border, a client edge and none. Each scheme is
// checked on the screen's pixels; switching off must give back the system's
// pixels and the controls' own window procedures.
#include <windows.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <commctrl.h>

#include "win32/skin.h"
#include "app/skin_scheme.h"
#include "tests/wine_skin/screen.h"

using namespace skin_test;
using quorvel::Scheme;
using quorvel::SchemeForStyle;
using quorvel::SetSkinStyle;

namespace {

std::string g_artifacts = ".";

// Wine notices that the pointer has left a tracked window on a timer of the
// hover time, 400 ms by default, when no other window of the thread gets the
// next mouse message.
constexpr DWORD kLeaveMs = 700;

void PumpFor(DWORD ms) {
  const DWORD until = GetTickCount() + ms;
  do {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(5);
  } while (static_cast<LONG>(until - GetTickCount()) > 0);
}

HWND MakeTopWindow(const char* title, int x, int y, int w, int h) {
  HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, "SkinTestHost", title, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, x, y, w, h,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  return hwnd;
}

HWND MakeChild(HWND parent, const char* cls, const char* text, DWORD style, DWORD ex_style, int x, int y, int w,
               int h) {
  HWND hwnd = CreateWindowExA(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  return hwnd;
}

LONG_PTR ProcOf(HWND hwnd) { return GetWindowLongPtrA(hwnd, GWLP_WNDPROC); }

ButtonLook LookOf(const Scheme& s, const Gradient& ring, const Gradient& face, bool focus_rect = false) {
  return {s.button_border, ring, face, focus_rect};
}

struct Fixture {
  HWND top;
  HWND ok;         // push button
  HWND other;      // push button, the one the mouse presses
  HWND check_box;  // "Button" too, but not a push button
  HWND bordered;   // WS_BORDER, which the box itself strips from its style
  HWND sunken;     // WS_EX_CLIENTEDGE
  HWND plain;      // no border at all
};

Fixture MakeFixture() {
  Fixture f{};
  f.top = MakeTopWindow("skin", 40, 40, 400, 220);
  f.ok = MakeChild(f.top, "Button", "OK", BS_PUSHBUTTON, 0, 10, 10, 80, 32);
  f.other = MakeChild(f.top, "Button", "Press me", BS_PUSHBUTTON, 0, 100, 10, 80, 32);
  f.check_box = MakeChild(f.top, "Button", "Check", BS_AUTOCHECKBOX, 0, 190, 10, 80, 32);
  f.bordered = MakeChild(f.top, "Edit", "bordered", WS_BORDER | ES_MULTILINE, 0, 10, 60, 150, 60);
  f.sunken = MakeChild(f.top, "Edit", "sunken", ES_MULTILINE, WS_EX_CLIENTEDGE, 170, 60, 150, 60);
  f.plain = MakeChild(f.top, "Edit", "plain", ES_MULTILINE, 0, 10, 130, 150, 60);
  return f;
}

// Keeps the caret out of every box and the pointer off every button, so that
// two captures of the same look are the same pixels.
void Settle(const Fixture& f) {
  SetFocus(f.top);
  MouseTo(1000, 740);
  PumpFor(250);
}

Capture Shot(const Fixture& f, const char* name) {
  Capture c(ScreenRect(f.top));
  c.Save(g_artifacts + "/look-" + name + ".bmp");
  return c;
}

void CheckScheme(const Fixture& f, int style, const char* name) {
  const Scheme& s = *SchemeForStyle(style);
  Settle(f);
  Capture c = Shot(f, name);
  const std::string tag = std::string("scheme ") + std::to_string(style) + " ";
  CheckButtonLayers(c, ScreenRect(f.ok), LookOf(s, s.normal_ring, s.normal_face), tag + "OK");
  CheckEditRings(c, ScreenRect(f.bordered), s.edit_border, tag + "WS_BORDER box");
  CheckEditRings(c, ScreenRect(f.sunken), s.edit_border, tag + "client-edge box");

  SetFocus(f.ok);
  PumpFor(150);
  c = Shot(f, (std::string(name) + "-focus").c_str());
  CheckButtonLayers(c, ScreenRect(f.ok), LookOf(s, s.focus_ring, s.normal_face, true), tag + "focused OK");

  // Over the focused button the ring is the hot one; off it, the focus one.
  const POINT ok = Centre(ScreenRect(f.ok));
  MouseTo(ok.x, ok.y);
  PumpFor(150);
  c = Shot(f, (std::string(name) + "-focus-hot").c_str());
  CheckButtonLayers(c, ScreenRect(f.ok), LookOf(s, s.hot_ring, s.normal_face, true), tag + "hot focused OK");
  MouseTo(1000, 740);
  PumpFor(kLeaveMs);
  c = Capture(ScreenRect(f.top));
  CheckButtonLayers(c, ScreenRect(f.ok), LookOf(s, s.focus_ring, s.normal_face, true), tag + "left focused OK");

  const RECT other_rc = ScreenRect(f.other);
  const POINT other = Centre(other_rc);
  MouseTo(other.x, other.y);
  PumpFor(150);
  const Capture hot = Shot(f, (std::string(name) + "-hot").c_str());
  CheckButtonLayers(hot, other_rc, LookOf(s, s.hot_ring, s.normal_face), tag + "hot button");

  MouseButton(true);
  PumpFor(150);
  const Capture pressed = Shot(f, (std::string(name) + "-pressed").c_str());
  CheckButtonLayers(pressed, other_rc, LookOf(s, s.pressed_ring, s.pressed_face, true), tag + "pressed button");
  CheckCaptionMoved(hot, pressed, other_rc, tag + "pressed button");
  MouseButton(false);
  PumpFor(100);
  MouseTo(1000, 740);
  PumpFor(kLeaveMs);
  c = Capture(ScreenRect(f.top));
  CheckButtonLayers(c, other_rc, LookOf(s, s.focus_ring, s.normal_face, true), tag + "released, left button");
}

TEST(SkinLook, OnAndOffInEachScheme) {
  const Fixture f = MakeFixture();
  const LONG_PTR procs[] = {ProcOf(f.ok),       ProcOf(f.other),  ProcOf(f.check_box),
                            ProcOf(f.bordered), ProcOf(f.sunken), ProcOf(f.plain)};
  Settle(f);
  const Capture system = Shot(f, "system");
  const RECT whole = ScreenRect(f.top);

  // The trap: the box drew its own border and dropped WS_BORDER from its style.
  EXPECT_TRUE(!(GetWindowLongPtrA(f.bordered, GWL_STYLE) & WS_BORDER))
      << "the WS_BORDER box has dropped WS_BORDER from GWL_STYLE, so the look must see the border otherwise";

  SetSkinStyle(1);
  EXPECT_TRUE(ProcOf(f.ok) != procs[0]);
  EXPECT_TRUE(ProcOf(f.bordered) != procs[3]);
  EXPECT_EQ(ProcOf(f.check_box), procs[2]);
  EXPECT_EQ(ProcOf(f.plain), procs[5]);
  CheckScheme(f, 1, "scheme1");

  Settle(f);
  Capture c = Capture(whole);
  EXPECT_TRUE(c.SameAs(system, ScreenRect(f.check_box))) << "the check box keeps the system look";
  EXPECT_TRUE(c.SameAs(system, ScreenRect(f.plain))) << "the borderless box keeps the system look";

  SetSkinStyle(3);
  CheckScheme(f, 3, "scheme3");

  // Twice with 2: one subclass each, so one switch-off restores every procedure.
  SetSkinStyle(2);
  SetSkinStyle(2);
  CheckScheme(f, 2, "scheme2-twice");

  SetSkinStyle(0);
  Settle(f);
  c = Shot(f, "off");
  const LONG_PTR after[] = {ProcOf(f.ok),       ProcOf(f.other),  ProcOf(f.check_box),
                            ProcOf(f.bordered), ProcOf(f.sunken), ProcOf(f.plain)};
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(after[i] == procs[i]) << "control " + std::to_string(i) + " has its own procedure back";
  // The caption of the pressed button was not clicked away: both looks show
  // the same controls, so the whole window must be the system's again.
  EXPECT_TRUE(c.SameAs(system, {whole.left, whole.top, whole.right, whole.bottom}))
      << "switched off, the window is the system's pixels again";
  DestroyWindow(f.top);
}

TEST(SkinLook, ControlsCreatedAfterSwitchOn) {
  SetSkinStyle(3);
  const Scheme& s = *SchemeForStyle(3);
  HWND top = MakeTopWindow("later", 460, 40, 300, 160);
  HWND button = MakeChild(top, "Button", "Later", BS_DEFPUSHBUTTON, 0, 10, 10, 90, 30);
  HWND box = MakeChild(top, "Edit", "", WS_BORDER | ES_MULTILINE, 0, 10, 60, 200, 40);
  HWND plain = MakeChild(top, "Edit", "", ES_MULTILINE, 0, 10, 110, 200, 40);
  const LONG_PTR edit_proc = GetClassLongPtrA(plain, GCLP_WNDPROC);
  SetFocus(top);
  MouseTo(1000, 740);
  PumpFor(250);
  const Capture c(ScreenRect(top));
  c.Save(g_artifacts + "/look-created-later.bmp");
  CheckButtonLayers(c, ScreenRect(button), LookOf(s, s.normal_ring, s.normal_face), "button created later");
  CheckEditRings(c, ScreenRect(box), s.edit_border, "box created later");
  EXPECT_TRUE(ProcOf(plain) == edit_proc) << "a borderless box created later is left alone";
  const RECT plain_rc = ScreenRect(plain);
  EXPECT_TRUE(!(c.At(plain_rc.left, plain_rc.top + 20) == s.edit_border)) << "a borderless box gets no frame";
  SetSkinStyle(0);
  DestroyWindow(top);
}

// Wine answers GetGuiResources with 0. There the count comes from the GDI
// handle table that the PEB points to (GdiSharedHandleTable, as on Windows);
// Wine's entries are 24 bytes on both widths, the object type at byte 14.
DWORD GdiObjectCount() {
  if (const DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return n;
  PROCESS_BASIC_INFORMATION info{};
  if (NtQueryInformationProcess(GetCurrentProcess(), ProcessBasicInformation, &info, sizeof info, nullptr) != 0)
    return 0;
  const auto* peb = reinterpret_cast<const BYTE*>(info.PebBaseAddress);
  const auto* table = *reinterpret_cast<const BYTE* const*>(peb + (sizeof(void*) == 8 ? 0xF8 : 0x94));
  if (!table) return 0;
  DWORD count = 0;
  for (std::size_t i = 0; i < 0x10000; ++i) count += table[i * 24 + 14] != 0;
  return count;
}

// A thousand repaints of one button must leave the GDI object count where it
// was; the time they take is printed for the record, not judged.
TEST(SkinLook, RepaintsLeakNothing) {
  HWND top = MakeTopWindow("gdi", 40, 300, 200, 80);
  HWND button = MakeChild(top, "Button", "\xd6\xd8\xbb\xe6 repaint", BS_PUSHBUTTON, 0, 10, 10, 120, 32);
  SetSkinStyle(2);
  SetFocus(button);
  PumpFor(200);
  const DWORD before = GdiObjectCount();
  LARGE_INTEGER start, end, frequency;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  for (int i = 0; i < 1000; ++i) RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  QueryPerformanceCounter(&end);
  PumpFor(100);
  const DWORD after = GdiObjectCount();
  const double us = static_cast<double>(end.QuadPart - start.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart) /
                    1000.0;
  std::printf("repaint: %.1f us per repaint over 1000; GDI objects before %lu, after %lu\n", us,
              static_cast<unsigned long>(before), static_cast<unsigned long>(after));
  EXPECT_TRUE(before > 0) << "the GDI object count can be read";
  EXPECT_TRUE(after <= before) << "GDI objects before " + std::to_string(before) + ", after " + std::to_string(after);
  SetSkinStyle(0);
  DestroyWindow(top);
}

// Writing the caption and disabling the button both make the button's own
// procedure paint; the look must still be what is seen afterwards. The
// update region is emptied at once, so what shows was drawn without a
// WM_PAINT; the pause only lets Wine put the window's pixels on the screen.
TEST(SkinLook, CaptionAndEnable) {
  const Fixture f = MakeFixture();
  SetSkinStyle(2);
  const Scheme& s = *SchemeForStyle(2);
  Settle(f);
  const Capture before(ScreenRect(f.top));
  SetWindowTextA(f.ok, "Renamed");
  ValidateRect(f.ok, nullptr);
  PumpFor(150);
  Capture c(ScreenRect(f.top));
  CheckButtonLayers(c, ScreenRect(f.ok), LookOf(s, s.normal_ring, s.normal_face), "renamed, before any paint");
  EXPECT_TRUE(!c.SameAs(before, ScreenRect(f.ok))) << "the new caption is drawn at once";
  EnableWindow(f.other, FALSE);
  ValidateRect(f.other, nullptr);
  PumpFor(150);
  c = Capture(ScreenRect(f.top));
  CheckButtonLayers(c, ScreenRect(f.other), LookOf(s, s.normal_ring, s.normal_face), "disabled");
  SetSkinStyle(0);
  DestroyWindow(f.top);
}

// A bordered box inside an IP address control stays the control's own.
TEST(SkinLook, InsideIpAddress) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_INTERNET_CLASSES};
  InitCommonControlsEx(&icc);
  HWND top = MakeTopWindow("ip", 40, 300, 300, 100);
  HWND ip = MakeChild(top, WC_IPADDRESSA, "", 0, 0, 10, 10, 200, 24);
  SetSkinStyle(2);
  HWND inner = MakeChild(ip, "Edit", "", WS_BORDER, 0, 0, 0, 40, 20);
  const LONG_PTR edit_proc = GetClassLongPtrA(inner, GCLP_WNDPROC);
  EXPECT_TRUE(ip != nullptr && ProcOf(inner) == edit_proc) << "a box inside an IP address control is not taken over";
  SetSkinStyle(0);
  DestroyWindow(top);
}

WNDPROC g_below = nullptr;
int g_through_above = 0;

LRESULT CALLBACK AboveProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  ++g_through_above;
  return CallWindowProcA(g_below, hwnd, message, wparam, lparam);
}

// Another subclass put on top of the look's must keep working when the look is
// switched off and on again, and the button must look like the system's while
// the look is off.
TEST(SkinLook, SubclassAbove) {
  const Fixture f = MakeFixture();
  Settle(f);
  const Capture system(ScreenRect(f.top));
  SetSkinStyle(2);
  g_below = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(f.ok, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AboveProc)));
  SetSkinStyle(0);
  Settle(f);
  EXPECT_TRUE(Capture(ScreenRect(f.top)).SameAs(system, ScreenRect(f.ok)))
      << "under another subclass, switched off, the button has the system look";
  g_through_above = 0;
  EXPECT_EQ(GetWindowTextLengthA(f.ok), 2);
  EXPECT_TRUE(g_through_above > 0);
  EXPECT_EQ(ProcOf(f.ok), reinterpret_cast<LONG_PTR>(AboveProc));

  SetSkinStyle(2);
  Settle(f);
  const Scheme& s = *SchemeForStyle(2);
  CheckButtonLayers(Capture(ScreenRect(f.top)), ScreenRect(f.ok), LookOf(s, s.normal_ring, s.normal_face),
                    "skinned again under another subclass");
  SetSkinStyle(0);
  DestroyWindow(f.top);
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc > 1) g_artifacts = argv[1];
  CreateDirectoryA(g_artifacts.c_str(), nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = "SkinTestHost";
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  RegisterClassA(&wc);

  return RUN_ALL_TESTS();
}
