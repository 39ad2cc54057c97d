// Times a click on "↓↓转换为字节集↓↓" from press to painted result, inside the
// program's own process under Wine, and splits it into reading the boxes,
// converting and writing the lower box. Run by bench/wine-click-timing.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/commands.h"
#include "win32/main_window.h"
#include "win32/window_definition.h"
#include "tests/wine/dump_lines.h"

namespace {

double Now() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / frequency;
}

void Pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

HWND ByteSetButton(HWND window) {
  const auto& controls = quorvel::kMainWindowDefinition.controls;
  for (std::size_t row = 0; row < controls.size(); ++row) {
    if (controls[row].click == &quorvel::kConvertToByteSet) return GetDlgItem(window, quorvel::ControlId(row));
  }
  return nullptr;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  quorvel::MainWindow window;
  if (!window.Create(GetModuleHandleA(nullptr), nullptr)) return 1;
  window.Show();
  Pump();
  HWND button = ByteSetButton(window.handle());
  HWND upper = window.upper_box();
  HWND lower = window.lower_box();

  std::printf("%8s %9s | %10s %10s %10s %10s | %10s | %12s\n", "bytes", "literal", "read ms", "convert ms", "write ms",
              "paint ms", "click ms", "lines write");
  for (std::size_t bytes : {250, 1000, 4000}) {
    const std::string dump = e2e::DumpLines(bytes);
    std::vector<double> read, convert, write, paint, click, lines;
    std::size_t literal = 0;
    for (int r = 0; r < repeats; ++r) {
      quorvel::WriteBoxText(upper, dump);
      quorvel::WriteBoxText(lower, "");
      Pump();

      // The steps of a click, one by one, as the window takes them.
      double t0 = Now();
      quorvel::BoxTexts boxes{quorvel::ReadBoxText(upper), quorvel::ReadBoxText(lower)};
      double t1 = Now();
      quorvel::ConvertToByteSet(boxes);
      double t2 = Now();
      quorvel::WriteBoxText(lower, boxes.lower);
      double t3 = Now();
      UpdateWindow(lower);
      double t4 = Now();
      read.push_back(t1 - t0);
      convert.push_back(t2 - t1);
      write.push_back(t3 - t2);
      paint.push_back(t4 - t3);
      literal = boxes.lower.size();

      // The whole click through the button, until the result is painted.
      quorvel::WriteBoxText(lower, "");
      Pump();
      t0 = Now();
      SendMessageA(button, BM_CLICK, 0, 0);
      UpdateWindow(lower);
      click.push_back(Now() - t0);

      // The same number of characters written as a dump in lines: what the
      // box costs when it has no long paragraph to wrap.
      std::string same_length = e2e::DumpLines(literal / 3 + 1);
      same_length.resize(literal);
      quorvel::WriteBoxText(lower, "");
      t0 = Now();
      quorvel::WriteBoxText(lower, same_length);
      lines.push_back(Now() - t0);
      Pump();
    }
    std::printf("%8zu %9zu | %10.2f %10.2f %10.2f %10.2f | %10.2f | %12.2f\n", bytes, literal, Median(read),
                Median(convert), Median(write), Median(paint), Median(click), Median(lines));
    std::fflush(stdout);
  }
  return 0;
}
