// The window as the Wine prefix of scripts/make-wine-prefix shows it, read off
// the screen: the GUI font has the line height of Chinese Windows, so that
// both lines of every two-line caption lie inside the button's face, and the
// title bar draws its minimise and close symbols, not the letters "0" and "r"
// that a fallback face gives for them.
//
//   prefix_look_test.exe QUORVEL_EXE [ARTIFACT_DIR]
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/skin_caption.h"
#include "tests/wine/program.h"
#include "tests/wine_skin/screen.h"

namespace {

std::string g_exe;
std::string g_artifacts = ".";

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr DWORD kSettleMs = 700;

// A pixel is ink when it is this much darker, over its three channels, than
// the background it is drawn on; anti-aliased edges of thin strokes fall
// below it.
constexpr int kInkDarkness = 90;

int Sum(skin_test::Rgb c) { return c.r + c.g + c.b; }

TEST(GuiFont, NinePointLineIsTwelvePixels) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICA metrics{};
  ASSERT_TRUE(GetTextMetricsA(dc, &metrics));
  char face[LF_FACESIZE] = {};
  GetTextFaceA(dc, LF_FACESIZE, face);
  SelectObject(dc, old);
  DeleteDC(dc);
  std::printf("GUI font: %s, height %ld, ascent %ld, descent %ld\n", face, metrics.tmHeight, metrics.tmAscent,
              metrics.tmDescent);
  // Two lines of it must fit the 24 rows of a button's face.
  EXPECT_EQ(metrics.tmHeight, 12);
}

class ProgramWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = std::make_unique<e2e::Program>(g_exe);
    ASSERT_TRUE(program_->started()) << "quorvel.exe shows its window";
    // No button may be drawn hot.
    e2e::MovePointer(kScreenWidth - 8, kScreenHeight - 8);
    Sleep(kSettleMs);
    window_ = skin_test::ScreenRect(program_->window());
    shot_ = skin_test::Capture(window_);
  }

  void Save(const char* name) const { shot_.Save(g_artifacts + "/" + name); }

  std::unique_ptr<e2e::Program> program_;
  RECT window_{};
  skin_test::Capture shot_;
};

// InkRows() counts the ink of each row of `face`, against the colour of the
// row's left end, which no caption reaches.
std::vector<int> InkRows(const skin_test::Capture& shot, const RECT& face) {
  std::vector<int> rows;
  for (int y = face.top; y < face.bottom; ++y) {
    const int background = Sum(shot.At(face.left, y));
    int ink = 0;
    for (int x = face.left; x < face.right; ++x) ink += background - Sum(shot.At(x, y)) > kInkDarkness ? 1 : 0;
    rows.push_back(ink);
  }
  return rows;
}

std::string Profile(const std::vector<int>& rows) {
  std::string out;
  for (int ink : rows) out += std::to_string(ink) + " ";
  return out;
}

// InkSpan() is the first and the last row of `rows` that hold ink, or -1, -1.
std::pair<int, int> InkSpan(const std::vector<int>& rows) {
  int top = -1, bottom = -1;
  for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
    if (rows[y] == 0) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  return {top, bottom};
}

// UnclippedInk() draws `caption` as the skin lays it out in a face of
// `width` x `height`, with the GUI font but without the face's clip, into a
// bitmap that leaves `height` rows of room above and below, and gives the ink
// per row from the face's top row on (the rows above first).
std::vector<int> UnclippedInk(const std::string& caption, int width, int height) {
  const int rows = 3 * height;
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -rows;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old_bitmap = SelectObject(dc, dib);
  HGDIOBJ old_font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT all{0, 0, width, rows};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  const auto measure = [dc](std::string_view run) {
    SIZE size{};
    GetTextExtentPoint32A(dc, run.data(), static_cast<int>(run.size()), &size);
    return static_cast<int>(size.cx);
  };
  for (const quorvel::CaptionLine& line : quorvel::LayoutCaption(caption, width, height, metrics.tmHeight, measure)) {
    RECT at{line.x, height + line.y, width, rows};
    DrawTextA(dc, caption.data() + line.start, static_cast<int>(line.length), &at,
              DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
  }
  GdiFlush();
  std::vector<int> ink(static_cast<std::size_t>(rows), 0);
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
      const int sum = static_cast<int>((p >> 16 & 255) + (p >> 8 & 255) + (p & 255));
      ink[static_cast<std::size_t>(y)] += 3 * 255 - sum > kInkDarkness ? 1 : 0;
    }
  SelectObject(dc, old_font);
  SelectObject(dc, old_bitmap);
  DeleteObject(dib);
  DeleteDC(dc);
  return ink;
}

TEST_F(ProgramWindow, EveryCaptionLineLiesInsideItsFace) {
  Save("prefix-captions.bmp");
  struct Button {
    const char* name;
    int lines;
  };
  // The children in stacking order, the buttons first.
  const Button buttons[] = {
      {"清空", 1}, {"↑↑转换为十六进制↑↑", 2}, {"↓↓转换为Ascii↓↓", 2}, {"↑↑还原数据↑↑", 2}, {"↓↓转换为字节集↓↓", 2}};
  const std::vector<HWND> children = program_->ChildrenTopDown();
  ASSERT_GE(children.size(), std::size(buttons));
  for (std::size_t i = 0; i < std::size(buttons); ++i) {
    SCOPED_TRACE(buttons[i].name);
    RECT face = skin_test::ScreenRect(children[i]);
    InflateRect(&face, -4, -4);
    const int height = face.bottom - face.top;
    // Where the glyphs would reach if nothing clipped them: a line that
    // crosses the face's edge is cut there on the screen.
    const std::vector<int> unclipped = UnclippedInk(e2e::TextOf(children[i]), face.right - face.left, height);
    const auto [natural_top, natural_bottom] = InkSpan(unclipped);
    ASSERT_GE(natural_top, 0) << "the caption has ink";
    EXPECT_GE(natural_top, height) << "no line crosses the face's top edge: " << Profile(unclipped);
    EXPECT_LT(natural_bottom, 2 * height) << "no line crosses the face's bottom edge: " << Profile(unclipped);

    const std::vector<int> rows = InkRows(shot_, face);
    const auto [top, bottom] = InkSpan(rows);
    ASSERT_GE(top, 0) << "the caption shows";
    // The screen shows the glyphs where they were measured, so the measure
    // was taken with the font that the window draws in.
    EXPECT_NEAR(bottom, natural_bottom - height, 1) << "ink per row on the screen: " << Profile(rows);
    if (buttons[i].lines == 2) {
      EXPECT_LT(top, height / 2) << "the first line sits in the upper half; ink per row: " << Profile(rows);
      EXPECT_GT(bottom, height / 2) << "the second line shows; ink per row: " << Profile(rows);
    } else {
      EXPECT_NEAR(top + bottom, height - 1, 2) << "one line, centred; ink per row: " << Profile(rows);
    }
  }
}

// A glyph's dark pixels, as a mask over its bounding box.
struct Glyph {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<bool> ink;
  bool At(int x, int y) const { return ink[static_cast<std::size_t>(y) * width + x]; }
};

// DarkGlyphs() finds the groups of near-black pixels in `area`, split where a
// column holds none. Enabled title-bar buttons draw their symbol in black; the
// caption text is white on the caption colour and the buttons' edges are grey.
std::vector<Glyph> DarkGlyphs(const skin_test::Capture& shot, const RECT& area) {
  auto dark = [&](int x, int y) { return Sum(shot.At(x, y)) < 120; };
  std::vector<Glyph> glyphs;
  int x = area.left;
  while (x < area.right) {
    auto column_dark = [&](int cx) {
      for (int y = area.top; y < area.bottom; ++y)
        if (dark(cx, y)) return true;
      return false;
    };
    if (!column_dark(x)) {
      ++x;
      continue;
    }
    const int left = x;
    while (x < area.right && column_dark(x)) ++x;
    Glyph g;
    g.left = left;
    g.width = x - left;
    int top = area.bottom, bottom = area.top - 1;
    for (int y = area.top; y < area.bottom; ++y)
      for (int cx = left; cx < x; ++cx)
        if (dark(cx, y)) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    g.top = top;
    g.height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y)
      for (int cx = left; cx < x; ++cx) g.ink.push_back(dark(cx, y));
    glyphs.push_back(std::move(g));
  }
  return glyphs;
}

std::string Picture(const Glyph& g) {
  std::string out = "\n";
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) out += g.At(x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}

TEST_F(ProgramWindow, TitleBarShowsSymbolsNotLetters) {
  Save("prefix-title-bar.bmp");
  const int frame = GetSystemMetrics(SM_CYFIXEDFRAME);
  // The three buttons sit at the right end of the caption, the maximise
  // button disabled and grey; only the other two draw black.
  const RECT bar{window_.right - frame - 3 * GetSystemMetrics(SM_CXSIZE) - 4, window_.top + frame,
                 window_.right - frame, window_.top + frame + GetSystemMetrics(SM_CYCAPTION)};
  const std::vector<Glyph> glyphs = DarkGlyphs(shot_, bar);
  ASSERT_EQ(glyphs.size(), 2u) << "a black symbol on the minimise and the close button";

  const Glyph& minimise = glyphs[0];
  // Marlett's minimise symbol is a bar on the baseline; a "0" is taller than
  // it is wide.
  EXPECT_GE(minimise.width, 3 * minimise.height) << "minimise is a flat bar:" << Picture(minimise);

  const Glyph& close = glyphs[1];
  // Marlett's close symbol is an X: square, the same mirrored either way, ink
  // in all four corners. An "r" is none of these.
  EXPECT_EQ(close.width, close.height) << Picture(close);
  bool mirrored = true;
  for (int y = 0; y < close.height; ++y)
    for (int x = 0; x < close.width; ++x)
      mirrored = mirrored && close.At(x, y) == close.At(close.width - 1 - x, y) &&
                 close.At(x, y) == close.At(x, close.height - 1 - y);
  EXPECT_TRUE(mirrored) << "close is symmetric:" << Picture(close);
  const int r = close.width - 1, b = close.height - 1;
  EXPECT_TRUE(close.At(0, 0) && close.At(r, 0) && close.At(0, b) && close.At(r, b))
      << "close has ink in its corners:" << Picture(close);
}

}  // namespace

int main(int argc, char** argv) {
  int relayed = 0;
  // Only in a Wine desktop of its own does Wine draw the title bar itself.
  if (e2e::RunInOwnDesktop(kScreenWidth, kScreenHeight, relayed)) return relayed;
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::printf("usage: prefix_look_test QUORVEL_EXE [ARTIFACT_DIR]\n");
    return 100;
  }
  g_exe = argv[1];
  if (argc > 2) g_artifacts = argv[2];
  CreateDirectoryA(g_artifacts.c_str(), nullptr);
  return RUN_ALL_TESTS();
}
