/*
 * Supplies SkinProc, the procedure placed in front of each taken-over control. It looks the window
 * up in SkinLook's table and forgets it at WM_NCDESTROY. While the control is passive or the look
 * is off, it forwards messages untouched; otherwise it routes push buttons to ButtonProc and edit
 * boxes to EditProc. Both forward to the control's original procedure and then paint over its
 * output after messages that may draw. Before painting they find the record again, since the
 * forwarded call may have removed it.
 */
#include "win32/skin_procedures.h"

#include <commctrl.h>

#include "win32/gdi_objects.h"
#include "win32/skin_look.h"
#include "win32/skin_paint.h"

namespace quorvel::skin {
namespace {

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
      // PaintButton fills the whole client area from its bitmap, so erasing first would only add a
      // flash of background.
      return TRUE;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      // WM_PRINTCLIENT, and WM_PAINT when a caller supplies one, pass the DC in wparam; otherwise
      // the paint cycle's own DC is used. The original procedure never receives either message.
      if (wparam) {
        PaintButton(hwnd, control, scheme, reinterpret_cast<HDC>(wparam));
      } else {
        PaintDc dc(hwnd);
        PaintButton(hwnd, control, scheme, dc.get());
      }
      return 0;
    case WM_SETFOCUS:
      // State is recorded before forwarding, so the repaint after the call already shows it.
      control.focused = true;
      break;
    case WM_KILLFOCUS:
      control.focused = false;
      break;
    case WM_ENABLE:
      control.enabled = wparam != 0;
      break;
    case WM_MOUSEMOVE:
      // Hover tracking is armed only while the button is not hot and the left mouse button is up,
      // so a drag does not turn the button hot.
      if (!control.hot && !(wparam & MK_LBUTTON)) {
        // A move read late, after the pointer has gone on, arms no tracking in
        // Wine and brings no WM_MOUSELEAVE, so the button is hot only while
        // its leave is really being watched.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
        _TrackMouseEvent(&track);
        TRACKMOUSEEVENT query{sizeof query, TME_QUERY, nullptr, 0};
        control.hot = _TrackMouseEvent(&query) && query.hwndTrack == hwnd && (query.dwFlags & TME_LEAVE);
        if (!control.hot) break;
        // The message is forwarded first and the hot look is painted at once. The second lookup
        // covers a call that removed the control.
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
  // WM_MOUSELEAVE is added here because it cleared `hot`, and the button must be repainted without
  // the hover look.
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
  // The box draws itself first. On the messages EditRedrawsAfter lists, the frame is then laid
  // over its edge again.
  const LRESULT result = CallWindowProcA(control.original, hwnd, message, wparam, lparam);
  if (EditRedrawsAfter(message)) {
    Control* still = SkinLook::Instance().Find(hwnd);
    const Scheme* scheme = SkinLook::Instance().scheme();
    if (still && !still->passive && scheme) DrawEditFrame(hwnd, *scheme);
  }
  return result;
}

}  // namespace

LRESULT CALLBACK SkinProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  SkinLook& look = SkinLook::Instance();
  Control* control = look.Find(hwnd);
  // A window with no record has no known original procedure, so the default procedure answers.
  if (!control) return DefWindowProcA(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    // The original is copied out because Forget erases the record that `control` points into;
    // WM_NCDESTROY is the last message the window gets.
    const WNDPROC original = control->original;
    look.Forget(hwnd);
    return CallWindowProcA(original, hwnd, message, wparam, lparam);
  }
  const Scheme* scheme = look.scheme();
  if (control->passive || !scheme) return CallWindowProcA(control->original, hwnd, message, wparam, lparam);
  if (control->kind == Kind::kPushButton) return ButtonProc(hwnd, *control, *scheme, message, wparam, lparam);
  return EditProc(hwnd, *control, message, wparam, lparam);
}

}  // namespace quorvel::skin
