/*
 * Works out where the main window's controls sit, either from the client size or as fixed starting
 * values. Both functions fill the same struct. Its buttons must stay in kButtonRow order, since
 * Button finds a control's rectangle by its index in that row.
 */
#include "app/layout.h"

namespace dalmire {

namespace {
constexpr std::array<int, 9> kButtonX = {376, 435, 494, 555, 616, 677, 737, 798, 858};
}  // namespace

QRect WindowLayout::Button(int control) const {
  for (std::size_t i = 0; i < kButtonRow.size(); ++i) {
    if (kButtonRow[i] == control) return buttons[i];
  }
  // A number outside the row gives a null rectangle, with no width or height.
  return {};
}

WindowLayout ComputeLayout(QSize client) {
  const int dx = client.width() - kDesignWidth;
  const int dy = client.height() - kDesignHeight;
  const int hy = dy / 2;  // C++ division rounds toward zero, as the layout wants
  WindowLayout l;
  // At 1027 by 618, dx and dy are 100 and hy is 50: this pane becomes 923 by 340, and the buttons
  // move down to y 590.
  l.rxScreen = QRect(0, 0, 823 + dx, 290 + hy);
  l.heardList = QRect(823 + dx, 0, 103, 288 + hy);
  l.whiteStrip = QRect(823 + dx, 273 + hy, 103, 16);
  l.txBox = QRect(0, 290 + hy, 369, 70 + hy);
  l.monitorScreen = QRect(370, 290 + hy, 556 + dx, 196 + hy);
  for (std::size_t i = 0; i < kButtonX.size(); ++i) {
    l.buttons[i] = QRect(kButtonX[i] + dx, 490 + dy, 58, 24);
  }
  l.trackBar = QRect(10, 492 + dy, 80, 20);
  l.displayOrigin = dy;
  return l;
}

WindowLayout CreationLayout() {
  WindowLayout l;
  l.rxScreen = QRect(0, 0, 823, 289);
  l.heardList = QRect(823, 0, 103, 290);
  l.whiteStrip = QRect(823, 275, 103, 15);
  l.txBox = QRect(0, 290, 369, 70);
  l.monitorScreen = QRect(370, 290, 556, 196);
  // 314, 319, 315, 316, 317, 318, 313, 309, 308
  l.buttons = {QRect(376, 490, 110, 20), QRect(435, 490, 110, 20), QRect(494, 490, 60, 21),
               QRect(554, 490, 60, 21),  QRect(616, 490, 60, 21),  QRect(677, 490, 60, 21),
               QRect(737, 490, 110, 20), QRect(798, 490, 110, 20), QRect(858, 490, 60, 20)};
  l.trackBar = QRect(10, 492, 80, 20);
  return l;
}

}  // namespace dalmire
