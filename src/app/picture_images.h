// The pictures of the button row and of the "Commands" menu, drawn by the program itself:
// one image per state of each control.
#pragma once

#include <QIcon>
#include <QPixmap>

#include "station/pane_types.h"

namespace dalmire {

inline constexpr int kButtonPictureWidth = 58;
inline constexpr int kButtonPictureHeight = 24;

// The picture control `control` shows in `state`; states a control does not have draw as
// its off picture.
QPixmap ControlPicture(int control, PictureState state);

// The state each control starts in.
PictureState InitialPicture(int control);

// The picture of an item of the "Commands" menu, by its resource name ("QUERY", ...).
QIcon CommandIcon(const char* picture, char character);

}  // namespace dalmire
