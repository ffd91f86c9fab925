#include "image/image_receiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "image_test_util.h"

namespace dalmire {
namespace {

constexpr double kPi = 3.141592653589793;

TEST(FmDemodulator, FilterCoefficientsFollowTheWindowedSinc) {
  const auto& h = FmDemodulator::Coefficients();
  double sum = 0;
  for (int k = 0; k < 257; ++k) {
    const long double x = (k - 128) / 12.0L;
    const long double pi = 3.14159265358979323846264338327950288L;
    const long double sinc = k == 128 ? 1.0L : std::sin(pi * x) / (pi * x);
    const long double w =
        0.42L - 0.5L * std::cos(2 * pi * k / 256) + 0.08L * std::cos(4 * pi * k / 256);
    EXPECT_NEAR(h[k], static_cast<double>(sinc * w), 4e-6) << k;
    sum += h[k];
  }
  EXPECT_FLOAT_EQ(h[128], 1.0f);
  EXPECT_NEAR(h[127], 0.988372, 1e-6);
  EXPECT_NEAR(h[129], 0.988372, 1e-6);
  EXPECT_NEAR(h[120], 0.407006, 1e-6);
  EXPECT_NEAR(h[136], 0.407006, 1e-6);
  EXPECT_NEAR(h[0], 0.0, 1e-9);
  EXPECT_NEAR(h[256], 0.0, 1e-9);
  EXPECT_NEAR(sum, 11.99985, 1e-5);
}

// Bytes for `n` samples of a steady tone of `hz` (amplitude a) from a fresh demodulator.
std::vector<int> ToneBytes(double hz, float centre, int n, double a = 1.0) {
  FmDemodulator d;
  std::vector<int> out(n);
  for (int i = 0; i < n; ++i) {
    out[i] = d.Next(static_cast<float>(a * std::sin(2 * kPi * hz * i / 12000)), centre);
  }
  return out;
}

TEST(FmDemodulator, OwnOscillatorToneAndSilenceGive128) {
  for (const float centre : {350.0f, 0.0f}) {
    // Once the 257 taps hold the tone (before, the mixer's 2f products are not yet
    // filtered away).
    const auto tone = ToneBytes(centre + 1145.0, centre, 24000);
    for (int i = 257; i < 24000; ++i) ASSERT_EQ(tone[i], 128) << centre << " at " << i;
    const auto silence = ToneBytes(0.0, centre, 2000, 0.0);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(silence[i], 128) << i;
  }
}

TEST(FmDemodulator, TonesAroundTheOscillator) {
  struct Case {
    double aboveOscillator;
    int byte;
  };
  // sin(2 pi df / 12000) * 1236.48 + 128, truncated; past 255 or below 0 it is clipped.
  const Case cases[] = {{0.0, 128},   {-195.0, 1},  {187.5, 249}, {100.0, 192}, {-50.0, 95},
                        {196.6, 255}, {260.0, 255}, {-198.2, 0},  {-300.0, 0}};
  for (const float centre : {350.0f, 0.0f}) {
    for (const auto& c : cases) {
      const auto bytes = ToneBytes(centre + 1145.0 + c.aboveOscillator, centre, 3000, 0.3);
      // Past the filter's 257 taps the output is steady.
      for (int i = 300; i < 3000; ++i) {
        ASSERT_EQ(bytes[i], c.byte) << centre << " " << c.aboveOscillator << " at " << i;
      }
    }
  }
}

TEST(FmDemodulator, TransmitterLevelsComeBackAsTheirBytes) {
  struct Case {
    int level;
    int byte;
  };
  const Case cases[] = {{0, 1}, {64, 63}, {128, 126}, {192, 188}, {255, 249}};
  for (const float centre : {350.0f, 0.0f}) {
    for (const auto& c : cases) {
      TxRig rig(ImageMode::kHD);
      rig.settings.centreOffset = centre;
      Fill(*rig.canvas, Rgb(c.level, c.level, c.level));
      rig.tx.StartPicture();
      FmDemodulator d;
      for (int i = 0; i < 6000; ++i) {
        const int byte = d.Next(rig.Next(), centre);
        if (i >= 300) {
          ASSERT_EQ(byte, c.byte) << centre << " level " << c.level << " at " << i;
        }
      }
    }
  }
}

// A receiver fed with noise: every stored byte differs from its neighbours.
struct RxRig {
  ModemSettings settings;
  ModemFlags flags;
  ImageReceiver rx{settings, flags};
  std::mt19937 rng{7};
  std::normal_distribution<float> noise{0.0f, 0.5f};

  // Pushes while ImageReceiving is set, as the receive path does; returns the count.
  long Receive(ReceiveLayout layout) {
    rx.SetLayout(layout);
    rx.RestartLines();
    flags.imageReceiving = true;
    long n = 0;
    while (flags.imageReceiving.load()) {
      rx.PushSample(noise(rng));
      ++n;
    }
    return n;
  }
};

TEST(ImageReceiver, AReceptionIsHeightPlusOneLines) {
  struct Case {
    ReceiveLayout layout;
    int width, height, lineLength;
  };
  const Case cases[] = {
      {ReceiveLayout::kLoRes, 160, 120, 4800},      {ReceiveLayout::kHiRes, 320, 240, 9600},
      {ReceiveLayout::kHD, 640, 480, 19200},        {ReceiveLayout::kFax, 640, 480, 6400},
      {ReceiveLayout::kCalColour, 600, 400, 18000}, {ReceiveLayout::kCalGrey, 600, 400, 6000}};
  RxRig rig;
  for (const auto& c : cases) {
    const auto g = GeometryOf(c.layout);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
    EXPECT_EQ(g.lineLength, c.lineLength);
    // The previous reception left pos at 1; the counters run on from there.
    const int start = rig.rx.Position();
    const long pushed = rig.Receive(c.layout);
    // The wrap after the last line clears the flag with one more sample, into row 1; the
    // first 128 samples only fill the filter.
    EXPECT_EQ(pushed, static_cast<long>(c.height + 1) * c.lineLength - start + 1 + 128);
    EXPECT_EQ(rig.rx.Line(), 1);
    EXPECT_EQ(rig.rx.Position(), 1);
  }
}

TEST(ImageReceiver, LinesAreDrawnFromTheLastSampleOfEachPixel) {
  for (const ReceiveLayout layout : {ReceiveLayout::kHiRes, ReceiveLayout::kFax}) {
    RxRig rig;
    rig.Receive(layout);
    const auto g = rig.rx.Geometry();
    const std::uint8_t* plane = rig.rx.CompletedPlane();
    const std::uint32_t* picture = rig.rx.Picture();
    const long L = g.lineLength;
    const long seg = 10L * g.width;
    for (int r = 0; r <= g.height; ++r) {  // row h is drawn too, below the shown picture
      for (int x = 0; x < g.width; ++x) {
        const long i = r * L + 10L * x + 9;
        const std::uint32_t expected = g.colour ? Rgb(plane[i + 2 * seg], plane[i + seg], plane[i])
                                                : Rgb(plane[i], plane[i], plane[i]);
        ASSERT_EQ(picture[r * g.width + x], expected) << r << "," << x;
      }
    }
    // The incoming plane has the same lines.
    for (long i = 0; i < (g.height + 1) * L; i += 997) {
      ASSERT_EQ(rig.rx.IncomingPlane()[i], plane[i]) << i;
    }
  }
}

TEST(ImageReceiver, RerenderWithoutOffsetsIsTheLivePicture) {
  RxRig rig;
  // Colour and grey, full and calibration sizes.
  for (const ReceiveLayout layout : {ReceiveLayout::kLoRes, ReceiveLayout::kHiRes,
                                     ReceiveLayout::kFax, ReceiveLayout::kCalGrey}) {
    rig.rx.ClearPicture();
    rig.Receive(layout);
    std::vector<std::uint32_t> live, again;
    const PictureSize size = rig.rx.CopyPicture(live);
    EXPECT_EQ(size.width, GeometryOf(layout).width);
    EXPECT_EQ(size.height, GeometryOf(layout).height);
    rig.rx.Rerender();
    rig.rx.CopyPicture(again);
    EXPECT_EQ(live, again) << static_cast<int>(layout);
  }
}

TEST(ImageReceiver, PhaseAndSlantMoveTheSamplesRead) {
  RxRig rig;
  rig.Receive(ReceiveLayout::kHD);
  const std::uint8_t* plane = rig.rx.CompletedPlane();
  const std::uint32_t* picture = rig.rx.Picture();
  constexpr long L = 19200;
  const auto pixel = [&](long blue, long green, long red) {
    const auto at = [&](long i) -> int { return i < 0 || i >= 481 * L ? 0 : plane[i]; };
    return Rgb(at(red), at(green), at(blue));
  };
  struct Case {
    int phase, slant, row, x;
    long blue, green, red;  // indexes into the completed plane, by hand
  };
  const Case cases[] = {
      // One pixel to the left: pixel 639's blue is green's first sample, its red the next
      // row's first blue sample.
      {1, 0, 3, 0, 3 * L + 19, 3 * L + 6419, 3 * L + 12819},
      {1, 0, 3, 639, 3 * L + 6409, 3 * L + 12809, 4 * L + 9},
      {10, 0, 3, 0, 3 * L + 109, 3 * L + 6509, 3 * L + 12909},
      // Before the first stored sample and after the last: black.
      {-1, 0, 0, 0, -1, 6399, 12799},
      {2000, 0, 479, 639, 480 * L + 7199, 480 * L + 13599, 481 * L + 799},
      // Slant 20: row 0 as it was, row 10 two pixels (20 samples) to the left.
      {0, 20, 0, 5, 59, 6459, 12859},
      {0, 20, 10, 5, 10 * L + 79, 10 * L + 6479, 10 * L + 12879},
      // Slant -1: rows 0 to 19 unchanged, row 20 two samples right, row 100 ten.
      {0, -1, 19, 0, 19 * L + 9, 19 * L + 6409, 19 * L + 12809},
      {0, -1, 20, 0, 20 * L + 7, 20 * L + 6407, 20 * L + 12807},
      {0, -1, 100, 0, 100 * L - 1, 100 * L + 6399, 100 * L + 12799},
      // Both: 5 pixels left, and at row 479 with slant 3 k = (99 + 1437) / 20 = 76.
      {5, 3, 479, 2, 479 * L + 20 + 153 + 50, 479 * L + 6420 + 153 + 50,
       479 * L + 12820 + 153 + 50},
  };
  for (const auto& c : cases) {
    rig.rx.SetPhaseOffset(c.phase);
    rig.rx.SetSlantOffset(c.slant);
    rig.rx.Rerender();
    EXPECT_EQ(picture[c.row * 640 + c.x], pixel(c.blue, c.green, c.red))
        << c.phase << " " << c.slant << " " << c.row << "," << c.x;
  }
}

TEST(ImageReceiver, GreyRerenderReadsOneSegment) {
  RxRig rig;
  rig.Receive(ReceiveLayout::kCalGrey);
  const std::uint8_t* plane = rig.rx.CompletedPlane();
  rig.rx.SetPhaseOffset(1);
  rig.rx.SetSlantOffset(-40);  // row 7: k = floor(-181 / 20) = -10
  rig.rx.Rerender();
  const std::uint32_t* picture = rig.rx.Picture();
  const int last = plane[6000 + 9];  // pixel 599 + 1 is the next row's first pixel
  EXPECT_EQ(picture[599], Rgb(last, last, last));
  const int sheared = plane[7 * 6000 + 10 * 4 - 19 + 10];
  EXPECT_EQ(picture[7 * 600 + 4], Rgb(sheared, sheared, sheared));
}

TEST(ImageReceiver, ClearingAndRestartingKeepWhatTheyShould) {
  RxRig rig;
  rig.Receive(ReceiveLayout::kLoRes);
  for (int i = 0; i < 1234; ++i) rig.rx.PushSample(0.0f);
  EXPECT_EQ(rig.rx.Position(), 1235);
  rig.rx.RestartLines();
  EXPECT_EQ(rig.rx.Line(), 0);
  EXPECT_EQ(rig.rx.Position(), 1235);
  rig.rx.ClearPicture();
  for (int i = 0; i < ImageReceiver::kPictureWidth * ImageReceiver::kPictureRows; ++i) {
    ASSERT_EQ(rig.rx.Picture()[i], 0u) << i;
  }
  // The stores are not cleared: a rerender shows the last reception again.
  const std::uint8_t b = rig.rx.CompletedPlane()[9];
  rig.rx.Rerender();
  EXPECT_EQ(rig.rx.Picture()[0] & 0xFF, b);
}

TEST(ImageReceiver, LayoutsOfTheModes) {
  struct Case {
    ImageMode mode;
    bool calibration;
    std::optional<ReceiveLayout> layout;
  };
  const Case cases[] = {{ImageMode::kLoRes, false, ReceiveLayout::kLoRes},
                        {ImageMode::kHiRes, false, ReceiveLayout::kHiRes},
                        {ImageMode::kHD, false, ReceiveLayout::kHD},
                        {ImageMode::kFax, false, ReceiveLayout::kFax},
                        {ImageMode::kNone, false, std::nullopt},
                        {ImageMode::kFax, true, ReceiveLayout::kCalGrey},
                        {ImageMode::kHD, true, ReceiveLayout::kCalColour},
                        {ImageMode::kLoRes, true, ReceiveLayout::kCalColour}};
  for (const auto& c : cases) EXPECT_EQ(LayoutFor(c.mode, c.calibration), c.layout);
}

}  // namespace
}  // namespace dalmire
