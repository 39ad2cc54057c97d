/*
 * Keeps one process-wide SkinLook that installs a per-thread WH_CALLWNDPROC hook and holds a table
 * from window handles to Control records. SetSkinStyle always switches off first, then SwitchOn
 * installs the hook and walks the thread's existing windows. Both the hook and the walk reach
 * TakeOver, which classifies a window, records it and puts SkinProc in front of its procedure.
 * SkinProc later reads the same table through Find and drops entries through Forget. SwitchOn
 * stores hook_ as it finds it, so the SwitchOff that runs first keeps a single hook.
 */
#include "win32/skin_look.h"

#include <commctrl.h>

#include "win32/skin.h"
#include "win32/skin_procedures.h"

namespace quorvel::skin {
namespace {

bool ClassIs(HWND hwnd, const char* name) {
  char buffer[64] = {};
  // A null handle, as GetParent gives for a top-level window, never matches. Names compare
  // case-insensitively, so "BUTTON" matches "Button".
  return hwnd && GetClassNameA(hwnd, buffer, sizeof buffer) > 0 && lstrcmpiA(buffer, name) == 0;
}

LRESULT CALLBACK OnCallWndProc(int code, WPARAM wparam, LPARAM lparam) {
  SkinLook& look = SkinLook::Instance();
  if (code == HC_ACTION) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lparam);
    // The hook runs before the window's own procedure, so at WM_CREATE the control has not handled
    // its creation yet and CREATESTRUCT still holds the style it was created with.
    if (message->message == WM_CREATE && message->lParam) {
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(message->lParam);
      look.TakeOver(message->hwnd, create->style);
    }
  }
  return CallNextHookEx(look.hook(), code, wparam, lparam);
}

}  // namespace

SkinLook& SkinLook::Instance() {
  static SkinLook look;
  return look;
}

SkinLook::~SkinLook() {
  if (hook_) UnhookWindowsHookEx(hook_);
}

void SkinLook::SwitchOn(const Scheme& scheme) {
  scheme_ = &scheme;
  hook_ = SetWindowsHookExA(WH_CALLWNDPROC, OnCallWndProc, nullptr, GetCurrentThreadId());
  // Top-level windows are taken over first and then their descendants, with no created style known
  // for any of them.
  EnumThreadWindows(GetCurrentThreadId(), &SkinLook::TakeOverTree, 0);
}

void SkinLook::SwitchOff() {
  if (hook_) UnhookWindowsHookEx(hook_);
  hook_ = nullptr;
  scheme_ = nullptr;
  for (auto it = controls_.begin(); it != controls_.end();) {
    const HWND hwnd = it->first;
    Control& control = it->second;
    // A control is restored only while SkinProc is still its current procedure. Otherwise the
    // subclass above would lose its chain, so the entry stays as passive and SkinProc keeps
    // forwarding for it.
    if (!control.passive && GetWindowLongPtrA(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(SkinProc)) {
      SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(control.original));
      it = controls_.erase(it);
    } else {
      control.passive = true;
      ++it;
    }
    // The control is redrawn in both cases, so its own look shows at once.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
  }
}

void SkinLook::TakeOver(HWND hwnd, LONG_PTR created_style) {
  if (!scheme_) return;
  if (auto it = controls_.find(hwnd); it != controls_.end()) {
    // Still in the chain from an earlier switch-on: wake it, never stack a
    // second subclass on top.
    if (it->second.passive) {
      it->second.passive = false;
      // While the entry was passive, SkinProc forwarded focus and enable messages without
      // recording them, so both are read afresh here.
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
  // The entry goes in before the procedure is swapped, so SkinProc finds the control from its
  // first message. An unordered_map keeps `entry` valid across later insertions.
  auto& entry = controls_.emplace(hwnd, control).first->second;
  entry.original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SkinProc)));
  // A zero result means the subclass failed, so the record of that window is dropped again.
  if (!entry.original) {
    controls_.erase(hwnd);
    return;
  }
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

Control* SkinLook::Find(HWND hwnd) {
  auto it = controls_.find(hwnd);
  return it == controls_.end() ? nullptr : &it->second;
}

void SkinLook::Forget(HWND hwnd) { controls_.erase(hwnd); }

BOOL CALLBACK SkinLook::TakeOverTree(HWND top, LPARAM) {
  Instance().TakeOver(top, 0);
  // EnumChildWindows visits every descendant, not only direct children, so controls nested inside
  // inner windows are reached too.
  EnumChildWindows(top, &SkinLook::TakeOverOne, 0);
  return TRUE;
}

BOOL CALLBACK SkinLook::TakeOverOne(HWND child, LPARAM) {
  Instance().TakeOver(child, 0);
  return TRUE;
}

bool SkinLook::IsPushButton(HWND hwnd) {
  if (!ClassIs(hwnd, "Button")) return false;
  const LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE);
  const LONG_PTR type = style & BS_TYPEMASK;
  // BS_TYPEMASK isolates the button type, so check boxes and radio buttons fail. Bitmap and icon
  // buttons are left alone because the skin draws a text caption.
  return (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) && !(style & (BS_BITMAP | BS_ICON));
}

// An edit box created with WS_BORDER and no client edge drops WS_BORDER from
// its style and draws the line itself inside its client area (Wine does, and
// its sources say Windows does too). Such a box then keeps its text two
// pixels further in than its margins, which is still visible afterwards.
bool SkinLook::IsBorderedEdit(HWND hwnd, LONG_PTR created_style) {
  if (!ClassIs(hwnd, "Edit") || ClassIs(GetParent(hwnd), WC_IPADDRESSA)) return false;
  // Or-ing in the created style catches a box that dropped WS_BORDER after creation. From the
  // enumeration created_style is 0, so only the live styles count.
  const LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE) | created_style;
  const LONG_PTR ex_style = GetWindowLongPtrA(hwnd, GWL_EXSTYLE);
  if ((style & WS_BORDER) || (ex_style & (WS_EX_STATICEDGE | WS_EX_CLIENTEDGE))) return true;
  RECT format{};
  SendMessageA(hwnd, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  const int left_margin = LOWORD(SendMessageA(hwnd, EM_GETMARGINS, 0, 0));
  // For example, a format rectangle starting at x 3 with a left margin of 1 leaves 2 pixels, which
  // is read as a self-drawn border.
  return format.left - left_margin >= 2;
}

}  // namespace quorvel::skin

namespace quorvel {

void SetSkinStyle(int style) {
  skin::SkinLook& look = skin::SkinLook::Instance();
  // The look is always switched off first, so a repeated call releases the old hook and passive
  // entries before controls are taken again. A style with no scheme leaves the look off.
  look.SwitchOff();
  if (const Scheme* scheme = SchemeForStyle(style)) look.SwitchOn(*scheme);
}

}  // namespace quorvel
