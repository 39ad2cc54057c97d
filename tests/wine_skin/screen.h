// Screen captures, mouse input and the layer checks of a skinned button, shared
// by the Wine test drivers of the skinned look. Pixels come from the screen DC
// because the look's promise is what is on the screen, not what a control
// would print into a DC of ours.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/skin_scheme.h"

namespace skin_test {

using quorvel::Gradient;
using quorvel::Rgb;

inline std::string Describe(Rgb c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

inline Rgb FromColorRef(COLORREF c) { return {GetRValue(c), GetGValue(c), GetBValue(c)}; }

inline Rgb Inverted(Rgb c) {
  return {static_cast<std::uint8_t>(255 - c.r), static_cast<std::uint8_t>(255 - c.g),
          static_cast<std::uint8_t>(255 - c.b)};
}

// A rectangle of the screen, read in one BitBlt.
class Capture {
 public:
  Capture() = default;
  explicit Capture(const RECT& area)
      : left_(area.left), top_(area.top), width_(area.right - area.left), height_(area.bottom - area.top) {
    pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, width_, height_, screen, left_, top_, SRCCOPY);
    GdiFlush();
    std::memcpy(pixels_.data(), bits, pixels_.size() * 4);
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
  }

  // At() takes screen coordinates.
  Rgb At(int x, int y) const {
    x -= left_;
    y -= top_;
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const std::uint32_t p = pixels_[static_cast<std::size_t>(y) * width_ + x];
    return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p)};
  }

  bool SameAs(const Capture& other, const RECT& area) const {
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (!(At(x, y) == other.At(x, y))) return false;
    return true;
  }

  // Save() writes a 24-bit BMP, which every image viewer and ImageMagick read.
  void Save(const std::string& path) const {
    const int row = (width_ * 3 + 3) & ~3;
    const std::uint32_t data = static_cast<std::uint32_t>(row) * height_;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + data;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width_;
    header.biHeight = -height_;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    std::vector<unsigned char> bytes(data, 0);
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const Rgb c = At(left_ + x, top_ + y);
        unsigned char* p = &bytes[static_cast<std::size_t>(y) * row + x * 3];
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
      }
    }
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(&file, sizeof file, 1, f);
      std::fwrite(&header, sizeof header, 1, f);
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }

 private:
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

inline RECT ScreenRect(HWND hwnd) {
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  return rc;
}

#define CHECK_COLOUR(capture, x, y, want, what) ::skin_test::CheckColour(capture, x, y, want, what, __FILE__, __LINE__)

inline bool CheckColour(const Capture& capture, int x, int y, Rgb want, const std::string& what, const char* file,
                        int line) {
  const Rgb got = capture.At(x, y);
  if (!(got == want)) {
    ADD_FAILURE_AT(file, line) << what << " at " << x << "," << y << ": got " << Describe(got) << " want "
                               << Describe(want);
  }
  return got == want;
}

// What one button should show, layer by layer.
struct ButtonLook {
  Rgb border;
  Gradient ring;
  Gradient face;
  bool focus_rect = false;
};

// CheckButtonLayers() checks each layer of the button whose screen rectangle is
// `rc` at the pixels where that layer alone shows: the middle of each side of
// the two outer rings, the four cut corners, the middle of the ring band's top
// and bottom rows, the face's top and bottom rows at its left and right
// columns (clear of the caption), and the dots of the focus rectangle.
inline void CheckButtonLayers(const Capture& c, const RECT& rc, const ButtonLook& want, const std::string& name) {
  const int l = rc.left, t = rc.top, r = rc.right - 1, b = rc.bottom - 1;
  const int mx = (l + r) / 2, my = (t + b) / 2;
  const Rgb face = FromColorRef(GetSysColor(COLOR_BTNFACE));
  for (auto [x, y] : {std::pair{l, my}, {r, my}, {mx, t}, {mx, b}}) CHECK_COLOUR(c, x, y, face, name + " outer ring");
  for (auto [x, y] : {std::pair{l + 1, my}, {r - 1, my}, {mx, t + 1}, {mx, b - 1}})
    CHECK_COLOUR(c, x, y, want.border, name + " border ring");
  for (auto [x, y, dx, dy] :
       {std::tuple{l + 1, t + 1, 1, 1}, {r - 1, t + 1, -1, 1}, {l + 1, b - 1, 1, -1}, {r - 1, b - 1, -1, -1}}) {
    CHECK_COLOUR(c, x, y, face, name + " cut corner");
    CHECK_COLOUR(c, x + dx, y + dy, want.border, name + " corner inside");
  }
  CHECK_COLOUR(c, mx, t + 2, want.ring.top_left, name + " ring top row");
  CHECK_COLOUR(c, mx, b - 2, want.ring.bottom, name + " ring bottom row");
  CHECK_COLOUR(c, l + 4, t + 4, want.face.top_left, name + " face top row, left");
  CHECK_COLOUR(c, r - 4, t + 4, want.face.top_right, name + " face top row, right");
  CHECK_COLOUR(c, l + 4, b - 4, want.face.bottom, name + " face bottom row, left");
  CHECK_COLOUR(c, r - 4, b - 4, want.face.bottom, name + " face bottom row, right");

  // The focus rectangle inverts every other pixel of the row three pixels in;
  // without it that row is one colour.
  int inverted = 0, plain = 0;
  for (int x = l + 4; x < r - 4; ++x) {
    const Rgb a = c.At(x, t + 3), n = c.At(x + 1, t + 3);
    if (n == Inverted(a)) ++inverted;
    if (n == a) ++plain;
  }
  const int pairs = r - 4 - (l + 4);
  if (want.focus_rect) {
    EXPECT_TRUE(inverted == pairs) << name + " focus rectangle dotted on row 3: " + std::to_string(inverted) + " of " +
                                          std::to_string(pairs) + " pairs inverted";
  } else {
    EXPECT_TRUE(plain == pairs) << name + " no focus rectangle on row 3: " + std::to_string(plain) + " of " +
                                       std::to_string(pairs) + " pairs alike";
  }
}

// The caption's centre of ink inside the face: each pixel weighs how much
// darker it is than the face at the left end of its row, which the caption
// never reaches. Weighing by darkness instead of thresholding keeps the
// anti-aliased edges from moving the result when the face colour changes.
struct Ink {
  double x = 0;
  double y = 0;
  double mass = 0;
};

inline Ink CaptionInk(const Capture& c, const RECT& rc) {
  Ink ink;
  for (int y = rc.top + 4; y < rc.bottom - 4; ++y) {
    const Rgb face = c.At(rc.left + 4, y);
    const double background = face.r + face.g + face.b;
    for (int x = rc.left + 4; x < rc.right - 4; ++x) {
      const Rgb p = c.At(x, y);
      const double weight = std::max(0.0, background - (p.r + p.g + p.b)) / std::max(1.0, background);
      ink.x += weight * x;
      ink.y += weight * y;
      ink.mass += weight;
    }
  }
  if (ink.mass > 0) {
    ink.x /= ink.mass;
    ink.y /= ink.mass;
  }
  return ink;
}

// CheckCaptionMoved() checks that the caption of `after` is that of `before`
// moved one pixel right and one down.
inline void CheckCaptionMoved(const Capture& before, const Capture& after, const RECT& rc, const std::string& name) {
  const Ink was = CaptionInk(before, rc);
  const Ink now = CaptionInk(after, rc);
  EXPECT_TRUE(was.mass > 5 && now.mass > 5) << name + " caption has ink";
  const double dx = now.x - was.x, dy = now.y - was.y;
  char moved[64];
  std::snprintf(moved, sizeof moved, "%.2f,%.2f", dx, dy);
  EXPECT_TRUE(std::abs(dx - 1) < 0.2 && std::abs(dy - 1) < 0.2) << name + " caption moved 1,1: moved " + moved;
}

// CheckEditRings() checks the two rings that the look draws over an edit box's
// outer edge at the middle of each side it is told to look at.
inline void CheckEditRings(const Capture& c, const RECT& rc, Rgb border, const std::string& name,
                           bool top_visible = true) {
  const Rgb window = FromColorRef(GetSysColor(COLOR_WINDOW));
  const int l = rc.left, t = rc.top, r = rc.right - 1, b = rc.bottom - 1;
  const int mx = (l + r) / 2, my = (t + b) / 2;
  CHECK_COLOUR(c, l, my, border, name + " edit border, left");
  CHECK_COLOUR(c, r, my, border, name + " edit border, right");
  CHECK_COLOUR(c, mx, b, border, name + " edit border, bottom");
  CHECK_COLOUR(c, l + 1, my, window, name + " window ring, left");
  CHECK_COLOUR(c, r - 1, my, window, name + " window ring, right");
  CHECK_COLOUR(c, mx, b - 1, window, name + " window ring, bottom");
  if (top_visible) {
    CHECK_COLOUR(c, mx, t, border, name + " edit border, top");
    CHECK_COLOUR(c, mx, t + 1, window, name + " window ring, top");
  }
}

// Real input through the system's queue, as the user's mouse would give it.
inline void MouseTo(int x, int y) {
  const int w = GetSystemMetrics(SM_CXSCREEN) - 1, h = GetSystemMetrics(SM_CYSCREEN) - 1;
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = (x * 65535 + w / 2) / w;
  in.mi.dy = (y * 65535 + h / 2) / h;
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &in, sizeof in);
}

inline void MouseButton(bool down) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  SendInput(1, &in, sizeof in);
}

inline void MouseWheel(int clicks) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.mouseData = static_cast<DWORD>(clicks * WHEEL_DELTA);
  in.mi.dwFlags = MOUSEEVENTF_WHEEL;
  SendInput(1, &in, sizeof in);
}

inline POINT Centre(const RECT& rc) { return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

}  // namespace skin_test
