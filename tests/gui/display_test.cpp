#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <vector>

#include "app/display_painter.h"
#include "app/waterfall.h"

namespace dalmire {
namespace {

constexpr Pixel kWhite = MakePixel(255, 255, 255);
constexpr Pixel kYellow = MakePixel(255, 255, 0);

TEST(BinColourTest, BrightnessSchemeAndSaturation) {
  struct Case {
    float smoothed;
    int brightness;
    bool blue;
    Pixel want;
  };
  const Case cases[] = {
      {50.0f, 0, true, MakePixel(0, 0, 0)},          // brightness 0: black
      {13.0f, 100, true, kWhite},                    // v = 260: white
      {12.0f, 100, true, MakePixel(240, 240, 255)},  // v = 240, blue doubled and capped
      {1.0f, 30, true, MakePixel(1, 1, 2)},          // 30 * 1 * 30 / 500 = 1.8 -> 1
      {1.0f, 30, false, MakePixel(1, 2, 1)},         // green scheme doubles green
      {2.0f, 50, false, MakePixel(10, 20, 10)},      // 50 * 2 * 50 / 500 = 10
      {1e30f, 100, true, kWhite},                    // huge: saturates, never wraps
      {1e30f, 100, false, kWhite},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BinColour(c.smoothed, c.brightness, c.blue), c.want)
        << c.smoothed << " " << c.brightness << " " << c.blue;
  }
}

TEST(WaterfallTest, BinWindowFollowsTheCentreOffset) {
  EXPECT_EQ(FirstBin(350.0f), 374);
  EXPECT_EQ(EndBin(350.0f), 719);
  EXPECT_EQ(FirstBin(0.0f), 255);
  EXPECT_EQ(EndBin(0.0f), 600);
}

class WaterfallLineTest : public ::testing::Test {
 protected:
  WaterfallLineTest() : spectrum_(1328, 0.0f), markers_(1328, 0.0f) {
    in_.smoothed = spectrum_.data();
    in_.peakMarkers = markers_.data();
    in_.brightness = 100;
  }
  std::vector<float> spectrum_;
  std::vector<float> markers_;
  DisplayInputs in_;
  Waterfall waterfall_;
};

TEST_F(WaterfallLineTest, NewestLineOnTopMarkerYellowOlderLinesScrollDown) {
  spectrum_[374] = 13.0f;  // first column at 1500 Hz centre
  markers_[400] = 255.0f;
  waterfall_.AddLine(in_);
  EXPECT_EQ(waterfall_.Row(0)[0], kWhite);
  EXPECT_EQ(waterfall_.Row(0)[26], kYellow);
  EXPECT_EQ(waterfall_.Row(1)[0], kWhite);  // row 0 is copied down as the scroll happens

  spectrum_[374] = 0.0f;
  markers_[400] = 0.0f;
  in_.symbolMarker = false;
  markers_[401] = 255.0f;
  waterfall_.AddLine(in_);
  EXPECT_EQ(waterfall_.Row(0)[0], MakePixel(0, 0, 0));
  EXPECT_EQ(waterfall_.Row(0)[27], MakePixel(0, 0, 0));  // marker off: the bin's own colour
  EXPECT_EQ(waterfall_.Row(2)[0], kWhite);
  EXPECT_EQ(waterfall_.Row(2)[26], kYellow);

  // A new centre moves the window by 119 bins; the lines already drawn stay.
  in_.centreOffset = 0.0f;
  spectrum_[255] = 13.0f;
  waterfall_.AddLine(in_);
  EXPECT_EQ(waterfall_.Row(0)[0], kWhite);
  EXPECT_EQ(waterfall_.Row(3)[26], kYellow);
}

class DrawDisplayTest : public WaterfallLineTest {
 protected:
  QRgb At(int x, int y) const { return image_.pixel(x, y) | 0xFF000000u; }
  void Draw(int height = 518) {
    image_ = QImage(927, height, QImage::Format_RGB32);
    DrawDisplay(image_, waterfall_, in_, DefaultDisplayFonts());
  }
  QImage image_;
};

TEST_F(DrawDisplayTest, WaterfallMeterSquelchLineAndBandMarks) {
  spectrum_[374] = 13.0f;
  in_.signalLevel = 400;
  in_.squelchLevel = 425;
  for (const int height : {518, 618}) {
    SCOPED_TRACE(height);
    Draw(height);
    const int e = height - 518;
    EXPECT_EQ(At(600, 100), kDarkGrey);        // the ground
    EXPECT_EQ(At(60, e + 370), kWhite);        // newest line, bin 374 at x = 60
    EXPECT_EQ(At(115, e + 400), 0xFFFFFF00u);  // receive band mark
    EXPECT_EQ(At(270, e + 400), 0xFFFFFF00u);
    EXPECT_EQ(At(10, e + 450), 0xFF00B000u);  // meter bar below the signal level
    EXPECT_EQ(At(10, e + 390), 0xFF505050u);  // meter ground above it
    for (const int y : {423, 425, 427}) EXPECT_EQ(At(17, e + y), 0xFFFFFF00u) << y;  // squelch
    EXPECT_NE(At(17, e + 420), 0xFFFFFF00u);
    EXPECT_EQ(At(6, e + 425), 0xFF00B000u);  // the line spans x 7..26 only
  }
}

// The meter's labels, "dB" above " 10" above "  0" and so on, do not touch: a blank row
// lies between each two.
TEST_F(DrawDisplayTest, MeterLabelsStandApart) {
  // Their places are made for a character cell 13 pixels high.
  EXPECT_LE(QFontMetrics(DefaultDisplayFonts().meter).height(), 13);
  Draw();
  std::vector<bool> inked(518, false);
  for (int y = 355; y < 460; ++y) {
    for (int x = 32; x < 54; ++x) {
      if (qGray(At(x, y)) > 128) inked[y] = true;
    }
  }
  // Rows holding ink, grouped into runs: one run per label.
  std::vector<std::pair<int, int>> runs;
  for (int y = 355; y < 460; ++y) {
    if (!inked[y]) continue;
    if (!runs.empty() && runs.back().second == y - 1) {
      runs.back().second = y;
    } else {
      runs.push_back({y, y});
    }
  }
  std::string seen;
  for (const auto& [from, to] : runs)
    seen += std::to_string(from) + ".." + std::to_string(to) + " ";
  ASSERT_EQ(runs.size(), 5u) << seen;  // " dB", " 10", "  0", "-10", "-20"
  EXPECT_LT(runs[0].second, 374);
  EXPECT_GE(runs[1].first, 374);
}

TEST_F(DrawDisplayTest, SpeedBarColoursByRunLength) {
  auto row = [&](int from, int to, QRgb colour) {
    // Dotted: every other pixel of the row carries the colour.
    int hits = 0;
    for (int x = from; x < to; ++x) hits += At(x, 495) == colour ? 1 : 0;
    return hits;
  };
  in_.symbolRunAverage = 0.0f;
  Draw();
  EXPECT_GT(row(145, 358, 0xFF888888u), 100);
  EXPECT_EQ(row(140, 400, 0xFF00FF00u), 0);

  in_.symbolRunAverage = 10.0f;  // s = 95: green to 240, yellow 223..244
  Draw();
  EXPECT_GT(row(145, 223, 0xFF00FF00u), 30);
  EXPECT_GT(row(223, 244, 0xFFFFFF00u), 8);
  EXPECT_EQ(row(245, 400, 0xFFFFFF00u), 0);
  EXPECT_EQ(row(140, 400, 0xFFFF8800u), 0);

  in_.symbolRunAverage = 30.0f;  // capped at 221: green to 366, red from 307 to 372
  Draw();
  EXPECT_GT(row(145, 223, 0xFF00FF00u), 30);
  EXPECT_GT(row(307, 372, 0xFFFF0000u), 25);
  EXPECT_EQ(row(372, 400, 0xFFFF0000u), 0);
}

TEST(SquelchMeterTest, StrictBounds) {
  EXPECT_TRUE(OnSquelchMeter(6, 367, 0));
  EXPECT_FALSE(OnSquelchMeter(5, 400, 0));
  EXPECT_FALSE(OnSquelchMeter(30, 400, 0));
  EXPECT_FALSE(OnSquelchMeter(17, 366, 0));
  EXPECT_FALSE(OnSquelchMeter(17, 460, 0));
  EXPECT_TRUE(OnSquelchMeter(17, 559, 100));
}

}  // namespace
}  // namespace dalmire
