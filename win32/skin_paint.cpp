/*
 * Renders a taken-over push button from its Control record and a Scheme: background, border,
 * gradient ring and face, rounded corners, focus rectangle and the laid-out caption. All of it is
 * drawn in a memory bitmap the size of the client area, then copied once to the target DC.
 * PaintButtonNow and DrawEditFrame draw straight onto a visible window; DrawEditFrame draws over
 * the whole window rectangle, including its edge outside the client area.
 */
#include "win32/skin_paint.h"

#include <string>
#include <string_view>

#include "app/skin_caption.h"
#include "win32/gdi_objects.h"
#include "win32/gradients.h"

namespace quorvel::skin {
namespace {

RECT Inset(const RECT& rc, int by) { return {rc.left + by, rc.top + by, rc.right - by, rc.bottom - by}; }

std::string CaptionOf(HWND hwnd) {
  // A little more than is drawn, so that the layout finds where the 255th
  // byte's character ends.
  std::string text(kCaptionMaxBytes + 2, '\0');
  const int got = GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()));
  // A result of zero or less leaves an empty caption.
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

}  // namespace

void PaintButton(HWND hwnd, const Control& control, const Scheme& scheme, HDC target) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  const int width = rc.right - rc.left;
  const int height = rc.bottom - rc.top;
  if (width <= 0 || height <= 0) return;

  // The query goes straight to the button's own procedure, so it does not pass through SkinProc
  // again.
  const bool pressed = (CallWindowProcA(control.original, hwnd, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
  const VisualState state = ChooseVisualState(pressed, control.hot, control.focused);

  MemoryDc memory(target);
  GdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(target, width, height));
  if (!memory.get() || !bitmap.get()) return;
  Selected canvas(memory.get(), bitmap.get());
  const HDC dc = memory.get();

  FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
  const RECT border = Inset(rc, 1);
  FillSolid(dc, border, scheme.button_border);
  // Each layer is inset further. For an 88 by 32 button the border fills 1..87 by 1..31 and the
  // ring 2..86 by 2..30, leaving a 1-pixel border; the face at 4..84 by 4..28 leaves a 2-pixel
  // ring.
  FillGradient(dc, Inset(rc, 2), RingGradient(scheme, state));
  const RECT face = Inset(rc, 4);
  FillGradient(dc, face, FaceGradient(scheme, state));

  const COLORREF button_face = GetSysColor(COLOR_BTNFACE);
  const COLORREF border_colour = ToColorRef(scheme.button_border);
  const POINT cut[] = {{1, 1}, {width - 2, 1}, {1, height - 2}, {width - 2, height - 2}};
  // Rounds each corner: the corner pixel of the border goes back to the dialog face colour, and
  // its inward diagonal neighbour, such as (2, 2) for (1, 1), takes the border colour.
  for (const POINT& p : cut) {
    SetPixel(dc, p.x, p.y, button_face);
    SetPixel(dc, p.x + (p.x == 1 ? 1 : -1), p.y + (p.y == 1 ? 1 : -1), border_colour);
  }

  if (control.focused) {
    const RECT focus = Inset(rc, 3);
    DrawFocusRect(dc, &focus);
  }

  const auto font = reinterpret_cast<HFONT>(CallWindowProcA(control.original, hwnd, WM_GETFONT, 0, 0));
  // A null WM_GETFONT result means the system font, so the stock one is selected instead.
  Selected font_in(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, control.enabled ? RGB(0, 0, 0) : GetSysColor(COLOR_GRAYTEXT));
  // Text is clipped to the face, so long captions stop short of the ring; this is why DrawTextA
  // can run with DT_NOCLIP.
  IntersectClipRect(dc, face.left, face.top, face.right, face.bottom);

  const std::string caption = CaptionOf(hwnd);
  const auto measure = [dc](std::string_view run) {
    SIZE size{};
    GetTextExtentPoint32A(dc, run.data(), static_cast<int>(run.size()), &size);
    return static_cast<int>(size.cx);
  };
  // A pressed button moves its caption one pixel right and one pixel down.
  const int shift = state == VisualState::kPressed ? 1 : 0;
  for (const CaptionLine& line :
       LayoutCaption(caption, face.right - face.left, face.bottom - face.top, metrics.tmHeight, measure)) {
    // Each laid-out line gives a byte offset and length into `caption` and its x and y inside the
    // face.
    RECT at{face.left + line.x + shift, face.top + line.y + shift, face.right + shift, face.bottom + shift};
    DrawTextA(dc, caption.data() + line.start, static_cast<int>(line.length), &at,
              DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
  }

  // The button reaches the target in one copy, so its separate layers never show on screen one by
  // one.
  BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
}

void PaintButtonNow(HWND hwnd, const Control& control, const Scheme& scheme) {
  if (!IsWindowVisible(hwnd)) return;
  ReleasedDc dc(hwnd, GetDC(hwnd));
  if (dc.get()) PaintButton(hwnd, control, scheme, dc.get());
}

void DrawEditFrame(HWND hwnd, const Scheme& scheme) {
  if (!IsWindowVisible(hwnd)) return;
  // GetWindowDC covers the whole window, including the edge outside the client area, with (0, 0)
  // at the window's top-left corner.
  ReleasedDc dc(hwnd, GetWindowDC(hwnd));
  if (!dc.get()) return;
  RECT window;
  GetWindowRect(hwnd, &window);
  const RECT outer{0, 0, window.right - window.left, window.bottom - window.top};
  GdiObject<HBRUSH> border(CreateSolidBrush(ToColorRef(scheme.edit_border)));
  FrameRect(dc.get(), &outer, border.get());
  const RECT inner = Inset(outer, 1);
  // For a 376 by 104 box, the border ring runs along 0..376 by 0..104 and the window-coloured ring
  // inside it along 1..375 by 1..103.
  FrameRect(dc.get(), &inner, GetSysColorBrush(COLOR_WINDOW));
}

}  // namespace quorvel::skin
