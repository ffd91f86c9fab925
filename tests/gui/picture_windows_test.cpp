// The picture windows on the offscreen platform, driven through their controls.
#include <QCheckBox>
#include <QFile>
#include <QImageReader>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <fstream>

#include "app/picture_receive_window.h"
#include "app/picture_send_window.h"
#include "app/picture_window_factory.h"
#include "window_fixture.h"

namespace dalmire {
namespace {

// Connects the picture windows to the station through the same UI hook that its commands use, so a
// test opens a window by sending a command.
class PictureWindowTest : public WindowFixture {
 protected:
  void SetUp() override {
    // The base comes first because the picture windows are built on its station and main window.
    WindowFixture::SetUp();
    pictures_ = std::make_unique<QtPictureWindows>(*station_, window_.get(), ui_);
    ui_.onPictureWindow = [this](int command) { pictures_->Open(command); };
    // Drops what start-up logged, so tests can compare the whole log.
    log_.Clear();
  }
  void TearDown() override {
    // Taken down in reverse: the hook is cleared before the object it calls is destroyed, and the
    // picture windows go before the station they refer to.
    ui_.onPictureWindow = nullptr;
    pictures_.reset();
    WindowFixture::TearDown();
  }

  PictureSendWindow* SendWindow() {
    // The cast gives null when no such window is open, which the tests use as their check.
    return dynamic_cast<PictureSendWindow*>(pictures_->SendWindow());
  }
  PictureReceiveWindow* ReceiveWindow() {
    return dynamic_cast<PictureReceiveWindow*>(pictures_->ReceiveWindow());
  }
  void Click(QWidget* window, int id) {
    // Controls are found by the name "control" and their number, so a test depends on numbers and
    // not on layout.
    auto* button = window->findChild<QAbstractButton*>(QStringLiteral("control%1").arg(id));
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  QString WritePicture(const QString& name, const QImage& image) {
    const QString file = QString::fromStdString((folder_ / name.toStdString()).string());
    EXPECT_TRUE(image.save(file));
    return file;
  }
  // Windows closed by the logic are deleted once the event loop gets to it.
  void Settle() {
    // processEvents() leaves deferred deletions in the queue, so they are sent explicitly on the
    // next line. Without that a closed window would still be found as a child.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  bool Logged(const std::string& event) {
    const auto& e = log_.Events();
    return std::find(e.begin(), e.end(), event) != e.end();
  }

  std::unique_ptr<QtPictureWindows> pictures_;
};

// The mode is told to the other side by the letter at the end of the transmitted text: L for the
// mode selected on opening, V after the second radio button is clicked.
TEST_F(PictureWindowTest, SendPicTagsTheMode) {
  struct Case {
    int radio;  // 0: as opened
    const char* ending;
  };
  const Case cases[] = {{0, " L  \b  "}, {3206, " V  \b  "}};
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(QColor(10, 200, 30));
  const QString file = WritePicture("green.png", image);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    station_->Command(kCmdSendFilePic);
    PictureSendWindow* w = SendWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Image Send");
    EXPECT_TRUE(w->findChild<QRadioButton*>("control3205")->isChecked());
    EXPECT_EQ(w->findChild<QRadioButton*>("control3205")->text(), "Hi-res image  192 sec");
    if (c.radio != 0) {
      Click(w, c.radio);
      EXPECT_FALSE(w->findChild<QRadioButton*>("control3205")->isChecked());
    }
    w->LoadFile(file);
    Click(w, kCmdSendFilePic);
    const std::string tx = station_->Panes().Tx().Text();
    // Both endings are seven characters long, with the backspace counted as one.
    EXPECT_EQ(tx.substr(tx.size() - 7), c.ending);
    EXPECT_EQ(station_->State(), LinkState::kTransmitting);
    w->close();
    Settle();
    EXPECT_FALSE(station_->Flags().imageSending);
    // Returns the station to receive, so the next case does not begin in the middle of a
    // transmission.
    station_->Command(kIdRx);
  }
}

// The mode labels are as wide as the font at hand needs, and the window holds them.
TEST_F(PictureWindowTest, ModeLabelsAreNeverCut) {
  station_->Command(kCmdSendFilePic);
  PictureSendWindow* w = SendWindow();
  ASSERT_NE(w, nullptr);
  for (const ModeButton& b : kSendModeButtons) {
    auto* radio = w->findChild<QRadioButton*>(QStringLiteral("control%1").arg(b.id));
    ASSERT_NE(radio, nullptr);
    SCOPED_TRACE(radio->text().toStdString());
    EXPECT_GE(radio->width(), radio->sizeHint().width());
    // QRect::right() is the last column inside the label, so in a window 400 wide it may be 399 at
    // most.
    EXPECT_LE(radio->geometry().right(), w->width() - 1);
  }
}

// The three commands share one slot. While it is taken each of them only warns, and the first
// window stays as it is.
TEST_F(PictureWindowTest, SecondSendWindowIsRefused) {
  station_->Command(kCmdSendFilePic);
  QWidget* first = pictures_->SendWindow();
  for (int command : {kCmdSendFilePic, kCmdRemoteImageSend, kCmdSendWebcamPic}) {
    log_.Clear();
    station_->Command(command);
    EXPECT_TRUE(Logged("message Warning!: Window already open")) << command;
    EXPECT_EQ(pictures_->SendWindow(), first);
  }
}

// The picture is fitted to the full area without keeping its proportions: x is halved and y
// shrinks by a third. The colour edge at x = 640 moves to 320 and the white band from y = 540 to
// 360.
TEST_F(PictureWindowTest, WidePictureIsSqueezedTo640By480) {
  // 1280 by 720: left half red, right half blue, a white bottom quarter.
  QImage image(1280, 720, QImage::Format_RGB32);
  image.fill(Qt::red);
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 1280; ++x) {
      if (y >= 540) {
        image.setPixel(x, y, 0xFFFFFFFF);
      } else if (x >= 640) {
        image.setPixel(x, y, 0xFF0000FF);
      }
    }
  }
  const QString file = WritePicture("wide.png", image);
  station_->Command(kCmdSendFilePic);
  PictureSendWindow* w = SendWindow();
  w->LoadFile(file);
  const QImage shown = w->Area().Shown();
  EXPECT_EQ(w->Area().size(), QSize(640, 480));
  // The mask drops the alpha byte. The pixels checked lie directly on either side of the edges, so
  // a shift by a single pixel would show.
  EXPECT_EQ(shown.pixel(319, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(shown.pixel(320, 0) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(shown.pixel(639, 359) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(shown.pixel(0, 360) & 0xFFFFFF, 0xFFFFFFu);
  // What goes on the air is what the window shows.
  const SendCanvas& canvas = *pictures_->Logic().Canvas();
  EXPECT_EQ(canvas.At(319, 359), 0xFF0000u);
  EXPECT_EQ(canvas.At(320, 0), 0x0000FFu);
  EXPECT_EQ(canvas.At(639, 479), 0xFFFFFFu);
}

// The metafile is recognised by its name, since its content is no picture at all. Each refusal
// gives a message and leaves no picture loaded.
TEST_F(PictureWindowTest, UnreadablePicturesAreRefusedWithAReason) {
  std::ofstream(folder_ / "drawing.wmf") << "not really";
  std::ofstream(folder_ / "broken.png") << "not a png";
  station_->Command(kCmdSendFilePic);
  PictureSendWindow* w = SendWindow();
  w->LoadFile(QString::fromStdString((folder_ / "drawing.wmf").string()));
  EXPECT_TRUE(
      Logged("message Image Send: Windows metafiles (.wmf) cannot be read here. Please "
             "convert the picture to PNG or JPEG."));
  log_.Clear();
  w->LoadFile(QString::fromStdString((folder_ / "broken.png").string()));
  ASSERT_EQ(log_.Events().size(), 1u);
  // Only the start is compared; the rest of the message is left open.
  EXPECT_EQ(log_.Events()[0].rfind("message Image Send: The picture broken.png cannot be read", 0),
            0u);
  EXPECT_FALSE(pictures_->Logic().PictureLoaded());
}

TEST_F(PictureWindowTest, ReceiveButtons) {
  station_->Images().mode = ImageMode::kLoRes;
  station_->Command(kCmdReceivePic);
  PictureReceiveWindow* w = ReceiveWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Area().size(), QSize(640, 480));
  EXPECT_EQ(station_->PictureReceiver().Layout(), ReceiveLayout::kLoRes);
  EXPECT_TRUE(station_->Flags().imageReceiving);
  struct Case {
    int button;
    const char* text;
    ImageMode mode;
    ReceiveLayout layout;
    bool receiving;
  };
  // The rows build on each other, starting from a window that is already receiving. In this
  // sequence every press flips receiving: the first HD press changes the mode and stops, the
  // second starts. CAL CHECK keeps the mode and takes its layout from it, grey after fax and
  // colour after Hi-res.
  const Case cases[] = {
      {3215, "HD pic Start/Stop", ImageMode::kHD, ReceiveLayout::kHD, false},
      {3215, "HD pic Start/Stop", ImageMode::kHD, ReceiveLayout::kHD, true},
      {3218, "VORQ-FAX Start/Stop", ImageMode::kFax, ReceiveLayout::kFax, false},
      {3219, "CAL CHECK", ImageMode::kFax, ReceiveLayout::kCalGrey, true},
      {320, "Hi-res pic Start/Stop", ImageMode::kHiRes, ReceiveLayout::kHiRes, false},
      {3219, "CAL CHECK", ImageMode::kHiRes, ReceiveLayout::kCalColour, true},
      {3217, "Lo-res pic Start/Stop", ImageMode::kLoRes, ReceiveLayout::kLoRes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(w->findChild<QPushButton*>(QStringLiteral("control%1").arg(c.button))->text(),
              c.text);
    Click(w, c.button);
    EXPECT_EQ(station_->Images().mode, c.mode);
    EXPECT_EQ(station_->PictureReceiver().Layout(), c.layout);
    EXPECT_EQ(station_->Flags().imageReceiving, c.receiving);
  }
  // Opening again replaces the window.
  station_->Command(kCmdReceivePic);
  // The replaced window is deleted only here; before that two children could bear the name.
  Settle();
  EXPECT_NE(ReceiveWindow(), nullptr);
  EXPECT_EQ(window_->findChildren<QWidget*>("imageReceive", Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(PictureWindowTest, TenSmallPhaseStepsEqualOneBig) {
  station_->Images().mode = ImageMode::kHiRes;
  station_->Command(kCmdReceivePic);
  PictureReceiveWindow* w = ReceiveWindow();
  ImageReceiver& rx = station_->PictureReceiver();
  // The receiver ends the picture itself by clearing the flag. The bound of 2,313,600 samples only
  // stops the loop should that never happen.
  for (int i = 0; i < 241 * 9600 && station_->Flags().imageReceiving; ++i) {
    // A tone whose pitch swings slowly: the phase grows by 0.41 per sample, give or take 0.0077
    // (11 times 0.0007). The changing pitch gives the picture a pattern, without which a shifted
    // picture could look the same.
    rx.PushSample(static_cast<float>(std::sin(0.41 * i + std::sin(0.0007 * i) * 11.0)));
  }
  // One step and back, so the reference picture has itself come through phase steps like those
  // compared with it.
  Click(w, 5000);
  Click(w, 5003);
  const QImage atZero = w->Area().Shown();
  for (int i = 0; i < 10; ++i) Click(w, 5000);
  const QImage tenSmall = w->Area().Shown();
  Click(w, 5004);
  EXPECT_EQ(w->Area().Shown(), atZero);
  Click(w, 5001);
  EXPECT_EQ(w->Area().Shown(), tenSmall);
  // Guards the two equalities above, which would also hold if the buttons did nothing.
  EXPECT_NE(tenSmall, atZero);
  EXPECT_EQ(rx.PhaseOffset(), 10);
}

// The luminance and chrominance tables of a JPEG: quality 100 makes every entry 1.
std::vector<int> QuantisationEntries(const QByteArray& jpeg) {
  std::vector<int> entries;
  for (int i = 0; i + 4 < jpeg.size(); ++i) {
    // The casts matter where char is signed: there a byte of FF reads as -1 and would never equal
    // 0xFF.
    if (static_cast<unsigned char>(jpeg[i]) != 0xFF ||
        static_cast<unsigned char>(jpeg[i + 1]) != 0xDB)
      continue;
    // The length is stored high byte first and counts its own two bytes but not the marker, so the
    // segment ends at i + 2 + length. A segment with one 8-bit table has length 67: 2 + 1 + 64.
    const int length =
        static_cast<unsigned char>(jpeg[i + 2]) << 8 | static_cast<unsigned char>(jpeg[i + 3]);
    int at = i + 4;
    while (at < i + 2 + length) {
      // The high half of the byte before each table tells the entry size: zero for one byte,
      // otherwise two with the high byte first.
      const bool wide = (static_cast<unsigned char>(jpeg[at]) >> 4) != 0;
      ++at;
      for (int k = 0; k < 64; ++k) {
        int v = static_cast<unsigned char>(jpeg[at]);
        if (wide) v = v << 8 | static_cast<unsigned char>(jpeg[++at]);
        entries.push_back(v);
        ++at;
      }
    }
  }
  return entries;
}

TEST_F(PictureWindowTest, SavedHdPictureIsA640By480JpegOfQuality100) {
  station_->Images().mode = ImageMode::kHD;
  station_->Command(kCmdReceivePic);
  PictureReceiveWindow* w = ReceiveWindow();
  const QString chosen = QString::fromStdString((folder_ / "moon").string());
  // The picture can be saved before anything has been received, and ".jpg" is appended to the
  // chosen name.
  ASSERT_TRUE(w->SaveTo(chosen));
  QFile file(chosen + ".jpg");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  QImageReader reader(chosen + ".jpg");
  EXPECT_EQ(reader.format(), "jpeg");
  EXPECT_EQ(reader.size(), QSize(640, 480));
  const std::vector<int> q = QuantisationEntries(bytes);
  // Two tables of 64 entries each. The size is checked first because all_of is true for an empty
  // list.
  ASSERT_EQ(q.size(), 128u);
  EXPECT_TRUE(std::all_of(q.begin(), q.end(), [](int v) { return v == 1; }));

  // A chosen name ending in .jpg gets a second one; Lo-res saves its own size.
  Click(w, 3217);
  ASSERT_TRUE(w->SaveTo(chosen + ".jpg"));
  EXPECT_EQ(QImageReader(chosen + ".jpg.jpg").size(), QSize(160, 120));

  // A failed save leaves nothing and says nothing.
  log_.Clear();
  const auto missing = folder_ / "no-such-folder" / "pic";
  // The missing folder is not created on the way, and the caller learns of the failure from the
  // result alone.
  EXPECT_FALSE(w->SaveTo(QString::fromStdString(missing.string())));
  EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
  EXPECT_TRUE(log_.Events().empty());
}

// Relies on a machine without a camera. The one logged event is the request to open the window, so
// no message is shown to the operator.
TEST_F(PictureWindowTest, WebcamWithoutACameraClosesSilently) {
  station_->Command(kCmdSendWebcamPic);
  Settle();
  EXPECT_EQ(pictures_->SendWindow(), nullptr);
  EXPECT_FALSE(pictures_->Logic().SendWindowOpen());
  EXPECT_TRUE(log_.Events().size() == 1u && log_.Events()[0] == "picture window 3200");
  // The send window slot is free again.
  station_->Command(kCmdSendFilePic);
  EXPECT_NE(SendWindow(), nullptr);
}

}  // namespace
}  // namespace dalmire
