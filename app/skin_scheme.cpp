/*
 * Holds the skinned look's three colour schemes and turns a style number and a button's flags into
 * the gradients it is drawn with; the style picks the scheme, the flags fold into one visual
 * state, and that state picks the ring and face gradients.
 */
#include "app/skin_scheme.h"

namespace quorvel {
namespace {

// Vertical repeats `top` in both top corners, so IsVertical() holds; Flat repeats one colour three
// times.
constexpr Gradient Vertical(Rgb top, Rgb bottom) { return {top, top, bottom}; }
constexpr Gradient Flat(Rgb colour) { return {colour, colour, colour}; }

// The rings for hot and normal are the same in all three schemes; they stay
// spelled out per scheme so that each row reads as one complete look.
constexpr Scheme kSchemes[] = {
    {
        .button_border = {0, 60, 115},
        .normal_ring = Vertical({255, 255, 255}, {226, 223, 214}),
        .hot_ring = Vertical({255, 240, 207}, {229, 151, 0}),
        .focus_ring = Vertical({206, 231, 255}, {105, 130, 238}),
        .pressed_ring = Vertical({209, 204, 193}, {242, 241, 238}),
        .normal_face = Vertical({252, 252, 251}, {236, 235, 230}),
        .pressed_face = {{231, 227, 222}, {231, 231, 231}, {231, 227, 222}},
        .edit_border = {123, 158, 189},
    },
    {
        .button_border = {55, 98, 6},
        .normal_ring = Vertical({255, 255, 255}, {226, 223, 214}),
        .hot_ring = Vertical({255, 240, 207}, {229, 151, 0}),
        .focus_ring = Vertical({255, 240, 207}, {229, 151, 0}),
        .pressed_ring = Flat({239, 227, 206}),
        .normal_face = Vertical({252, 252, 251}, {236, 225, 201}),
        .pressed_face = Flat({239, 227, 206}),
        .edit_border = {164, 185, 127},
    },
    {
        .button_border = {0, 60, 116},
        .normal_ring = Vertical({255, 255, 255}, {226, 223, 214}),
        .hot_ring = Vertical({255, 240, 207}, {229, 151, 0}),
        .focus_ring = Vertical({206, 231, 255}, {105, 130, 238}),
        .pressed_ring = Flat({239, 227, 206}),
        .normal_face = Vertical({252, 252, 251}, {198, 197, 215}),
        .pressed_face = Vertical({179, 178, 197}, {252, 252, 251}),
        .edit_border = {198, 197, 215},
    },
};

}  // namespace

const Scheme* SchemeForStyle(int style) {
  // Style 1 maps to kSchemes[0]; zero, a negative number or anything above 3 gives null, meaning
  // the look is off.
  if (style < 1 || style > 3) return nullptr;
  return &kSchemes[style - 1];
}

VisualState ChooseVisualState(bool pressed, bool hot, bool focused) {
  // Checked in this order, so a button that is both hot and pressed draws as pressed.
  if (pressed) return VisualState::kPressed;
  if (hot) return VisualState::kHot;
  if (focused) return VisualState::kFocused;
  return VisualState::kNormal;
}

const Gradient& RingGradient(const Scheme& scheme, VisualState state) {
  switch (state) {
    case VisualState::kPressed:
      return scheme.pressed_ring;
    case VisualState::kHot:
      return scheme.hot_ring;
    case VisualState::kFocused:
      return scheme.focus_ring;
    case VisualState::kNormal:
      // kNormal falls through to the return after the switch, which also covers any value outside
      // the four named ones.
      break;
  }
  return scheme.normal_ring;
}

const Gradient& FaceGradient(const Scheme& scheme, VisualState state) {
  // Focused and hot share the normal face; only the ring shows those states.
  return state == VisualState::kPressed ? scheme.pressed_face : scheme.normal_face;
}

}  // namespace quorvel
