// The one owner of the skinned look's hook and of its table of the controls
// taken over, for the thread that switched the look on.
#pragma once

#include <windows.h>

#include <unordered_map>

#include "app/skin_scheme.h"

namespace quorvel::skin {

enum class Kind { kPushButton, kEditBox };

// What the look keeps of a control it has taken over.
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

class SkinLook {
 public:
  static SkinLook& Instance();

  // SwitchOn() hooks the creation of the thread's windows and takes over
  // those that exist already.
  void SwitchOn(const Scheme& scheme);

  // SwitchOff() unhooks and gives every control its own procedure back, or
  // leaves it passive where another subclass sits above the look's.
  void SwitchOff();

  // TakeOver() subclasses `hwnd` when it is a push button or a bordered edit
  // box, once. `created_style` is the style the window was created with; the
  // hook has it from CREATESTRUCT, the enumeration of existing windows does not.
  void TakeOver(HWND hwnd, LONG_PTR created_style);

  Control* Find(HWND hwnd);
  void Forget(HWND hwnd);

  const Scheme* scheme() const { return scheme_; }
  HHOOK hook() const { return hook_; }

 private:
  SkinLook() = default;
  ~SkinLook();
  SkinLook(const SkinLook&) = delete;
  SkinLook& operator=(const SkinLook&) = delete;

  static BOOL CALLBACK TakeOverTree(HWND top, LPARAM);
  static BOOL CALLBACK TakeOverOne(HWND child, LPARAM);
  static bool IsPushButton(HWND hwnd);
  static bool IsBorderedEdit(HWND hwnd, LONG_PTR created_style);

  HHOOK hook_ = nullptr;
  const Scheme* scheme_ = nullptr;
  std::unordered_map<HWND, Control> controls_;
};

}  // namespace quorvel::skin
