// The main window and its seven controls as data. The order of the rows is the
// definition order: it stacks the controls (an earlier row lies above a later
// one) and, reversed, it is the keyboard order.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>

#include "app/commands.h"

namespace quorvel {

enum class ControlKind { kPushButton, kEditBox };

struct ControlDefinition {
  ControlKind kind;
  const char8_t* name;
  // ANSI (GBK) bytes, as the A functions of the platform take them.
  const char* caption;
  int x;
  int y;
  int width;
  int height;
  // The command of a button's click; boxes have none.
  const Command* click;
  // The focus falls back on the keyboard stop with the smallest value.
  int tab_order;
};

struct WindowDefinition {
  int width;
  int height;
  DWORD style;
  DWORD ex_style;
  DWORD button_style;
  DWORD edit_style;
  std::array<ControlDefinition, 7> controls;
  // Makes each control. A test puts a stand-in here to make one fail.
  decltype(&CreateWindowExA) create_control = CreateWindowExA;
};

extern const WindowDefinition kMainWindowDefinition;

// Rows of the two boxes in kMainWindowDefinition.controls.
inline constexpr std::size_t kLowerBoxRow = 5;
inline constexpr std::size_t kUpperBoxRow = 6;

// A control's ID is its definition number, its row plus one.
inline int ControlId(std::size_t row) { return static_cast<int>(row) + 1; }

}  // namespace quorvel
