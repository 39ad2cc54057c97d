// The window procedure that the skinned look puts in place of a control's own:
// it records the control's state and has it drawn, and passes the rest on.
#pragma once

#include <windows.h>

namespace quorvel::skin {

LRESULT CALLBACK SkinProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace quorvel::skin
