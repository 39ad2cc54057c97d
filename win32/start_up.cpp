/*
 * Starts the main window, or shows an error box and gives -1 when it cannot be created. Fatal
 * errors are shown from a fixed stack buffer.
 */
#include "win32/start_up.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

int RunMainWindow(MainWindow& window, HINSTANCE instance, const MainWindow::CreatedEvent& created) {
  if (!window.Create(instance, created)) {
    MessageBoxW(nullptr, L"启动窗口载入失败！", L"Quorvel", MB_ICONERROR | MB_OK);
    return -1;
  }
  window.Show();
  return RunMessageLoop(window);
}

void ReportFatalInMessageBox(std::string_view message) {
  char text[512];
  const std::size_t length = std::min(message.size(), sizeof text - 1);
  // The view need not end in a NUL, so it is copied and terminated; a 600-byte message keeps its
  // first 511 bytes.
  std::memcpy(text, message.data(), length);
  text[length] = '\0';
  MessageBoxA(nullptr, text, "Quorvel", MB_ICONERROR | MB_OK);
}

}  // namespace quorvel
