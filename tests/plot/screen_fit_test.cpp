// Windows open inside the available area of the screen.
#include "plot/screen_fit.h"

#include <gtest/gtest.h>

#include <ostream>

// Rectangles in failure messages as x,y widthxheight.
static void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace dalmire {
namespace {

// A frame that fits keeps its size and only moves: one 733 high at y 339 would end at 1072 on a
// 1024-high screen, so it goes up to 1024 - 733 = 291.
TEST(FitInside, MovesAndShrinksTheFrameByAsLittleAsItTakes) {
  const QRect screen(0, 0, 1280, 1024);
  const struct {
    const char* what;
    QRect available, wanted;
    // An empty QSize is -1 by -1, so the rows with {} put no lower limit on shrinking. The last
    // row does: 859 cannot shrink to 800, so the left edge is held at 0 and the right one hangs
    // over, while y becomes 600 - 520 = 80.
    QSize minimum;
    QRect placed;
  } cases[] = {
      {"inside already", screen, {100, 100, 800, 600}, {}, {100, 100, 800, 600}},
      {"the plot window's frame past the bottom",
       screen,
       {90, 339, 1108, 733},
       {},
       {90, 291, 1108, 733}},
      {"larger than the screen", screen, {50, 50, 1500, 1200}, {}, screen},
      {"saved on a screen to the right that is gone",
       screen,
       {3000, 200, 943, 575},
       {},
       {337, 200, 943, 575}},
      {"above and left of the screen", screen, {-500, -40, 943, 575}, {}, {0, 0, 943, 575}},
      {"below a panel along the top",
       {0, 32, 1280, 992},
       {10, 0, 943, 575},
       {},
       {10, 32, 943, 575}},
      {"a second screen to the right",
       {1280, 0, 1024, 768},
       {2000, 500, 943, 575},
       {},
       {1361, 193, 943, 575}},
      {"wider than the screen at its smallest: its left edge stays on it",
       {0, 0, 800, 600},
       {300, 300, 859, 520},
       {859, 520},
       {0, 80, 859, 520}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitInside(c.available, c.wanted, c.minimum), c.placed) << c.what;
  }
}

}  // namespace
}  // namespace dalmire
