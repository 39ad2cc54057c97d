#include "win32/main_window.h"

#include <algorithm>

#include "app/commands.h"
#include "win32/window_definition.h"
#include "engine/fatal.h"

namespace quorvel {

namespace {

const char* ClassOf(ControlKind kind) { return kind == ControlKind::kEditBox ? "EDIT" : "BUTTON"; }

// Positions in the keyboard order run through the rows backwards.
std::size_t RowAtKeyboardPosition(std::size_t position) { return kMainWindowDefinition.controls.size() - 1 - position; }

bool RegisterWindowClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXA window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kMainWindowClass;
  return RegisterClassExA(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HICON LoadProgramIcon(HINSTANCE instance, int size) {
  return static_cast<HICON>(LoadImageA(instance, "DEFAULT_ICON", IMAGE_ICON, size, size, 0));
}

}  // namespace

Text ReadBoxText(HWND box) {
  const int room = GetWindowTextLengthA(box);
  if (room <= 0) return {};
  Text text;
  Reserve(text, static_cast<std::size_t>(room) + 1);
  text.resize(static_cast<std::size_t>(room));
  // The length is an upper bound for double-byte text; the copy says how much
  // there really is.
  const int got = GetWindowTextA(box, text.data(), room + 1);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

void WriteBoxText(HWND box, const Text& text) {
  // WM_SETTEXT already leaves an edit box with the caret at the start and the
  // first line in view; a selection or scroll call after it would make Wine's
  // box lay the whole text out once more.
  SetWindowTextA(box, text.c_str());
}

MainWindow::~MainWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
  Release();
}

bool MainWindow::Create(HINSTANCE instance, const CreatedEvent& created) {
  const WindowDefinition& definition = definition_;
  if (!RegisterWindowClass(instance, WindowProc)) return false;

  // Integer division cuts toward zero, also on a screen narrower than the window.
  const int x = (GetSystemMetrics(SM_CXSCREEN) - definition.width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - definition.height) / 2;
  CreateWindowExA(definition.ex_style, kMainWindowClass, "", definition.style, x, y, definition.width,
                  definition.height, nullptr, nullptr, instance, this);
  if (window_ == nullptr) return false;

  RECT outer{};
  GetWindowRect(window_, &outer);
  if (outer.right - outer.left != definition.width || outer.bottom - outer.top != definition.height) {
    MoveWindow(window_, x, y, definition.width, definition.height, FALSE);
  }
  big_icon_ = LoadProgramIcon(instance, 32);
  small_icon_ = LoadProgramIcon(instance, 16);
  SendMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon_));
  SendMessageA(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_));
  SendMessageA(window_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  box_brush_ = CreateSolidBrush(RGB(255, 255, 255));

  // A failed start destroys the window quietly: a quit message left behind
  // would close at once the message box that reports the failure.
  if (!CreateControls(instance)) {
    DestroyWindow(window_);
    return false;
  }
  posts_quit_ = true;
  if (created) created(*this);
  return true;
}

bool MainWindow::CreateControls(HINSTANCE instance) {
  const WindowDefinition& definition = definition_;
  const auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
  for (std::size_t row = controls_.size(); row-- > 0;) {
    const ControlDefinition& control = definition.controls[row];
    const bool box = control.kind == ControlKind::kEditBox;
    HWND created = definition.create_control(
        0, ClassOf(control.kind), control.caption, box ? definition.edit_style : definition.button_style, control.x,
        control.y, control.width, control.height, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(row))), instance, nullptr);
    if (created == nullptr) return false;
    controls_[row] = created;
    SendMessageA(created, WM_SETFONT, font, FALSE);
    if (box) {
      SendMessageA(created, EM_LIMITTEXT, 0, 0);
      SendMessageA(created, EM_SETSEL, 0, 0);
    }
  }
  HWND above = HWND_TOP;
  for (HWND control : controls_) {
    SetWindowPos(control, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    above = control;
  }
  for (HWND control : controls_) ShowWindow(control, SW_SHOWNA);
  return true;
}

void MainWindow::Show() {
  if (window_ != nullptr) ShowWindow(window_, SW_SHOW);
}

void MainWindow::SetCaption(const Text& text) {
  if (window_ != nullptr) SetWindowTextA(window_, text.c_str());
}

HWND MainWindow::upper_box() const { return controls_[kUpperBoxRow]; }

HWND MainWindow::lower_box() const { return controls_[kLowerBoxRow]; }

bool MainWindow::TranslateKeyboard(const MSG& message) {
  if (window_ == nullptr || message.message != WM_KEYDOWN || message.wParam != VK_TAB) return false;
  if (message.hwnd != window_ && !IsChild(window_, message.hwnd)) return false;
  // The platform's own dialog navigation would walk the stacking order, which
  // is the keyboard order backwards; so the window walks its table itself.
  MoveFocus(GetKeyState(VK_SHIFT) < 0);
  return true;
}

void MainWindow::MoveFocus(bool backward) {
  const std::size_t count = controls_.size();
  const HWND focus = GetFocus();
  std::size_t position = backward ? 0 : count - 1;
  for (std::size_t p = 0; p < count; ++p) {
    if (controls_[RowAtKeyboardPosition(p)] == focus) position = p;
  }
  for (std::size_t step = 1; step <= count; ++step) {
    const std::size_t next = backward ? (position + count - step) % count : (position + step) % count;
    HWND control = controls_[RowAtKeyboardPosition(next)];
    if (IsWindowVisible(control) && IsWindowEnabled(control)) {
      SetFocus(control);
      return;
    }
  }
}

LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcA(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    self->controls_ = {};
    self->last_focus_ = nullptr;
    self->posts_quit_ = false;
    return DefWindowProcA(window, message, wparam, lparam);
  }
  return self->HandleMessage(message, wparam, lparam);
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(wparam);
      return 0;
    case WM_CTLCOLOREDIT:
      return OnCtlColorEdit(reinterpret_cast<HDC>(wparam));
    case WM_ACTIVATE:
      OnActivate(wparam);
      break;
    case WM_SETFOCUS:
      OnSetFocus();
      return 0;
    case WM_GETMINMAXINFO:
      OnGetMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(lparam));
      return 0;
    case WM_DESTROY:
      if (posts_quit_) PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window_, message, wparam, lparam);
}

void MainWindow::OnCommand(WPARAM wparam) {
  if (HIWORD(wparam) != BN_CLICKED) return;
  const int id = LOWORD(wparam);
  const auto& controls = definition_.controls;
  if (id < ControlId(0) || id > ControlId(controls.size() - 1)) return;
  const Command* command = controls[static_cast<std::size_t>(id - ControlId(0))].click;
  if (command == nullptr) return;

  // Reading a box costs a copy of its text, long for a pasted dump, and no
  // command looks at the box it does not read.
  BoxTexts boxes;
  if (command->reads == Box::kUpper) boxes.upper = ReadBoxText(upper_box());
  if (command->reads == Box::kLower) boxes.lower = ReadBoxText(lower_box());
  command->run(boxes);
  if (command->sets & kSetsUpper) WriteBoxText(upper_box(), boxes.upper);
  if (command->sets & kSetsLower) WriteBoxText(lower_box(), boxes.lower);
}

LRESULT MainWindow::OnCtlColorEdit(HDC dc) {
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  return reinterpret_cast<LRESULT>(box_brush_);
}

void MainWindow::OnGetMinMaxInfo(MINMAXINFO& limits) {
  // The system would hold a window to the screen's size plus its frame; on a
  // screen narrower than the window that would change its fixed size.
  const WindowDefinition& definition = definition_;
  limits.ptMaxTrackSize.x = std::max<LONG>(limits.ptMaxTrackSize.x, definition.width);
  limits.ptMaxTrackSize.y = std::max<LONG>(limits.ptMaxTrackSize.y, definition.height);
}

void MainWindow::OnActivate(WPARAM wparam) {
  if (LOWORD(wparam) != WA_INACTIVE) return;
  HWND focus = GetFocus();
  if (focus != nullptr && IsChild(window_, focus)) last_focus_ = focus;
}

void MainWindow::OnSetFocus() {
  HWND target = last_focus_ != nullptr && IsChild(window_, last_focus_) ? last_focus_ : FallbackFocus();
  if (target != nullptr) SetFocus(target);
}

// With no control focused before, the focus goes to the visible, enabled
// keyboard stop of the smallest tab order, the later row winning a tie: as
// defined, the upper box.
HWND MainWindow::FallbackFocus() const {
  HWND best = nullptr;
  int best_order = 0;
  for (std::size_t row = 0; row < controls_.size(); ++row) {
    HWND control = controls_[row];
    // The control's own bits: while the window is being shown, IsWindowVisible
    // may still answer for the hidden parent.
    const LONG style = GetWindowLongA(control, GWL_STYLE);
    if ((style & (WS_VISIBLE | WS_DISABLED | WS_TABSTOP)) != (WS_VISIBLE | WS_TABSTOP)) continue;
    const int order = definition_.controls[row].tab_order;
    if (best == nullptr || order <= best_order) {
      best = control;
      best_order = order;
    }
  }
  return best;
}

void MainWindow::Release() {
  if (box_brush_ != nullptr) DeleteObject(box_brush_);
  if (big_icon_ != nullptr) DestroyIcon(big_icon_);
  if (small_icon_ != nullptr) DestroyIcon(small_icon_);
  box_brush_ = nullptr;
  big_icon_ = small_icon_ = nullptr;
}

int RunMessageLoop(MainWindow& window) {
  MSG message{};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (window.TranslateKeyboard(message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace quorvel
