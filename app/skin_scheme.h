// The colour schemes of the skinned look and the choice of a button's visual
// state. Pure data and pure functions, so that they build and test anywhere;
// app/skin.cpp turns them into GDI drawing.
#pragma once

#include <cstdint>

namespace quorvel {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  bool operator==(const Rgb&) const = default;
};

// A vertical gradient. The top edge runs from `top_left` to `top_right`; the
// two are equal except where a scheme gives two top colours. A flat colour is
// a gradient whose three colours are equal.
struct Gradient {
  Rgb top_left;
  Rgb top_right;
  Rgb bottom;

  bool operator==(const Gradient&) const = default;
  bool IsVertical() const { return top_left == top_right; }
};

struct Scheme {
  Rgb button_border;
  Gradient normal_ring;
  Gradient hot_ring;
  Gradient focus_ring;
  Gradient pressed_ring;
  Gradient normal_face;
  Gradient pressed_face;
  Rgb edit_border;
};

// SchemeForStyle() is the colour scheme of style number 1, 2 or 3, and null
// for every other number, which means the look is off.
const Scheme* SchemeForStyle(int style);

enum class VisualState { kNormal, kFocused, kHot, kPressed };

// ChooseVisualState() picks one state from a button's flags: pressed wins over
// mouse over, which wins over keyboard focus.
VisualState ChooseVisualState(bool pressed, bool hot, bool focused);

// RingGradient() is the gradient of the two-pixel band inside a button's border
// for its state; FaceGradient() fills the rest, pressed or not.
const Gradient& RingGradient(const Scheme& scheme, VisualState state);
const Gradient& FaceGradient(const Scheme& scheme, VisualState state);

}  // namespace quorvel
