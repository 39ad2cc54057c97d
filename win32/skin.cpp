#include "win32/skin.h"

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <unordered_map>
#include <utility>

#include "app/skin_caption.h"
#include "app/skin_scheme.h"

namespace quorvel {
namespace {

// Scoped GDI and USER resources. Each undoes exactly what its constructor did,
// so a paint that returns early leaves nothing behind.
// A DC from GetDC or GetWindowDC, both of which ReleaseDC gives back.
class ReleasedDc {
 public:
  ReleasedDc(HWND hwnd, HDC dc) : hwnd_(hwnd), dc_(dc) {}
  ~ReleasedDc() {
    if (dc_) ReleaseDC(hwnd_, dc_);
  }
  ReleasedDc(const ReleasedDc&) = delete;
  ReleasedDc& operator=(const ReleasedDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND hwnd_;
  HDC dc_;
};

class PaintDc {
 public:
  explicit PaintDc(HWND hwnd) : hwnd_(hwnd) { BeginPaint(hwnd_, &ps_); }
  ~PaintDc() { EndPaint(hwnd_, &ps_); }
  PaintDc(const PaintDc&) = delete;
  PaintDc& operator=(const PaintDc&) = delete;
  HDC get() const { return ps_.hdc; }

 private:
  HWND hwnd_;
  PAINTSTRUCT ps_{};
};

class MemoryDc {
 public:
  explicit MemoryDc(HDC like) : dc_(CreateCompatibleDC(like)) {}
  ~MemoryDc() {
    if (dc_) DeleteDC(dc_);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

template <typename Handle>
class GdiObject {
 public:
  explicit GdiObject(Handle handle) : handle_(handle) {}
  ~GdiObject() {
    if (handle_) DeleteObject(handle_);
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  Handle get() const { return handle_; }

 private:
  Handle handle_;
};

// Selects an object into a DC and puts the previous one back, which must
// happen before either the DC or the object is deleted.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object) : dc_(dc), previous_(object ? SelectObject(dc, object) : nullptr) {}
  ~Selected() {
    if (previous_) SelectObject(dc_, previous_);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

COLORREF ToColorRef(Rgb c) { return RGB(c.r, c.g, c.b); }

TRIVERTEX Vertex(LONG x, LONG y, Rgb c) {
  return {x, y, static_cast<COLOR16>(c.r << 8), static_cast<COLOR16>(c.g << 8), static_cast<COLOR16>(c.b << 8), 0};
}

void FillSolid(HDC dc, const RECT& rc, Rgb colour) {
  GdiObject<HBRUSH> brush(CreateSolidBrush(ToColorRef(colour)));
  FillRect(dc, &rc, brush.get());
}

// GradientFill reaches the bottom colour only on the row below its rectangle
// (Wine and Windows alike interpolate over the half-open span), so the
// gradient stops one row short and the last row is the bottom colour itself.
void FillGradient(HDC dc, const RECT& rc, const Gradient& g) {
  if (rc.right <= rc.left || rc.bottom <= rc.top) return;
  const RECT last{rc.left, rc.bottom - 1, rc.right, rc.bottom};
  FillSolid(dc, last, g.bottom);
  const LONG bottom = rc.bottom - 1;
  if (bottom <= rc.top) return;
  if (g.IsVertical()) {
    TRIVERTEX v[] = {Vertex(rc.left, rc.top, g.top_left), Vertex(rc.right, bottom, g.bottom)};
    GRADIENT_RECT r{0, 1};
    GradientFill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_V);
    return;
  }
  // Across, the same half-open span: the last column is a vertical gradient
  // of its own from the top-right colour. The rest is two triangles sharing a
  // diagonal, so the top edge runs left to right and the bottom is one colour.
  const LONG right = rc.right - 1;
  FillGradient(dc, {right, rc.top, rc.right, rc.bottom}, {g.top_right, g.top_right, g.bottom});
  if (right <= rc.left) return;
  TRIVERTEX v[] = {Vertex(rc.left, rc.top, g.top_left), Vertex(right, rc.top, g.top_right),
                   Vertex(right, bottom, g.bottom), Vertex(rc.left, bottom, g.bottom)};
  GRADIENT_TRIANGLE t[] = {{0, 1, 2}, {0, 2, 3}};
  GradientFill(dc, v, 4, t, 2, GRADIENT_FILL_TRIANGLE);
}

RECT Inset(const RECT& rc, int by) { return {rc.left + by, rc.top + by, rc.right - by, rc.bottom - by}; }

bool ClassIs(HWND hwnd, const char* name) {
  char buffer[64] = {};
  return hwnd && GetClassNameA(hwnd, buffer, sizeof buffer) > 0 && lstrcmpiA(buffer, name) == 0;
}

std::string CaptionOf(HWND hwnd) {
  // A little more than is drawn, so that the layout finds where the 255th
  // byte's character ends.
  std::string text(kCaptionMaxBytes + 2, '\0');
  const int got = GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()));
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

enum class Kind { kPushButton, kEditBox };

struct Control {
  Kind kind;
  WNDPROC original;
  bool hot = false;
  bool focused = false;
  bool enabled = true;
  // Left in place when another subclass sits above ours at switch-off, since
  // unhooking from the middle of a chain would cut off the one above.
  bool passive = false;
};

LRESULT CALLBACK SkinProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK OnCallWndProc(int, WPARAM, LPARAM);

// The one owner of the hook and of the table of taken-over controls.
class SkinLook {
 public:
  static SkinLook& Instance() {
    static SkinLook look;
    return look;
  }

  void SwitchOn(const Scheme& scheme) {
    scheme_ = &scheme;
    hook_ = SetWindowsHookExA(WH_CALLWNDPROC, OnCallWndProc, nullptr, GetCurrentThreadId());
    EnumThreadWindows(GetCurrentThreadId(), &SkinLook::TakeOverTree, 0);
  }

  void SwitchOff() {
    if (hook_) UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
    scheme_ = nullptr;
    for (auto it = controls_.begin(); it != controls_.end();) {
      const HWND hwnd = it->first;
      Control& control = it->second;
      if (!control.passive && GetWindowLongPtrA(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(SkinProc)) {
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(control.original));
        it = controls_.erase(it);
      } else {
        control.passive = true;
        ++it;
      }
      RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    }
  }

  // `created_style` is the style the window was created with; the hook has it
  // from CREATESTRUCT, the enumeration of existing windows does not.
  void TakeOver(HWND hwnd, LONG_PTR created_style) {
    if (!scheme_) return;
    if (auto it = controls_.find(hwnd); it != controls_.end()) {
      // Still in the chain from an earlier switch-on: wake it, never stack a
      // second subclass on top.
      if (it->second.passive) {
        it->second.passive = false;
        it->second.focused = GetFocus() == hwnd;
        it->second.enabled = IsWindowEnabled(hwnd) != FALSE;
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
      }
      return;
    }
    Kind kind;
    if (IsPushButton(hwnd)) {
      kind = Kind::kPushButton;
    } else if (IsBorderedEdit(hwnd, created_style)) {
      kind = Kind::kEditBox;
    } else {
      return;
    }
    Control control{kind, nullptr};
    control.focused = GetFocus() == hwnd;
    control.enabled = IsWindowEnabled(hwnd) != FALSE;
    auto& entry = controls_.emplace(hwnd, control).first->second;
    entry.original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SkinProc)));
    if (!entry.original) {
      controls_.erase(hwnd);
      return;
    }
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
  }

  Control* Find(HWND hwnd) {
    auto it = controls_.find(hwnd);
    return it == controls_.end() ? nullptr : &it->second;
  }

  void Forget(HWND hwnd) { controls_.erase(hwnd); }

  const Scheme* scheme() const { return scheme_; }
  HHOOK hook() const { return hook_; }

 private:
  SkinLook() = default;
  ~SkinLook() {
    if (hook_) UnhookWindowsHookEx(hook_);
  }
  SkinLook(const SkinLook&) = delete;
  SkinLook& operator=(const SkinLook&) = delete;

  static BOOL CALLBACK TakeOverTree(HWND top, LPARAM) {
    Instance().TakeOver(top, 0);
    EnumChildWindows(top, &SkinLook::TakeOverOne, 0);
    return TRUE;
  }

  static BOOL CALLBACK TakeOverOne(HWND child, LPARAM) {
    Instance().TakeOver(child, 0);
    return TRUE;
  }

  static bool IsPushButton(HWND hwnd) {
    if (!ClassIs(hwnd, "Button")) return false;
    const LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE);
    const LONG_PTR type = style & BS_TYPEMASK;
    return (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) && !(style & (BS_BITMAP | BS_ICON));
  }

  // An edit box created with WS_BORDER and no client edge drops WS_BORDER from
  // its style and draws the line itself inside its client area (Wine does, and
  // its sources say Windows does too). Such a box then keeps its text two
  // pixels further in than its margins, which is still visible afterwards.
  static bool IsBorderedEdit(HWND hwnd, LONG_PTR created_style) {
    if (!ClassIs(hwnd, "Edit") || ClassIs(GetParent(hwnd), WC_IPADDRESSA)) return false;
    const LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE) | created_style;
    const LONG_PTR ex_style = GetWindowLongPtrA(hwnd, GWL_EXSTYLE);
    if ((style & WS_BORDER) || (ex_style & (WS_EX_STATICEDGE | WS_EX_CLIENTEDGE))) return true;
    RECT format{};
    SendMessageA(hwnd, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    const int left_margin = LOWORD(SendMessageA(hwnd, EM_GETMARGINS, 0, 0));
    return format.left - left_margin >= 2;
  }

  HHOOK hook_ = nullptr;
  const Scheme* scheme_ = nullptr;
  std::unordered_map<HWND, Control> controls_;
};

LRESULT CALLBACK OnCallWndProc(int code, WPARAM wparam, LPARAM lparam) {
  SkinLook& look = SkinLook::Instance();
  if (code == HC_ACTION) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (message->message == WM_CREATE && message->lParam) {
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(message->lParam);
      look.TakeOver(message->hwnd, create->style);
    }
  }
  return CallNextHookEx(look.hook(), code, wparam, lparam);
}

void PaintButton(HWND hwnd, const Control& control, const Scheme& scheme, HDC target) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  const int width = rc.right - rc.left;
  const int height = rc.bottom - rc.top;
  if (width <= 0 || height <= 0) return;

  const bool pressed = (CallWindowProcA(control.original, hwnd, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
  const VisualState state = ChooseVisualState(pressed, control.hot, control.focused);

  MemoryDc memory(target);
  GdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(target, width, height));
  if (!memory.get() || !bitmap.get()) return;
  Selected canvas(memory.get(), bitmap.get());
  const HDC dc = memory.get();

  FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
  const RECT border = Inset(rc, 1);
  FillSolid(dc, border, scheme.button_border);
  FillGradient(dc, Inset(rc, 2), RingGradient(scheme, state));
  const RECT face = Inset(rc, 4);
  FillGradient(dc, face, FaceGradient(scheme, state));

  const COLORREF button_face = GetSysColor(COLOR_BTNFACE);
  const COLORREF border_colour = ToColorRef(scheme.button_border);
  const POINT cut[] = {{1, 1}, {width - 2, 1}, {1, height - 2}, {width - 2, height - 2}};
  for (const POINT& p : cut) {
    SetPixel(dc, p.x, p.y, button_face);
    SetPixel(dc, p.x + (p.x == 1 ? 1 : -1), p.y + (p.y == 1 ? 1 : -1), border_colour);
  }

  if (control.focused) {
    const RECT focus = Inset(rc, 3);
    DrawFocusRect(dc, &focus);
  }

  const auto font = reinterpret_cast<HFONT>(CallWindowProcA(control.original, hwnd, WM_GETFONT, 0, 0));
  Selected font_in(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, control.enabled ? RGB(0, 0, 0) : GetSysColor(COLOR_GRAYTEXT));
  IntersectClipRect(dc, face.left, face.top, face.right, face.bottom);

  const std::string caption = CaptionOf(hwnd);
  const auto measure = [dc](std::string_view run) {
    SIZE size{};
    GetTextExtentPoint32A(dc, run.data(), static_cast<int>(run.size()), &size);
    return static_cast<int>(size.cx);
  };
  const int shift = state == VisualState::kPressed ? 1 : 0;
  for (const CaptionLine& line :
       LayoutCaption(caption, face.right - face.left, face.bottom - face.top, metrics.tmHeight, measure)) {
    RECT at{face.left + line.x + shift, face.top + line.y + shift, face.right + shift, face.bottom + shift};
    DrawTextA(dc, caption.data() + line.start, static_cast<int>(line.length), &at,
              DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
  }

  BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
}

void PaintButtonNow(HWND hwnd, const Control& control, const Scheme& scheme) {
  if (!IsWindowVisible(hwnd)) return;
  ReleasedDc dc(hwnd, GetDC(hwnd));
  if (dc.get()) PaintButton(hwnd, control, scheme, dc.get());
}

void DrawEditFrame(HWND hwnd, const Scheme& scheme) {
  if (!IsWindowVisible(hwnd)) return;
  ReleasedDc dc(hwnd, GetWindowDC(hwnd));
  if (!dc.get()) return;
  RECT window;
  GetWindowRect(hwnd, &window);
  const RECT outer{0, 0, window.right - window.left, window.bottom - window.top};
  GdiObject<HBRUSH> border(CreateSolidBrush(ToColorRef(scheme.edit_border)));
  FrameRect(dc.get(), &outer, border.get());
  const RECT inner = Inset(outer, 1);
  FrameRect(dc.get(), &inner, GetSysColorBrush(COLOR_WINDOW));
}

// The button's own procedure paints straight onto the screen on some of these
// (focus, state, caption), so the skin paints over it at once.
bool ButtonRepaintsAfter(UINT message) {
  switch (message) {
    case WM_SETTEXT:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case BM_SETSTATE:
    case BM_SETCHECK:
    case BM_SETSTYLE:
    case WM_UPDATEUISTATE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSCOLORCHANGE:
      return true;
    default:
      return false;
  }
}

LRESULT ButtonProc(HWND hwnd, Control& control, const Scheme& scheme, UINT message, WPARAM wparam, LPARAM lparam) {
  const WNDPROC original = control.original;
  switch (message) {
    case WM_ERASEBKGND:
      return TRUE;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      if (wparam) {
        PaintButton(hwnd, control, scheme, reinterpret_cast<HDC>(wparam));
      } else {
        PaintDc dc(hwnd);
        PaintButton(hwnd, control, scheme, dc.get());
      }
      return 0;
    case WM_SETFOCUS:
      control.focused = true;
      break;
    case WM_KILLFOCUS:
      control.focused = false;
      break;
    case WM_ENABLE:
      control.enabled = wparam != 0;
      break;
    case WM_MOUSEMOVE:
      if (!control.hot && !(wparam & MK_LBUTTON)) {
        // A move read late, after the pointer has gone on, arms no tracking in
        // Wine and brings no WM_MOUSELEAVE, so the button is hot only while
        // its leave is really being watched.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
        _TrackMouseEvent(&track);
        TRACKMOUSEEVENT query{sizeof query, TME_QUERY, nullptr, 0};
        control.hot = _TrackMouseEvent(&query) && query.hwndTrack == hwnd && (query.dwFlags & TME_LEAVE);
        if (!control.hot) break;
        const LRESULT result = CallWindowProcA(original, hwnd, message, wparam, lparam);
        if (Control* still = SkinLook::Instance().Find(hwnd)) PaintButtonNow(hwnd, *still, scheme);
        return result;
      }
      break;
    case WM_MOUSELEAVE:
      control.hot = false;
      break;
    default:
      break;
  }
  const LRESULT result = CallWindowProcA(original, hwnd, message, wparam, lparam);
  if (ButtonRepaintsAfter(message) || message == WM_MOUSELEAVE) {
    // The call may have switched the look off or destroyed the button.
    Control* still = SkinLook::Instance().Find(hwnd);
    const Scheme* now = SkinLook::Instance().scheme();
    if (still && !still->passive && now) PaintButtonNow(hwnd, *still, *now);
  }
  return result;
}

bool EditRedrawsAfter(UINT message) {
  switch (message) {
    case WM_PAINT:
    case WM_NCPAINT:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_MOUSEWHEEL:
    case EM_SCROLL:
    case EM_LINESCROLL:
    case EM_SCROLLCARET:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      return true;
    default:
      return false;
  }
}

LRESULT EditProc(HWND hwnd, Control& control, UINT message, WPARAM wparam, LPARAM lparam) {
  const LRESULT result = CallWindowProcA(control.original, hwnd, message, wparam, lparam);
  if (EditRedrawsAfter(message)) {
    Control* still = SkinLook::Instance().Find(hwnd);
    const Scheme* scheme = SkinLook::Instance().scheme();
    if (still && !still->passive && scheme) DrawEditFrame(hwnd, *scheme);
  }
  return result;
}

LRESULT CALLBACK SkinProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  SkinLook& look = SkinLook::Instance();
  Control* control = look.Find(hwnd);
  if (!control) return DefWindowProcA(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    const WNDPROC original = control->original;
    look.Forget(hwnd);
    return CallWindowProcA(original, hwnd, message, wparam, lparam);
  }
  const Scheme* scheme = look.scheme();
  if (control->passive || !scheme) return CallWindowProcA(control->original, hwnd, message, wparam, lparam);
  if (control->kind == Kind::kPushButton) return ButtonProc(hwnd, *control, *scheme, message, wparam, lparam);
  return EditProc(hwnd, *control, message, wparam, lparam);
}

}  // namespace

void SetSkinStyle(int style) {
  SkinLook& look = SkinLook::Instance();
  look.SwitchOff();
  if (const Scheme* scheme = SchemeForStyle(style)) look.SwitchOn(*scheme);
}

}  // namespace quorvel
