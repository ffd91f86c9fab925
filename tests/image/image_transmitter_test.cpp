#include "image/image_transmitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "image_test_util.h"

namespace dalmire {
namespace {

// Frequency from the first and last upward zero crossings, interpolated between samples.
double MeasuredFrequency(const std::vector<float>& s) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      const double t = (i - 1) + s[i - 1] / (s[i - 1] - s[i]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return (crossings - 1) * 12000.0 / (last - first);
}

TEST(ImageTransmitter, BlackAndWhiteAreSteadyFullScaleTones) {
  struct Case {
    float centre;
    std::uint32_t colour;
    double hz;
  };
  const Case cases[] = {{350.0f, Rgb(0, 0, 0), 1300.0},
                        {350.0f, Rgb(255, 255, 255), 1682.5},
                        {0.0f, Rgb(0, 0, 0), 950.0},
                        {0.0f, Rgb(255, 255, 255), 1332.5}};
  for (const auto& c : cases) {
    TxRig rig(ImageMode::kHD);
    rig.settings.centreOffset = c.centre;
    Fill(*rig.canvas, c.colour);
    rig.tx.StartPicture();
    std::vector<float> s(24000);
    for (auto& x : s) x = rig.Next();
    // 6.28318 for 2 pi makes every tone 0.85 ppm low.
    EXPECT_NEAR(MeasuredFrequency(s), c.hz, 0.01) << c.centre << " " << c.hz;
    const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
    EXPECT_GE(*lo, -1.0f);
    EXPECT_LE(*hi, 1.0f);
    EXPECT_GT(*hi, 0.9999f);
    EXPECT_LT(*lo, -0.9999f);
  }
}

TEST(ImageTransmitter, LinesPerPictureAndTheirNotifications) {
  struct Case {
    ImageMode mode;
    int lines;
    int samplesPerLine;
    int step;
    int lastFlagged;  // lines flagged as among the last (n < s + 2)
    double seconds;
  };
  const Case cases[] = {{ImageMode::kLoRes, 120, 4800, 4, 1, 48.0},
                        {ImageMode::kHiRes, 240, 9600, 2, 1, 192.0},
                        {ImageMode::kHD, 480, 19200, 1, 2, 768.0},
                        {ImageMode::kFax, 480, 6400, 1, 2, 256.0}};
  for (const auto& c : cases) {
    TxRig rig(c.mode);
    rig.tx.StartPicture();
    const long total = static_cast<long>(c.lines) * c.samplesPerLine;
    EXPECT_DOUBLE_EQ(total / 12000.0, c.seconds);
    for (long i = 0; i < total; ++i) rig.Next();
    EXPECT_TRUE(rig.host.done.empty());
    EXPECT_EQ(rig.tx.LineCounter(), c.step);  // the last line has begun: n < s + 1
    rig.Next();
    ASSERT_EQ(rig.host.lines.size(), static_cast<std::size_t>(c.lines));
    for (int l = 0; l < c.lines; ++l) {
      const auto& line = rig.host.lines[l];
      EXPECT_EQ(line.call, static_cast<long>(l + 1) * c.samplesPerLine);
      EXPECT_EQ(line.row, c.step * l);
      EXPECT_EQ(line.last, l >= c.lines - c.lastFlagged) << l;
    }
    // Raised on the call after the last sample of the last line.
    EXPECT_EQ(rig.host.done, std::vector<long>{total + 1});
    EXPECT_EQ(rig.tx.LineCounter(), 0);
  }
}

// A canvas where every channel of every pixel, rows 480 and 481 included, tells where it
// came from.
std::uint32_t Marked(int x, int y, bool grey) {
  const auto v = [&](int ch) { return (x * 5 + y * 11 + (grey ? 0 : ch * 85)) % 256; };
  return Rgb(v(2), v(1), v(0));
}

TEST(ImageTransmitter, EachSampleReadsItsColumnRowAndColour) {
  enum Channel { kBlue, kGreen, kRed, kGrey };
  struct Case {
    ImageMode mode;
    long line;    // lines of the picture, from 0
    long sample;  // within the line, from 0
    Channel channel;
    int column;
    int row;
  };
  const Case cases[] = {
      // HD, p = sample + 1: blue of column p / 10, green from p = 6400, red from 12800.
      {ImageMode::kHD, 0, 0, kBlue, 0, 1},
      {ImageMode::kHD, 0, 9, kBlue, 1, 1},
      {ImageMode::kHD, 0, 6398, kBlue, 639, 1},
      {ImageMode::kHD, 0, 6399, kGreen, 0, 1},
      {ImageMode::kHD, 0, 6409, kGreen, 0, 1},
      {ImageMode::kHD, 0, 6410, kGreen, 1, 1},
      {ImageMode::kHD, 0, 12799, kRed, 0, 1},
      {ImageMode::kHD, 0, 19199, kRed, 639, 1},
      {ImageMode::kHD, 1, 0, kBlue, 0, 2},
      {ImageMode::kHD, 479, 100, kBlue, 10, 480},
      // Hi-res, p = 2 (sample + 1), rows 1, 3, ..., 479.
      {ImageMode::kHiRes, 0, 0, kBlue, 0, 1},
      {ImageMode::kHiRes, 0, 4, kBlue, 1, 1},
      {ImageMode::kHiRes, 0, 3199, kGreen, 0, 1},
      {ImageMode::kHiRes, 0, 9599, kRed, 639, 1},
      {ImageMode::kHiRes, 1, 0, kBlue, 0, 3},
      {ImageMode::kHiRes, 239, 0, kBlue, 0, 479},
      // Lo-res, p = 4 (sample + 1), rows 1, 5, ..., 477.
      {ImageMode::kLoRes, 0, 0, kBlue, 0, 1},
      {ImageMode::kLoRes, 0, 1, kBlue, 0, 1},
      {ImageMode::kLoRes, 0, 2, kBlue, 1, 1},
      {ImageMode::kLoRes, 0, 1599, kGreen, 0, 1},
      {ImageMode::kLoRes, 0, 3199, kRed, 0, 1},
      {ImageMode::kLoRes, 0, 4799, kRed, 639, 1},
      {ImageMode::kLoRes, 1, 0, kBlue, 0, 5},
      {ImageMode::kLoRes, 119, 4799, kRed, 639, 477},
      // Fax: the line's last sample takes column 0 of the row above.
      {ImageMode::kFax, 0, 0, kGrey, 0, 1},
      {ImageMode::kFax, 0, 6398, kGrey, 639, 1},
      {ImageMode::kFax, 0, 6399, kGrey, 0, 0},
      {ImageMode::kFax, 479, 6398, kGrey, 639, 480},
      {ImageMode::kFax, 479, 6399, kGrey, 0, 479},
  };
  for (const ImageMode mode :
       {ImageMode::kLoRes, ImageMode::kHiRes, ImageMode::kHD, ImageMode::kFax}) {
    TxRig rig(mode);
    const bool grey = mode == ImageMode::kFax;
    for (int y = 0; y < kCanvasHeight; ++y) {
      for (int x = 0; x < kCanvasWidth; ++x) {
        rig.canvas->pixels[y * kCanvasWidth + x] = Marked(x, y, grey);
      }
    }
    rig.tx.StartPicture();
    const long length = FindImageMode(mode)->lineLength;
    long done = 0;  // samples taken so far
    for (const auto& c : cases) {
      if (c.mode != mode) continue;
      const long at = c.line * length + c.sample;
      ASSERT_GE(at, done);
      for (; done < at; ++done) rig.Next();
      const double level = rig.NextLevel();
      ++done;
      const std::uint32_t pixel = Marked(c.column, c.row, grey);
      const int expected = c.channel == kGrey ? static_cast<int>(pixel & 0xFF)
                                              : static_cast<int>(pixel >> (8 * c.channel) & 0xFF);
      EXPECT_NEAR(level, expected, 0.01) << "line " << c.line << " sample " << c.sample;
    }
  }
}

TEST(ImageTransmitter, AfterThePictureTheFirstLineStartsAgain) {
  TxRig rig(ImageMode::kLoRes);
  for (int y = 0; y < kCanvasHeight; ++y) {
    for (int x = 0; x < kCanvasWidth; ++x) {
      rig.canvas->pixels[y * kCanvasWidth + x] = Marked(x, y, false);
    }
  }
  rig.tx.StartPicture();
  for (long i = 0; i < 120L * 4800; ++i) rig.Next();
  // The done call itself reads row 481 - 0 = 481 at p = 4, blue of column 0.
  EXPECT_NEAR(rig.NextLevel(), Marked(0, 481, false) & 0xFF, 0.01);
  EXPECT_EQ(rig.host.done.size(), 1u);
  EXPECT_EQ(rig.tx.LineCounter(), 0);
  // Then n is 480 again: row 1, p = 8, still column 0.
  EXPECT_NEAR(rig.NextLevel(), Marked(0, 1, false) & 0xFF, 0.01);
  EXPECT_EQ(rig.tx.LineCounter(), 480);
  EXPECT_EQ(rig.tx.Position(), 8);
}

TEST(ImageTransmitter, ACallInReceiveStopsSendingAndRewinds) {
  TxRig rig(ImageMode::kHiRes);
  for (int y = 0; y < kCanvasHeight; ++y) {
    for (int x = 0; x < kCanvasWidth; ++x) {
      rig.canvas->pixels[y * kCanvasWidth + x] = Marked(x, y, false);
    }
  }
  rig.tx.StartPicture();
  EXPECT_TRUE(rig.flags.imageSending.load());
  for (int i = 0; i < 3 * 9600 + 777; ++i) rig.Next();
  rig.flags.imageOnAir = false;
  rig.host.receiving = true;
  // The sample is still made, and it is the first of the first line.
  EXPECT_NEAR(rig.NextLevel(), Marked(0, 1, false) & 0xFF, 0.01);
  EXPECT_FALSE(rig.flags.imageSending.load());
  EXPECT_TRUE(rig.flags.imageOnAir.load());
  EXPECT_EQ(rig.tx.LineCounter(), 480);
  EXPECT_EQ(rig.tx.Position(), 2);
}

TEST(ImageTransmitter, AModeChangedDuringAPictureStaysOnTheCanvas) {
  // Hi-res counts n down by 2; switched to Lo-res at n = 2 it steps to -2, ends the
  // picture and starts again from 480.
  TxRig rig(ImageMode::kHiRes);
  Fill(*rig.canvas, Rgb(255, 255, 255));
  rig.tx.StartPicture();
  for (long i = 0; i < 239L * 9600 + 9599; ++i) rig.Next();  // up to p = 19198
  EXPECT_EQ(rig.tx.LineCounter(), 2);
  rig.mode = ImageMode::kLoRes;
  rig.Next();  // p = 19202: red of column 640, past the row
  rig.Next();  // the new line: n = -2, row 483
  EXPECT_EQ(rig.host.done.size(), 1u);
  EXPECT_NEAR(rig.NextLevel(), 255.0, 0.01);  // n = 480 again: row 1
  EXPECT_EQ(rig.tx.LineCounter(), 480);
}

TEST(ImageTransmitter, FaxGreyUsesItsThreeWeights) {
  struct Case {
    int r, g, b, grey;
  };
  // 0.30000000000000004 r + 0.6000000000000001 g + 0.1 b, rounded down.
  const Case cases[] = {{200, 200, 200, 200}, {255, 255, 255, 255}, {0, 0, 0, 0},
                        {1, 1, 1, 1},         {255, 0, 0, 76},      {0, 255, 0, 153},
                        {0, 0, 255, 25},      {10, 20, 30, 18},     {100, 50, 0, 60}};
  for (const auto& c : cases) {
    EXPECT_EQ(ImageTransmitter::FaxGrey(Rgb(c.r, c.g, c.b)), c.grey)
        << c.r << "," << c.g << "," << c.b;
  }
  TxRig rig(ImageMode::kFax);
  Fill(*rig.canvas, Rgb(200, 200, 200));
  rig.tx.StartPicture();
  EXPECT_NEAR(rig.NextLevel(), 200.0, 0.01);
}

TEST(ImageTransmitter, ANewCanvasIsReadFromTheNextSample) {
  TxRig rig(ImageMode::kHD);
  auto white = NewSendCanvas();
  Fill(*white, Rgb(255, 255, 255));
  rig.tx.StartPicture();
  EXPECT_NEAR(rig.NextLevel(), 0.0, 0.01);
  rig.tx.SetCanvas(white.get());
  EXPECT_NEAR(rig.NextLevel(), 255.0, 0.01);
}

TEST(ImageModes, LettersAndReceivedSizes) {
  struct Case {
    ImageMode mode;
    char letter;
    int width, height;
  };
  const Case cases[] = {{ImageMode::kLoRes, 'S', 160, 120},
                        {ImageMode::kHiRes, 'L', 320, 240},
                        {ImageMode::kHD, 'V', 640, 480},
                        {ImageMode::kFax, 'F', 640, 480}};
  for (const auto& c : cases) {
    const ImageModeInfo* info = FindImageMode(c.mode);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->letter, c.letter);
    EXPECT_EQ(info->width, c.width);
    EXPECT_EQ(info->height, c.height);
    // A received pixel lasts 10 samples in every mode.
    EXPECT_EQ(info->lineLength, (info->colour ? 3 : 1) * 10 * c.width);
  }
  EXPECT_EQ(FindImageMode(ImageMode::kNone), nullptr);
}

TEST(StretchOntoCanvas, AveragesTheAreaEachPixelCovers) {
  auto canvas = NewSendCanvas();
  std::fill(canvas->pixels.begin(), canvas->pixels.end(), Rgb(9, 9, 9));

  // 1280 x 960: each canvas pixel is the mean of a 2 x 2 block.
  std::vector<std::uint32_t> big(1280 * 960);
  for (int y = 0; y < 960; ++y) {
    for (int x = 0; x < 1280; ++x) big[y * 1280 + x] = Rgb(x % 2 * 100, y % 2 * 200, 40);
  }
  StretchOntoCanvas(big.data(), 1280, 960, 1280, *canvas);
  EXPECT_EQ(canvas->At(0, 0), Rgb(50, 100, 40));
  EXPECT_EQ(canvas->At(639, 479), Rgb(50, 100, 40));
  EXPECT_EQ(canvas->At(0, 480), 0u);
  EXPECT_EQ(canvas->At(639, 481), 0u);

  // 960 wide: each canvas pixel covers 1.5 source pixels. Red 0, 61, 122 repeating gives
  // (0 + 61/2) / 1.5 = 20.33 and (61/2 + 122) / 1.5 = 101.67. The stride skips a column.
  std::vector<std::uint32_t> wide(961 * 480, Rgb(255, 255, 255));
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 960; ++x) wide[y * 961 + x] = Rgb(x % 3 * 61, 0, 0);
  }
  StretchOntoCanvas(wide.data(), 960, 480, 961, *canvas);
  EXPECT_EQ(canvas->At(0, 7), Rgb(20, 0, 0));
  EXPECT_EQ(canvas->At(1, 7), Rgb(102, 0, 0));
  EXPECT_EQ(canvas->At(638, 7), Rgb(20, 0, 0));
  EXPECT_EQ(canvas->At(639, 7), Rgb(102, 0, 0));

  // 3 x 1 stretched: column 213 covers 1/3 of the first pixel and 2/3 of the second.
  const std::uint32_t tiny[3] = {Rgb(255, 255, 255), Rgb(0, 0, 0), Rgb(90, 90, 90)};
  StretchOntoCanvas(tiny, 3, 1, 3, *canvas);
  EXPECT_EQ(canvas->At(0, 0), Rgb(255, 255, 255));
  EXPECT_EQ(canvas->At(212, 479), Rgb(255, 255, 255));
  EXPECT_EQ(canvas->At(213, 200), Rgb(85, 85, 85));
  EXPECT_EQ(canvas->At(300, 0), Rgb(0, 0, 0));
  EXPECT_EQ(canvas->At(639, 479), Rgb(90, 90, 90));
  EXPECT_EQ(canvas->At(5, 480), 0u);
}

}  // namespace
}  // namespace dalmire
