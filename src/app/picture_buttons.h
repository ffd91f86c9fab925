// The picture windows' buttons as the windows draw them: captions and places in dialog
// units. What each button does is the logic's (station/picture_windows.h), by its id.
#pragma once

#include <array>

#include "image/image_modes.h"
#include "station/picture_windows.h"

namespace dalmire {

// A control at its place in dialog units (x, y, width, height).
struct DialogBox {
  int x, y, width, height;
};

// The send and webcam windows' mode choices.
struct ModeButton {
  int id;
  const char* text;
  ImageMode mode;
  DialogBox box;
};

inline constexpr std::array<ModeButton, 4> kSendModeButtons = {{
    {3204, "Lo-res image  48 sec", ImageMode::kLoRes, {452, 16, 80, 10}},
    {3205, "Hi-res image  192 sec", ImageMode::kHiRes, {452, 40, 80, 10}},
    {3206, "HD image       768 sec", ImageMode::kHD, {452, 64, 80, 10}},
    {3207, "VORQ-FAX       256 sec", ImageMode::kFax, {452, 88, 80, 10}},
}};

inline constexpr std::array<ModeButton, 4> kWebcamModeButtons = {{
    {3204, "Lo-res image", ImageMode::kLoRes, {452, 12, 56, 10}},
    {3205, "Hi-res image", ImageMode::kHiRes, {452, 32, 56, 10}},
    {3206, "HD image", ImageMode::kHD, {452, 52, 60, 10}},
    {3207, "VORQ-FAX", ImageMode::kFax, {452, 72, 56, 10}},
}};

// A button's caption and place, by its id.
struct ButtonPlace {
  int id;
  const char* text;
  DialogBox box;
};

// In the order of kReceiveModeButtons.
inline constexpr std::array<ButtonPlace, 5> kReceiveModeButtonPlaces = {{
    {3217, "Lo-res pic Start/Stop", {452, 104, 88, 14}},
    {320, "Hi-res pic Start/Stop", {452, 136, 88, 14}},
    {3215, "HD pic Start/Stop", {452, 168, 88, 14}},
    {3218, "VORQ-FAX Start/Stop", {452, 200, 88, 14}},
    {3219, "CAL CHECK", {440, 280, 50, 12}},
}};

// In the order of kCorrectionButtons.
inline constexpr std::array<ButtonPlace, 12> kCorrectionButtonPlaces = {{
    {5002, "<<<", {436, 24, 20, 12}},
    {5001, "<<", {456, 24, 16, 12}},
    {5000, "<", {472, 24, 16, 12}},
    {5003, ">", {488, 24, 16, 12}},
    {5004, ">>", {504, 24, 16, 12}},
    {5005, ">>>", {520, 24, 20, 12}},
    {5008, "///", {436, 60, 20, 12}},
    {5007, "//", {456, 60, 16, 12}},
    {5006, "/", {472, 60, 16, 12}},
    {5009, "\\", {488, 60, 16, 12}},
    {5010, "\\\\", {504, 60, 16, 12}},
    {5011, "\\\\\\", {520, 60, 20, 12}},
}};

// Every button the logic knows is drawn, and none it does not.
template <typename Logic, std::size_t N>
constexpr bool SameIds(const std::array<Logic, N>& logic, const std::array<ButtonPlace, N>& view) {
  for (std::size_t i = 0; i < N; ++i) {
    if (logic[i].id != view[i].id) return false;
  }
  return true;
}
static_assert(SameIds(kReceiveModeButtons, kReceiveModeButtonPlaces));
static_assert(SameIds(kCorrectionButtons, kCorrectionButtonPlaces));

}  // namespace dalmire
