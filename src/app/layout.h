// Where every control of the main window's client area sits for a given client size. The
// window is designed for 927 by 518; the button row, the track bar and the display keep
// their distance from the bottom edge and the panes share the extra height half and half.
#pragma once

#include <QRect>
#include <QSize>
#include <array>

namespace dalmire {

inline constexpr int kDesignWidth = 927;
inline constexpr int kDesignHeight = 518;

// The nine picture controls in their row, left to right.
inline constexpr std::array<int, 9> kButtonRow = {314, 319, 315, 316, 317, 318, 313, 309, 308};

struct WindowLayout {
  QRect rxScreen;
  QRect heardList;
  QRect whiteStrip;
  QRect txBox;
  QRect monitorScreen;
  std::array<QRect, 9> buttons;  // in kButtonRow order
  QRect trackBar;
  int displayOrigin = 0;  // y of the display's own coordinates (client height - 518)

  QRect Button(int control) const;
};

WindowLayout ComputeLayout(QSize client);

// Where each control is first created, before the first resize lays them out.
WindowLayout CreationLayout();

}  // namespace dalmire
