// The picture windows' behaviour on a whole station in virtual time, with stand-in views.
#include "station/picture_windows.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "messaging/crc8.h"
#include "station_fixture.h"

namespace dalmire {
namespace {

// One fake serves the file, remote and webcam windows; kind tells which one the factory was asked
// for.
struct FakeSendView : WebcamView {
  void ShowCanvas(const SendCanvas& canvas, int c) override {
    // One pixel is enough to recognise a picture, because the files the tests load are a single
    // colour all over.
    shownTopLeft = canvas.At(0, 0);
    columns = c;
    ++canvasShown;
  }
  void ShowStrip(const ProgressStrip& strip) override {
    for (int r = 0; r < ProgressStrip::kHeight; ++r) {
      // Marks from successive strips are appended without clearing, so a row may occur more than
      // once and the order shows how the marks moved.
      if (strip.Marked(r)) marksSeen.push_back(r);
    }
  }
  void CheckMode(ImageMode mode) override { checked = mode; }
  void Raise() override { ++raised; }
  void Destroy() override { destroyed = true; }
  void SetAllowSend(bool on) override { allowShown = on; }
  bool StartPreview(int position) override {
    // The position is logged before the result is known, so failed attempts are listed too. With
    // cameras at 0, position 0 already fails.
    previews.push_back(position);
    return position < cameras;
  }
  LoadedPicture Freeze() override {
    ++frozen;
    // A frozen frame is solid green, so a test can tell it from a black canvas by looking at one
    // pixel.
    return {std::vector<std::uint32_t>(640 * 480, 0x00FF00), 640, 480};
  }

  SendWindowKind kind = SendWindowKind::kFile;
  std::uint32_t shownTopLeft = 0;
  int columns = 0;
  int canvasShown = 0;
  std::vector<int> marksSeen;
  ImageMode checked = ImageMode::kNone;
  int raised = 0;
  bool destroyed = false;
  bool allowShown = false;
  int cameras = 1;
  std::vector<int> previews;
  int frozen = 0;
};

struct FakeReceiveView : ReceiveWindowView {
  void ShowPicture(const std::vector<std::uint32_t>& pixels, int w, int h) override {
    shown = pixels;
    width = w;
    height = h;
    ++shows;
  }
  void Destroy() override { destroyed = true; }
  std::vector<std::uint32_t> shown;
  int width = 0;
  int height = 0;
  int shows = 0;
  bool destroyed = false;
};

// The factory owns every view it hands out and keeps it after Destroy, so tests can still read a
// closed window's flags and count all windows opened so far. Holding them by unique_ptr keeps
// references to a view valid when the vectors grow.
class FakeFactory : public PictureWindowFactory {
 public:
  SendWindowView* CreateSendWindow(SendWindowKind kind) override {
    sends.push_back(std::make_unique<FakeSendView>());
    sends.back()->kind = kind;
    return sends.back().get();
  }
  WebcamView* CreateWebcamWindow() override {
    sends.push_back(std::make_unique<FakeSendView>());
    sends.back()->kind = SendWindowKind::kWebcam;
    // The camera count is copied when the window is created, so a test must set the factory's
    // count before it issues the webcam command.
    sends.back()->cameras = cameras;
    return sends.back().get();
  }
  ReceiveWindowView* CreateReceiveWindow() override {
    receives.push_back(std::make_unique<FakeReceiveView>());
    return receives.back().get();
  }
  // A picture file here is "W H RRGGBB": one colour all over.
  std::optional<LoadedPicture> LoadPicture(const std::filesystem::path& file,
                                           std::string& error) override {
    // The path is noted before the file is opened. An empty loaded list therefore proves that no
    // load was even tried, not just that none succeeded.
    loaded.push_back(file);
    std::ifstream in(file);
    int w = 0, h = 0;
    std::uint32_t colour = 0;
    // Width and height are read as decimal and the colour as hex: "8 6 0000FF" gives 8 by 6 pixels
    // of blue.
    if (!(in >> w >> h >> std::hex >> colour)) {
      error = "not a picture";
      return std::nullopt;
    }
    return LoadedPicture{std::vector<std::uint32_t>(static_cast<std::size_t>(w * h), colour), w, h};
  }

  std::vector<std::unique_ptr<FakeSendView>> sends;
  std::vector<std::unique_ptr<FakeReceiveView>> receives;
  std::vector<std::filesystem::path> loaded;
  int cameras = 1;
};

class PictureWindowsTest : public StationFixture {
 protected:
  // The callsign is set before the station starts, and the windows are built on the running
  // station. Hooking onPictureWindow lets tests open windows through station commands, the same
  // way for local and remote requests.
  Station& StartWithWindows() {
    WithCallsign("Q1AAA");
    Station& s = Start();
    windows_ = std::make_unique<PictureWindows>(s, factory_);
    // The lambda looks at windows_ on each call, so no picture command may be issued once windows_
    // has been reset.
    ui_.onPictureWindow = [this](int command) { windows_->Open(command); };
    return s;
  }
  void TearDown() override {
    // The windows were built on the station, so they must go before the base fixture is torn down.
    windows_.reset();
    StationFixture::TearDown();
  }
  FakeSendView& LastSend() { return *factory_.sends.back(); }
  // Counts log entries equal to the whole text; an entry that merely contains it is not counted.
  int Messages(const std::string& text) {
    return static_cast<int>(std::count(log_.Events().begin(), log_.Events().end(), text));
  }
  // Transmit audio for `ms`, then the GUI thread's work for that time.
  void Transmit(int ms) {
    // There are 12 frames per millisecond and two floats per frame: 100 ms needs 2400 floats,
    // while the callback is given 1200 as its count.
    std::vector<float> out(static_cast<std::size_t>(ms) * 12 * 2);
    station_->TransmitCallback(out.data(), ms * 12);
    // Requests posted by the callback are applied before virtual time moves on, so timers firing
    // in Run already see their effect.
    station_->DrainRequests();
    Run(ms);
  }
  void WriteImage(const std::string& name, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed when the statement ends and can
    // be read at once.
    std::ofstream(station_->Paths().imagesDir / name) << text;
  }

  // Declared before windows_ so that it is destroyed after it; the views live in here.
  FakeFactory factory_;
  std::unique_ptr<PictureWindows> windows_;
};

TEST_F(PictureWindowsTest, SendPicAppendsTheTagOfTheCurrentMode) {
  struct Case {
    std::optional<ImageMode> chosen;
    const char* ending;
  };
  // Each ending is 12 characters long: five for "hello", a space and the mode letter, then two
  // spaces, a backspace and two spaces. The first case selects no mode and so shows the default.
  const Case cases[] = {{std::nullopt, "hello L  \b  "},
                        {ImageMode::kHD, "hello V  \b  "},
                        {ImageMode::kLoRes, "hello S  \b  "},
                        {ImageMode::kFax, "hello F  \b  "}};
  Station& s = StartWithWindows();
  ChannelClear();
  WriteImage("a.pic", "4 4 123456");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    s.Command(kCmdSendFilePic);
    // This holds on every pass, also after the one before chose HD or Lo-res: a new window starts
    // at Hi-res again.
    EXPECT_EQ(LastSend().checked, ImageMode::kHiRes);
    std::string error;
    ASSERT_TRUE(windows_->LoadFile(s.Paths().imagesDir / "a.pic", error));
    EXPECT_EQ(LastSend().shownTopLeft, 0x123456u);
    if (c.chosen) windows_->SelectMode(*c.chosen);
    s.Panes().InsertAtCaret(PaneId::kTxBox, "hello");
    windows_->SendPic();
    const std::string tx = TxText();
    EXPECT_EQ(tx.substr(tx.size() - 12), c.ending);
    EXPECT_TRUE(s.Flags().imageSending);
    EXPECT_EQ(s.State(), LinkState::kTransmitting);
    // No audio has been pulled yet, so the line counter still stands at its starting value.
    EXPECT_EQ(s.PictureTransmitter().LineCounter(), 480);
    windows_->CloseSend();
    EXPECT_FALSE(s.Flags().imageSending);
    s.Command(kIdRx);
    // Selecting everything and inserting nothing empties the box, so the next case starts without
    // this one's text.
    s.Panes().SetSelection(PaneId::kTxBox, 0, s.Panes().PaneLength(PaneId::kTxBox));
    s.Panes().InsertAtCaret(PaneId::kTxBox, "");
  }
}

TEST_F(PictureWindowsTest, OnlyOneSendWindowAtATime) {
  Station& s = StartWithWindows();
  s.Command(kCmdRemoteImageSend);
  // The list includes the kind that is already open as well as the two others; each of the three
  // attempts must be refused with its own warning.
  for (int command : {kCmdSendFilePic, kCmdSendWebcamPic, kCmdRemoteImageSend}) {
    s.Command(command);
  }
  EXPECT_EQ(factory_.sends.size(), 1u);
  EXPECT_EQ(Messages("message Warning!: Window already open"), 3);
  windows_->CloseSend();
  s.Command(kCmdSendFilePic);
  // The fake factory keeps the closed window, so two means that exactly one new window was made.
  EXPECT_EQ(factory_.sends.size(), 2u);
  EXPECT_EQ(windows_->SendKind(), SendWindowKind::kFile);
}

TEST_F(PictureWindowsTest, SendPicWithoutAPictureOnlyClearsImageSending) {
  Station& s = StartWithWindows();
  s.Command(kCmdSendFilePic);
  // Set by hand so that the clearing can be seen; with no picture loaded, nothing else about the
  // station may change.
  s.Flags().imageSending = true;
  windows_->SendPic();
  EXPECT_FALSE(s.Flags().imageSending);
  EXPECT_EQ(TxText(), "");
  EXPECT_EQ(s.State(), LinkState::kReceiving);
  EXPECT_EQ(LastSend().raised, 1);
}

TEST_F(PictureWindowsTest, AnUnreadableFileChangesNothing) {
  Station& s = StartWithWindows();
  s.Command(kCmdSendFilePic);
  WriteImage("bad.wmf", "not a picture");
  std::string error;
  EXPECT_FALSE(windows_->LoadFile(s.Paths().imagesDir / "bad.wmf", error));
  EXPECT_EQ(error, "not a picture");
  EXPECT_FALSE(windows_->PictureLoaded());
  // The canvas is made only when a picture arrives, so after a failed load there is still none.
  EXPECT_EQ(windows_->Canvas(), nullptr);
}

TEST_F(PictureWindowsTest, PicturesAreStretchedByAreaAveraging) {
  Station& s = StartWithWindows();
  s.Command(kCmdSendFilePic);
  // 1280 by 720: columns alternate 0 and 254 of blue, the right half red.
  LoadedPicture wide{std::vector<std::uint32_t>(1280 * 720), 1280, 720};
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 1280; ++x) {
      wide.pixels[static_cast<std::size_t>(y * 1280 + x)] =
          x >= 640 ? 0xFF0000u : (x % 2 ? 254u : 0u);
    }
  }
  windows_->PutPicture(wide);
  const SendCanvas& c = *windows_->Canvas();
  // Halving 1280 columns to 640 merges two source columns into one, so 0 and 254 average to 127.
  // Column 319 covers sources 638 and 639, still left of the edge, and column 320 covers 640 and
  // 641, both red, so no mixed column appears.
  EXPECT_EQ(c.At(0, 0), 127u);
  EXPECT_EQ(c.At(319, 479), 127u);
  EXPECT_EQ(c.At(320, 0), 0xFF0000u);
  EXPECT_EQ(c.At(639, 479), 0xFF0000u);
  // The canvas has rows below the 480 of the picture; they must stay black whatever is loaded.
  EXPECT_EQ(c.At(0, 480), 0u);
  EXPECT_EQ(c.At(639, 481), 0u);

  // 100 by 100 stretched: the top-left quarter white covers 320 by 240.
  LoadedPicture square{std::vector<std::uint32_t>(100 * 100), 100, 100};
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 50; ++x) square.pixels[static_cast<std::size_t>(y * 100 + x)] = 0xFFFFFF;
  }
  windows_->PutPicture(square);
  const SendCanvas& d = *windows_->Canvas();
  // Each source pixel becomes 6.4 by 4.8 canvas pixels. The edge after 50 of them falls exactly on
  // 320 and 240, so the pixels on either side are pure white and pure black with no blend.
  EXPECT_EQ(d.At(319, 239), 0xFFFFFFu);
  EXPECT_EQ(d.At(320, 239), 0u);
  EXPECT_EQ(d.At(319, 240), 0u);
}

TEST_F(PictureWindowsTest, OldCanvasIsKeptWhileTheTransmitterMayReadIt) {
  Station& s = StartWithWindows();
  ChannelClear();
  s.Command(kCmdSendFilePic);
  windows_->PutPicture({std::vector<std::uint32_t>(4, 0x111111), 2, 2});
  windows_->PutPicture({std::vector<std::uint32_t>(4, 0x222222), 2, 2});
  EXPECT_EQ(windows_->RetiredCanvases(), 0u);  // receiving: nothing reads a canvas
  windows_->SendPic();
  ASSERT_EQ(s.State(), LinkState::kTransmitting);
  // The transmitter may still be reading the canvas it was given, so replacing it now must set the
  // old one aside instead of freeing it. Canvas() already returns the new one.
  windows_->PutPicture({std::vector<std::uint32_t>(4, 0x333333), 2, 2});
  EXPECT_EQ(windows_->RetiredCanvases(), 1u);
  EXPECT_EQ(windows_->Canvas()->At(5, 5), 0x333333u);
  s.Command(kIdRx);
  // The retired canvas is released only after the station is back in receive and some virtual time
  // has passed.
  Run(100);
  EXPECT_EQ(windows_->RetiredCanvases(), 0u);
}

TEST_F(PictureWindowsTest, RemoteRequestSendsThePictureAfterOneSecond) {
  Station& s = StartWithWindows();
  WriteImage("moon.pic", "8 6 0000FF");
  // As the file service leaves it for "Q1AAA+[%Lmoon.pic]" from Q2BBB.
  s.Images().mode = ImageMode::kHiRes;
  s.Images().SetRemoteName("moon.pic");
  s.Panes().InsertAtCaret(PaneId::kTxBox, "Q2BBB");
  s.Panes().CaretToEnd(PaneId::kTxBox);
  s.Panes().InsertAtCaret(PaneId::kTxBox, "% L");
  // This only queues the command; the window opens when DrainRequests applies it, after the reply
  // text is already in the box.
  s.Panes().Requests().SendCommand(kCmdRemoteImageSend);
  s.DrainRequests();
  ASSERT_EQ(factory_.sends.size(), 1u);
  EXPECT_EQ(LastSend().kind, SendWindowKind::kRemote);

  ChannelClear();
  // Stopping one millisecond short and then stepping by one pins the delay at exactly 1000 ms, and
  // shows that the file is not read any earlier.
  Run(999);
  EXPECT_TRUE(factory_.loaded.empty());
  EXPECT_EQ(s.State(), LinkState::kReceiving);
  Run(1);
  ASSERT_EQ(factory_.loaded.size(), 1u);
  EXPECT_EQ(factory_.loaded[0].filename(), "moon.pic");
  EXPECT_EQ(windows_->Canvas()->At(100, 100), 0x0000FFu);
  EXPECT_EQ(s.State(), LinkState::kTransmitting);
  // The mode letter was already typed with the reply, so sending adds only the closing blanks and
  // backspace. Adding the full tag would give a second " L".
  EXPECT_EQ(TxText(), " \nQ1AAA:" + Crc8Hex("Q1AAA") + "Q2BBB% L  \b  ");
  EXPECT_TRUE(s.Flags().imageSending);
  EXPECT_EQ(scheduler_.Period(TimerId::kSendWhenClear), 1000);
}

// Destroying the windows must stop their timers, because a later tick would call into an object
// that no longer exists.
TEST_F(PictureWindowsTest, NoTickReachesWindowsThatAreGone) {
  Station& s = StartWithWindows();
  WriteImage("moon.pic", "8 6 0000FF");
  s.Images().mode = ImageMode::kHiRes;
  s.Images().SetRemoteName("moon.pic");
  s.Panes().Requests().SendCommand(kCmdRemoteImageSend);
  s.DrainRequests();
  s.Command(kCmdReceivePic);
  // Both timers have to be running at this point, or finding them stopped later would prove
  // nothing.
  ASSERT_TRUE(scheduler_.TimerRunning(TimerId::kPictureDelay));
  ASSERT_TRUE(scheduler_.TimerRunning(TimerId::kPictureRefresh));
  // The view belongs to the factory, so this reference stays valid after the windows are
  // destroyed.
  const FakeReceiveView& receive = *factory_.receives.back();
  const int shows = receive.shows;

  windows_.reset();
  for (TimerId id : {TimerId::kPicturePoll, TimerId::kPictureDelay, TimerId::kPictureRefresh}) {
    EXPECT_FALSE(scheduler_.TimerRunning(id)) << static_cast<int>(id);
  }
  ChannelClear();
  // Five seconds is well past the one-second delay of a remote send, so a surviving timer would
  // have loaded the file by now.
  Run(5000);
  EXPECT_TRUE(factory_.loaded.empty());
  EXPECT_EQ(receive.shows, shows);
  EXPECT_EQ(s.State(), LinkState::kReceiving);
}

TEST_F(PictureWindowsTest, RemoteNamesNeverLeaveTheImagesFolder) {
  Station& s = StartWithWindows();
  const auto images = s.Paths().imagesDir;
  WriteImage("ok.pic", "2 2 00FF00");
  std::ofstream(folder_ / "secret.pic") << "2 2 FF0000";
  // This link lies in the folder but leads out of it and must be refused, while inner.pic leads to
  // a file inside and is served. What counts is where a link ends, not where it sits.
  std::filesystem::create_symlink(folder_ / "secret.pic", images / "link.pic");
  std::filesystem::create_symlink(images / "ok.pic", images / "inner.pic");
  // A pipe has a proper name in the right folder but is not a regular file; opening one for
  // reading can block until something writes to it.
  ASSERT_EQ(mkfifo((images / "pipe.pic").c_str(), 0600), 0);
  struct Case {
    const char* name;
    bool served;
  };
  const Case cases[] = {
      {"ok.pic", true},         {"inner.pic", true},       {"../secret.pic", false},
      {"link.pic", false},      {"pipe.pic", false},       {"missing.pic", false},
      {"Images/ok.pic", false}, {"..\\secret.pic", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PictureInFolder(images, c.name).has_value(), c.served);
  }
  // An unsafe name sends what the window shows, black, and reads nothing.
  s.Images().mode = ImageMode::kLoRes;
  s.Images().SetRemoteName("../secret.pic");
  s.Command(kCmdRemoteImageSend);
  Run(1000);
  // The name is turned down before the factory is asked to load, yet the send still goes ahead
  // with a black canvas.
  EXPECT_TRUE(factory_.loaded.empty());
  EXPECT_EQ(windows_->Canvas()->At(10, 10), 0u);
  EXPECT_TRUE(s.Flags().imageSending);
}

TEST_F(PictureWindowsTest, EndPollClosesTheWindowWhenTheLastLineBegins) {
  Station& s = StartWithWindows();
  ChannelClear();
  s.Command(kCmdSendFilePic);
  windows_->PutPicture({std::vector<std::uint32_t>(4, 0xFFFFFF), 2, 2});
  windows_->SelectMode(ImageMode::kLoRes);
  windows_->SendPic();
  FakeSendView& view = LastSend();
  int counterAtClose = -1;
  int lastCounterOpen = -1;
  // The limit of 120000 ms ends the loop if the window stays open; counterAtClose is then still -1
  // and the check below fails. Steps of 100 ms are fine enough to catch the counter at 8 before
  // the window closes.
  for (int ms = 0; ms < 120000 && counterAtClose < 0; ms += 100) {
    Transmit(100);
    if (view.destroyed) {
      counterAtClose = s.PictureTransmitter().LineCounter();
    } else {
      lastCounterOpen = s.PictureTransmitter().LineCounter();
    }
  }
  // Lo-res: n counts 480, 476, ... 4; the last line is the one read at n = 4.
  EXPECT_EQ(counterAtClose, 4);
  EXPECT_EQ(lastCounterOpen, 8);
  EXPECT_FALSE(windows_->SendWindowOpen());
  EXPECT_FALSE(s.Flags().imageSending);
  // The strip showed the rows sent, from the top down.
  ASSERT_FALSE(view.marksSeen.empty());
  EXPECT_EQ(view.marksSeen.front(), 0);
  // Row 472 is 480 - 8, the row that belongs to the last counter value seen while the window was
  // open. Row 476 is not required, since the window closes as that line begins.
  EXPECT_TRUE(std::find(view.marksSeen.begin(), view.marksSeen.end(), 472) != view.marksSeen.end());
}

TEST_F(PictureWindowsTest, ReceiveWindowOpensReceivingInTheModesLayout) {
  struct Case {
    ImageMode mode;
    ReceiveLayout layout;
    int width, height;
  };
  // The order matters: the last case has no mode and must keep the fax layout set by the case
  // before it.
  const Case cases[] = {{ImageMode::kLoRes, ReceiveLayout::kLoRes, 160, 120},
                        {ImageMode::kHiRes, ReceiveLayout::kHiRes, 320, 240},
                        {ImageMode::kHD, ReceiveLayout::kHD, 640, 480},
                        {ImageMode::kFax, ReceiveLayout::kFax, 640, 480},
                        {ImageMode::kNone, ReceiveLayout::kFax, 640, 480}};  // kept
  Station& s = StartWithWindows();
  for (const Case& c : cases) {
    s.Images().mode = c.mode;
    // The offset and the flag below are set to the opposite of what is expected, so the checks
    // show that opening the window resets one and sets the other.
    s.PictureReceiver().SetPhaseOffset(7);
    s.Flags().imageReceiving = false;
    s.Command(kCmdReceivePic);
    EXPECT_EQ(s.PictureReceiver().Layout(), c.layout);
    EXPECT_TRUE(s.Flags().imageReceiving);
    EXPECT_EQ(s.PictureReceiver().PhaseOffset(), 0);
    EXPECT_EQ(factory_.receives.back()->width, c.width);
    EXPECT_EQ(factory_.receives.back()->height, c.height);
  }
  // Each opening replaced the window before.
  ASSERT_EQ(factory_.receives.size(), 5u);
  for (std::size_t i = 0; i + 1 < factory_.receives.size(); ++i) {
    EXPECT_TRUE(factory_.receives[i]->destroyed);
  }
  EXPECT_FALSE(factory_.receives.back()->destroyed);
}

// A press does two things at once: it selects the button's layout and flips receiving on or off,
// even when the mode changes too. In the first case Lo-res is being received and the HD button
// both switches to HD and stops.
TEST_F(PictureWindowsTest, StartStopButtons) {
  struct Case {
    ImageMode modeBefore;
    bool receivingBefore;
    int button;
    ImageMode modeAfter;
    ReceiveLayout layout;
    bool receivingAfter;
  };
  const Case cases[] = {
      {ImageMode::kLoRes, true, 3215, ImageMode::kHD, ReceiveLayout::kHD, false},
      {ImageMode::kHD, false, 3215, ImageMode::kHD, ReceiveLayout::kHD, true},
      {ImageMode::kHD, false, 3217, ImageMode::kLoRes, ReceiveLayout::kLoRes, true},
      {ImageMode::kHD, false, 320, ImageMode::kHiRes, ReceiveLayout::kHiRes, true},
      {ImageMode::kHD, true, 3218, ImageMode::kFax, ReceiveLayout::kFax, false},
      {ImageMode::kFax, false, 3219, ImageMode::kFax, ReceiveLayout::kCalGrey, true},
      {ImageMode::kHiRes, false, 3219, ImageMode::kHiRes, ReceiveLayout::kCalColour, true},
  };
  Station& s = StartWithWindows();
  s.Command(kCmdReceivePic);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    s.Images().mode = c.modeBefore;
    s.Flags().imageReceiving = c.receivingBefore;
    windows_->ReceiveButton(c.button);
    EXPECT_EQ(s.Images().mode, c.modeAfter);
    EXPECT_EQ(s.PictureReceiver().Layout(), c.layout);
    EXPECT_EQ(s.Flags().imageReceiving, c.receivingAfter);
    EXPECT_EQ(s.PictureReceiver().Line(), 0);
  }
  // The calibration layout has a size of its own, so a view cannot assume one of the picture
  // sizes.
  const ReceiveGeometry cal = GeometryOf(ReceiveLayout::kCalColour);
  EXPECT_EQ(cal.width, 600);
  EXPECT_EQ(cal.height, 400);
}

// Corrections must be worked out from the received samples with the total offset. If each press
// shifted the picture already shown, ten small steps could lose pixels at the edge and differ from
// one large step.
TEST_F(PictureWindowsTest, TenSmallPhaseStepsEqualOneOfTen) {
  Station& s = StartWithWindows();
  s.Images().mode = ImageMode::kLoRes;
  s.Command(kCmdReceivePic);
  // A received Lo-res picture of some texture.
  ImageReceiver& rx = s.PictureReceiver();
  // The loop stops early once the receiver itself ends the picture; the bound only limits how many
  // samples are pushed. The signal varies along and between lines, because a shift would not show
  // in an even picture.
  for (int i = 0; i < 121 * 4800 && s.Flags().imageReceiving; ++i) {
    rx.PushSample(static_cast<float>(std::sin(0.37 * i + std::sin(0.0011 * i) * 9.0)));
  }
  auto picture = [&] {
    // The view holds what was last shown, so it must be refreshed before its pixels are copied.
    windows_->RefreshReceive();
    return factory_.receives.back()->shown;
  };
  windows_->CorrectionButton(5003);  // ">" then "<": back at 0, rebuilt
  windows_->CorrectionButton(5000);
  const auto atZero = picture();
  for (int i = 0; i < 10; ++i) windows_->CorrectionButton(5000);
  const auto tenSmall = picture();
  EXPECT_EQ(rx.PhaseOffset(), 10);
  // This single press takes back all ten small steps, and the next one, 5001, applies them again
  // in one go.
  windows_->CorrectionButton(5004);
  EXPECT_EQ(picture(), atZero);
  windows_->CorrectionButton(5001);
  EXPECT_EQ(picture(), tenSmall);
  EXPECT_NE(tenSmall, atZero);
  // Ten pixels further left.
  for (int y = 0; y < 120; ++y) {
    // Only 150 of the 160 columns are compared, because x + 10 has to stay inside the row.
    for (int x = 0; x < 150; ++x) {
      ASSERT_EQ(tenSmall[static_cast<std::size_t>(y * 160 + x)],
                atZero[static_cast<std::size_t>(y * 160 + x + 10)]);
    }
  }
  // Slant accumulates the same way.
  for (int id : {5008, 5007, 5006, 5009, 5010, 5011, 5011}) windows_->CorrectionButton(id);
  // Only the total after all seven presses is checked, with 5011 pressed twice.
  EXPECT_EQ(rx.SlantOffset(), -100);
}

TEST_F(PictureWindowsTest, SaveNameAlwaysGetsJpg) {
  EXPECT_EQ(PictureWindows::SavePath("/tmp/pic"), "/tmp/pic.jpg");
  // The ending is added without looking at the name, so a name that already has it gets a second
  // one.
  EXPECT_EQ(PictureWindows::SavePath("/tmp/pic.jpg"), "/tmp/pic.jpg.jpg");
}

TEST_F(PictureWindowsTest, WebcamWithoutACameraClosesSilently) {
  Station& s = StartWithWindows();
  // With no cameras even the first preview fails, and the window must close itself during the
  // command that opened it.
  factory_.cameras = 0;
  s.Images().remoteWebcamRequest = true;
  s.Command(kCmdSendWebcamPic);
  ASSERT_EQ(factory_.sends.size(), 1u);
  EXPECT_TRUE(LastSend().destroyed);
  EXPECT_FALSE(windows_->SendWindowOpen());
  // The request has to be withdrawn along with the window, or it would stay pending with nothing
  // to answer it.
  EXPECT_FALSE(s.Images().remoteWebcamRequest);
  EXPECT_EQ(Messages("message Warning!: Window already open"), 0);
  // Searching backwards from position 0 matches only at the start, so this rules out every
  // message, not just the warning above.
  for (const auto& e : log_.Events()) EXPECT_EQ(e.rfind("message", 0), std::string::npos) << e;
}

TEST_F(PictureWindowsTest, RemoteWebcamRequestSendsAFrameAfterTwoSeconds) {
  Station& s = StartWithWindows();
  // Permission is given before any window exists; it must be remembered and shown by the window
  // opened later.
  windows_->SetAllowSend(true);
  ChannelClear();
  // As the command layer leaves it for "Q1AAA%xw" from Q2BBB.
  s.Images().mode = ImageMode::kLoRes;
  s.Images().remoteWebcamRequest = true;
  s.Command(kCmdSendWebcamPic);
  s.Panes().InsertAtCaret(PaneId::kTxBox, "Q2BBB");
  s.Panes().CaretToEnd(PaneId::kTxBox);
  s.Panes().InsertAtCaret(PaneId::kTxBox, "%");
  // Armed with 500 ms, the reply could go out long before the frame is taken. The state check at
  // 1999 ms shows that it is held back until the tag is in the box.
  s.ArmSendWhenClear(500);
  FakeSendView& view = LastSend();
  EXPECT_TRUE(view.allowShown);
  EXPECT_EQ(view.checked, ImageMode::kLoRes);
  Run(1999);
  EXPECT_EQ(view.frozen, 0);
  EXPECT_EQ(s.State(), LinkState::kReceiving);  // the reply waits for its tag
  Run(1);
  EXPECT_EQ(view.frozen, 1);
  EXPECT_EQ(windows_->Canvas()->At(320, 240), 0x00FF00u);
  // Here the reply ended in a bare percent sign, so sending adds the whole tag, with S for Lo-res.
  EXPECT_EQ(TxText(), " \nQ1AAA:" + Crc8Hex("Q1AAA") + "Q2BBB% S  \b  ");
  EXPECT_TRUE(s.Flags().imageSending);
}

TEST_F(PictureWindowsTest, WebcamSendsNothingWithoutAllowSend) {
  Station& s = StartWithWindows();
  ChannelClear();
  s.Command(kCmdSendWebcamPic);
  EXPECT_EQ(s.Images().mode, ImageMode::kHiRes);
  // Refused without permission: no frame is taken and nothing is sent, but the window stays open
  // so the same call can succeed once sending is allowed.
  windows_->SendPic();
  EXPECT_EQ(LastSend().frozen, 0);
  EXPECT_EQ(s.State(), LinkState::kReceiving);
  EXPECT_TRUE(windows_->SendWindowOpen());
  windows_->SetAllowSend(true);
  EXPECT_TRUE(s.Images().webcamSendAllowed);
  windows_->SendPic();
  EXPECT_EQ(LastSend().frozen, 1);
  EXPECT_EQ(s.State(), LinkState::kTransmitting);
}

TEST_F(PictureWindowsTest, ConfirmedCameraIsRememberedForTheNextWindow) {
  Station& s = StartWithWindows();
  factory_.cameras = 2;
  s.Command(kCmdSendWebcamPic);
  windows_->ConfirmCamera(1);
  windows_->ConfirmCamera(-1);  // nothing chosen: nothing changes
  // A new window previews position 0 first, then the confirmed 1; confirming -1 starts no preview
  // and leaves the choice as it was.
  EXPECT_EQ(LastSend().previews, (std::vector<int>{0, 1}));
  windows_->CloseSend();
  s.Command(kCmdSendWebcamPic);
  // LastSend is now the second window, whose very first preview already uses the remembered
  // camera.
  EXPECT_EQ(LastSend().previews, (std::vector<int>{1}));
}

}  // namespace
}  // namespace dalmire
