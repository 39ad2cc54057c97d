// This file is compiled with GBK as its execution character set (see
// CMakeLists.txt), so the captions below are stored as the GBK bytes that the
// ANSI window functions expect under code page 936.
#include "win32/window_definition.h"

namespace quorvel {

namespace {
constexpr DWORD kChild = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP;
}

const WindowDefinition kMainWindowDefinition{
    .width = 385,
    .height = 272,
    .style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
    .ex_style = 0,
    .button_style = kChild | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | BS_MULTILINE,
    .edit_style = kChild | WS_BORDER | ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
    .controls = {{
        {ControlKind::kPushButton, u8"按钮_清空", "清空", 289, 104, 88, 32, &kClearBoxes, 0},
        {ControlKind::kPushButton, u8"按钮_ToHex", "↑↑转换为十六进制↑↑", 209, 104, 80, 32, &kConvertToHex, 0},
        {ControlKind::kPushButton, u8"按钮_ToAscii", "↓↓转换为Ascii↓↓", 137, 104, 72, 32, &kConvertToAscii, 0},
        {ControlKind::kPushButton, u8"按钮_OD转换汇编", "↑↑还原数据↑↑", 73, 104, 64, 32, &kRestoreData, 0},
        {ControlKind::kPushButton, u8"按钮_OD转换10进制", "↓↓转换为字节集↓↓", 1, 104, 72, 32, &kConvertToByteSet, 0},
        {ControlKind::kEditBox, u8"编辑框_易语言", "", 0, 134, 376, 112, nullptr, 0},
        {ControlKind::kEditBox, u8"编辑框_OD", "", 0, 0, 376, 104, nullptr, 0},
    }},
};

}  // namespace quorvel
