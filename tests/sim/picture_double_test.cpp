// The simulation's picture-window stand-in: its picture files and its quality figure.
#include "sim/picture_double.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/test_run.h"
#include "image/image_transmitter.h"
#include "sim/scenario.h"

namespace dalmire {
namespace {

// The card's pixels must survive the trip through the file bit for bit. The refusals then check
// the exact message, so each bad input is turned away for the expected reason.
TEST(PictureDouble, PpmRoundTripAndRefusals) {
  const test_files::TempFolder temp(test_files::TestFolderPrefix());
  const std::filesystem::path dir = temp.path();
  const LoadedPicture card = TestCard();
  ASSERT_TRUE(WritePpm(dir / "card.ppm", card));
  std::string error;
  const auto back = ReadPpm(dir / "card.ppm", error);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 640);
  EXPECT_EQ(back->height, 480);
  EXPECT_EQ(back->pixels, card.pixels);

  struct Case {
    const char* bytes;
    const char* error;
  };
  // In order: the text variant's magic, a maximum value needing two bytes a sample, a 2 by 2
  // picture that needs 12 bytes of pixels but has 3, and an empty file.
  const Case cases[] = {{"P3\n2 2\n255\n", "not a binary PPM picture"},
                        {"P6\n2 2\n65535\n", "not a binary PPM picture"},
                        {"P6\n2 2\n255\nabc", "the picture ends early"},
                        {"", "not a binary PPM picture"}};
  for (const Case& c : cases) {
    // The unnamed stream closes at the end of this statement, so the bytes are on file before
    // ReadPpm opens it.
    std::ofstream(dir / "bad.ppm", std::ios::binary | std::ios::trunc) << c.bytes;
    // The first two cases share a message, so without this the second could pass on text left by
    // the first.
    error.clear();
    EXPECT_FALSE(ReadPpm(dir / "bad.ppm", error));
    EXPECT_EQ(error, c.error);
  }
}

// A clean Hi-res picture received from a few lines into its first line: the figure finds
// the alignment and stays near the modem's clean figure; an unrelated picture scores low.
TEST(PictureDouble, PsnrFindsTheAlignment) {
  ModemSettings settings;
  ModemFlags flags;
  const std::atomic<ImageMode> mode{ImageMode::kHiRes};
  struct Silent : ImageTransmitHost {
    bool StationReceiving() override { return false; }
    void LineSent(int, bool) override {}
    void PictureDone() override {}
  } host;
  const LoadedPicture card = TestCard();
  auto canvas = NewSendCanvas();
  StretchOntoCanvas(card.pixels.data(), 640, 480, 640, *canvas);
  ImageTransmitter tx(settings, flags, mode, host);
  tx.SetCanvas(canvas.get());
  tx.StartPicture();
  ImageReceiver rx(settings, flags);
  rx.SetLayout(ReceiveLayout::kHiRes);
  rx.RestartLines();
  // The receiving loop below runs only while this flag is up, so it is raised before the first
  // sample is pushed.
  flags.imageReceiving = true;
  // The receiver opens 1234 samples after the picture began.
  for (int i = 0; i < 1234; ++i) tx.NextSample();
  while (flags.imageReceiving) rx.PushSample(tx.NextSample());
  const auto psnr = ReceivedPsnr(rx, card, ImageMode::kHiRes);
  ASSERT_TRUE(psnr);
  EXPECT_GT(*psnr, 25.0);
  // One flat colour at the card's own size, so the low figure comes from the content and not from
  // a size mismatch.
  LoadedPicture grey{std::vector<std::uint32_t>(640 * 480, 0x808080), 640, 480};
  EXPECT_LT(*ReceivedPsnr(rx, grey, ImageMode::kHiRes), 15.0);
  EXPECT_FALSE(ReceivedPsnr(rx, card, ImageMode::kNone));
}

TEST(PictureDouble, ScenarioCommandsParse) {
  const ParsedScenario ok = ParseScenario(
      "station A1AA\nat 0 A1AA testcard Shared/Images/c.ppm\nrun 1\nexpect A1AA picture "
      "psnr=12.5\n");
  ASSERT_FALSE(ok.error) << ok.error->reason;
  // Steps keep file order: 0 is the testcard, 1 the run and 2 the expectation.
  EXPECT_EQ(ok.scenario.steps[0].action, ActionKind::kTestCard);
  EXPECT_EQ(ok.scenario.steps[2].kind, StepKind::kExpectPicture);
  EXPECT_EQ(ok.scenario.steps[2].psnr, 12.5);
  // The first two lack a usable psnr value and the third gives testcard no path.
  for (const char* bad :
       {"station A1AA\nexpect A1AA picture\n", "station A1AA\nexpect A1AA picture psnr=x\n",
        "station A1AA\nat 0 A1AA testcard\nrun 1\n"}) {
    EXPECT_TRUE(ParseScenario(bad).error) << bad;
  }
}

}  // namespace
}  // namespace dalmire
