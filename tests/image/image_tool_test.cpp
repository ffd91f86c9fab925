// dalmire-modem image-encode and image-decode as an operator runs them.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/test_run.h"

namespace {

namespace fs = std::filesystem;

// Runs the modem program on files in a temporary folder and judges it from outside, by exit
// status, error text and the files it leaves. The fixture holds the folder, builds paths inside it
// and starts the program, while Qt draws the pictures and libsndfile reads the recordings. The
// main path goes from picture to WAV to JPEG, and the received colours are compared with bytes
// computed here from the colours sent. Further tests cover the offsets, the calibration view,
// other picture formats and refused command lines. A decode needs the WAV of an earlier encode, so
// a failed encode ends its test at once.
struct Result {
  int status;
  std::string err;
};

class ImageTool : public ::testing::Test {
 protected:
  Result Run(const std::string& args) {
    const dalmire::test_files::ProgramRun run =
        dalmire::test_files::RunProgram(std::string(DALMIRE_MODEM_TOOL) + " " + args);
    return {run.status, run.err};
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Names come back sorted in a set, so two snapshots compare with ==, and a file that has
  // appeared or gone makes them differ.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  // Must stay above dir_: members are initialised in the order they are declared, and dir_ is
  // taken from folder_.
  const dalmire::test_files::TempFolder folder_{dalmire::test_files::TestFolderPrefix()};
  const fs::path dir_ = folder_.path();
};

// 8 x 6 blocks of 80 x 80 on a 640 x 480 picture, each its own colour.
QRgb BlockColour(int bx, int by) {
  // With bx 0 to 7 and by 0 to 5, red runs from 20 to 230 and green from 230 down to 30, so
  // neither leaves the byte range; blue is wrapped. Block (3, 2) is 110, 150, 397 % 256 = 141.
  return qRgb(20 + 30 * bx, 230 - 40 * by, (bx * 97 + by * 53) % 256);
}

QImage Blocks(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer scaling gives 8 x 6 blocks at any size. At 1280 wide, x = 159 is still block 0 and
      // x = 160 starts block 1, which is column 80 once halved onto the canvas.
      image.setPixel(x, y, BlockColour(x * 8 / width, y * 6 / height));
    }
  }
  return image;
}

struct Wav {
  int rate = 0, channels = 0, format = 0;
  std::vector<float> samples;
};

// A file that cannot be opened gives a Wav with zero rate and no samples, so callers have to check
// for that themselves.
Wav ReadWav(const std::string& path) {
  Wav w;
  // libsndfile wants the format field to be zero when opening for reading, hence the braces.
  SF_INFO info{};
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  if (sf == nullptr) return w;
  w.rate = info.samplerate;
  w.channels = info.channels;
  w.format = info.format;
  // sf_read_float counts single values, not frames, so the buffer holds frames times channels.
  w.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
  sf_read_float(sf, w.samples.data(), static_cast<sf_count_t>(w.samples.size()));
  sf_close(sf);
  return w;
}

// The discriminator's settled byte for transmitter level v (1 for black, 249 for white).
int SettledByte(int v) {
  // Level 130 lies on the 1145 Hz oscillator: df = 950 + 195 - 1145 = 0, giving 128. Level 0 has
  // df = -195 and comes to 1.97, cut to 1. Levels 0 to 255 stay within a byte, so no clipping is
  // needed.
  const double df = 950.0 + 1.5 * v - 1145.0;
  return static_cast<int>(128.0 + 1236.48 * std::sin(2 * 3.141592653589793 * df / 12000.0));
}

TEST_F(ImageTool, RoundTripInEveryMode) {
  struct Case {
    const char* mode;
    long samples;  // lines x samples per line
    int width, height, step;
    bool grey;
  };
  const Case cases[] = {{"lores", 120L * 4800, 160, 120, 4, false},
                        {"hires", 240L * 9600, 320, 240, 2, false},
                        {"hd", 480L * 19200, 640, 480, 1, false},
                        {"fax", 480L * 6400, 640, 480, 1, true}};
  // Twice the canvas: the tool averages 2 x 2 squares, which lie inside the blocks.
  ASSERT_TRUE(Blocks(1280, 960).save(QString::fromStdString(Path("in.png"))));
  for (const auto& c : cases) {
    const std::string wav = Path(std::string(c.mode) + ".wav");
    const auto enc =
        Run(std::string("image-encode --mode ") + c.mode + " " + Path("in.png") + " -o " + wav);
    ASSERT_EQ(enc.status, 0) << enc.err;
    const Wav w = ReadWav(wav);
    EXPECT_EQ(w.rate, 12000);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The WAV holds exactly the picture's lines, with nothing before or after: lores is 576000
    // samples, 48 seconds.
    EXPECT_EQ(static_cast<long>(w.samples.size()), c.samples) << c.mode;

    // Any name is kept as it is given.
    const std::string jpeg = Path(std::string(c.mode) + ".picture");
    // No phase correction: the receiver allows for its filter's delay itself.
    const auto dec = Run(std::string("image-decode --mode ") + c.mode + " " + wav + " -o " + jpeg);
    ASSERT_EQ(dec.status, 0) << dec.err;
    std::ifstream head(jpeg, std::ios::binary);
    char magic[3] = {};
    head.read(magic, 3);
    // A JPEG file starts with these three bytes. If the read fails, magic stays zero and the
    // comparison fails too.
    EXPECT_EQ(std::string(magic, 3), "\xFF\xD8\xFF");
    // The name ends in .picture, which tells Qt nothing, so the format is given.
    QImage got(QString::fromStdString(jpeg), "JPEG");
    ASSERT_FALSE(got.isNull());
    EXPECT_EQ(got.width(), c.width);
    EXPECT_EQ(got.height(), c.height);

    // Block interiors, away from every change of tone (see the loopback test) and from
    // the rows where the blocks meet.
    int judged = 0;
    for (int r = 0; r < c.height; ++r) {
      // The transmitter starts at canvas row 1 and moves down by step, so received row r shows
      // canvas row 1 + step * r. In hd the last one is row 480, below the blocks; the test that
      // follows skips it, as 478 / 80 is 5 and 482 / 80 is 6.
      const int row = 1 + c.step * r;
      // JPEG blends colours over a few rows.
      if ((row - 2 * c.step) / 80 != (row + 2 * c.step) / 80) continue;
      for (int x = 6; x < c.width - 6; ++x) {
        const int column = c.step * x;
        // Six received pixels on either side must lie in the same block. In lores that is 24
        // columns, which leaves 8 of a block's 20 pixels.
        if ((column - 6 * c.step) / 80 != (column + 6 * c.step) / 80) continue;
        const QRgb sent = BlockColour(column / 80, row / 80);
        const QRgb pixel = got.pixel(x, r);
        const int channels[3][2] = {
            {qRed(sent), qRed(pixel)}, {qGreen(sent), qGreen(pixel)}, {qBlue(sent), qBlue(pixel)}};
        // The same weights as the transmitter's fax grey, down to the last digit, because the cast
        // cuts off the fraction. With plain 0.3, 0.6 and 0.1, the colour 1, 1, 1 would add up to
        // just under 1 and become 0.
        const int grey = static_cast<int>(0.30000000000000004 * qRed(sent) +
                                          0.6000000000000001 * qGreen(sent) + 0.1 * qBlue(sent));
        // In fax the three channels are all held against the one grey byte, so a tint in the
        // picture would fail as well.
        for (const auto& ch : channels) {
          // JPEG at quality 100 still moves a level or two.
          ASSERT_NEAR(ch[1], SettledByte(c.grey ? grey : ch[0]), 5)
              << c.mode << " row " << r << " x " << x;
        }
        ++judged;
      }
    }
    // Guards against the skips above leaving almost nothing to compare. Lores judges 98 rows of 64
    // pixels, 6272, against a floor of 4800.
    EXPECT_GT(judged, c.width * c.height / 4) << c.mode;
    // The hd recording alone is 9216000 samples of 2 bytes, about 18 MB.
    fs::remove(wav);
  }
}

TEST_F(ImageTool, PhaseSlantAndCalibrationReachTheReceiver) {
  // Vertical stripes 40 pixels wide, white and black.
  QImage stripes(640, 480, QImage::Format_RGB32);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x)
      stripes.setPixel(x, y, x / 40 % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  }
  ASSERT_TRUE(stripes.save(QString::fromStdString(Path("stripes.bmp"))));
  ASSERT_EQ(Run("image-encode --mode hd " + Path("stripes.bmp") + " -o " + Path("s.wav")).status,
            0);
  // Decoded without offsets, this is the reference; b.jpg comes from the same recording, so the
  // two differ only by the offsets.
  ASSERT_EQ(Run("image-decode --mode hd " + Path("s.wav") + " -o " + Path("a.jpg")).status, 0);
  // Slant 20 at row 100: k = (99 + 2000) / 20 = 104, 200 samples or 20 pixels on; the
  // phase of -20 takes them back.
  ASSERT_EQ(
      Run("image-decode --mode hd --phase -20 --slant 20 " + Path("s.wav") + " -o " + Path("b.jpg"))
          .status,
      0);
  const QImage a(QString::fromStdString(Path("a.jpg")));
  const QImage b(QString::fromStdString(Path("b.jpg")));
  ASSERT_EQ(a.size(), QSize(640, 480));
  ASSERT_EQ(b.size(), QSize(640, 480));
  // The slant moves the read by 2 * (k - 4) samples. Row 100 has k = 104 and moves 200, which the
  // phase cancels; row 0 has k = 99 / 20 = 4 and does not move.
  for (int x = 0; x < 600; x += 7) {
    EXPECT_NEAR(qRed(b.pixel(x, 100)), qRed(a.pixel(x, 100)), 6) << x;
    // Row 0 has only the phase: 20 pixels to the right of a.
    if (x >= 20) {
      // The first x to get here is 21, compared with pixel 1 of a; a smaller x would index a below
      // zero.
      EXPECT_NEAR(qRed(b.pixel(x, 0)), qRed(a.pixel(x - 20, 0)), 6) << x;
    }
  }

  // The calibration view of fax: 600 x 400, grey.
  ASSERT_EQ(Run("image-encode --mode fax " + Path("stripes.bmp") + " -o " + Path("f.wav")).status,
            0);
  ASSERT_EQ(Run("image-decode --mode fax --cal " + Path("f.wav") + " -o " + Path("c.jpg")).status,
            0);
  const QImage cal(QString::fromStdString(Path("c.jpg")));
  EXPECT_EQ(cal.size(), QSize(600, 400));
  for (int y = 0; y < 400; y += 13) {
    for (int x = 0; x < 600; x += 13) {
      const QRgb p = cal.pixel(x, y);
      // The channels may differ slightly because JPEG stores brightness and colour difference and
      // rounds on the way back.
      ASSERT_NEAR(qRed(p), qGreen(p), 2) << x << "," << y;
      ASSERT_NEAR(qBlue(p), qGreen(p), 2) << x << "," << y;
    }
  }
  // Only the size is checked, since the recording was made in fax. Without --cal, hires would give
  // 320 x 240.
  ASSERT_EQ(Run("image-decode --mode hires --cal " + Path("f.wav") + " -o " + Path("d.jpg")).status,
            0);
  EXPECT_EQ(QImage(QString::fromStdString(Path("d.jpg"))).size(), QSize(600, 400));
}

TEST_F(ImageTool, ReadsThePictureFormatsQtKnows) {
  // Small enough for ICO, whose images go up to 256 x 256.
  const QImage picture = Blocks(160, 120);
  ASSERT_TRUE(picture.save(QString::fromStdString(Path("p.png"))));
  ASSERT_EQ(Run("image-encode --mode lores " + Path("p.png") + " -o " + Path("png.wav")).status, 0);
  const Wav reference = ReadWav(Path("png.wav"));
  // ReadWav returns no samples on failure, and without this check two failed reads would compare
  // equal below.
  ASSERT_FALSE(reference.samples.empty());
  // Lossless formats give the same samples as the PNG; JPEG only has to load.
  struct Case {
    const char* suffix;
    const char* format;
    bool lossless;
  };
  const Case cases[] = {
      {"bmp", "BMP", true}, {"tif", "TIFF", true}, {"ico", "ICO", true}, {"jpg", "JPEG", false}};
  for (const auto& c : cases) {
    const std::string in = Path(std::string("p.") + c.suffix);
    // Qt loads some of these formats as plugins; where one is absent, save returns false and the
    // test stops here with the format's name.
    ASSERT_TRUE(picture.save(QString::fromStdString(in), c.format)) << c.format;
    const std::string wav = Path(std::string(c.suffix) + ".wav");
    const auto r = Run("image-encode --mode lores " + in + " -o " + wav);
    ASSERT_EQ(r.status, 0) << c.format << ": " << r.err;
    if (c.lossless) {
      EXPECT_EQ(ReadWav(wav).samples, reference.samples) << c.format;
    }
  }

  // Qt writes no GIF: a 1 x 1 white one by hand (two-colour table, LZW codes clear, 0,
  // end). Stretched, it is a white picture like a white PNG of any size.
  const unsigned char gif[] = {'G', 'I',  'F',  '8',  '9', 'a', 1, 0,    1,    0, 0x80, 0,
                               0,   0xFF, 0xFF, 0xFF, 0,   0,   0, ',',  0,    0, 0,    0,
                               1,   0,    1,    0,    0,   2,   2, 0x44, 0x01, 0, ';'};
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the program opens it.
  std::ofstream(Path("white.gif"), std::ios::binary)
      .write(reinterpret_cast<const char*>(gif), sizeof gif);
  // A picture of one colour averages to that colour whatever its size, so 3 x 5 and 1 x 1 must
  // fill the canvas alike.
  QImage white(3, 5, QImage::Format_RGB32);
  white.fill(qRgb(255, 255, 255));
  ASSERT_TRUE(white.save(QString::fromStdString(Path("white.png"))));
  ASSERT_EQ(Run("image-encode --mode lores " + Path("white.gif") + " -o " + Path("g.wav")).status,
            0);
  ASSERT_EQ(Run("image-encode --mode lores " + Path("white.png") + " -o " + Path("w.wav")).status,
            0);
  EXPECT_EQ(ReadWav(Path("g.wav")).samples, ReadWav(Path("w.wav")).samples);
}

TEST_F(ImageTool, BadInputIsOneLineAndExitTwoWithNothingWritten) {
  ASSERT_TRUE(Blocks(64, 48).save(QString::fromStdString(Path("ok.png"))));
  std::ofstream(Path("notapicture.png")) << "plain text, not a picture\n";
  ASSERT_EQ(Run("image-encode --mode lores " + Path("ok.png") + " -o " + Path("ok.wav")).status, 0);
  // Taken after the valid inputs and ok.wav exist, so any difference later comes from a refused
  // command.
  const auto before = Files();
  const std::string cases[] = {
      "image-encode --mode lores " + Path("notapicture.png") + " -o " + Path("out.wav"),
      "image-encode --mode lores " + Path("missing.png") + " -o " + Path("out.wav"),
      "image-encode --mode medium " + Path("ok.png") + " -o " + Path("out.wav"),
      "image-encode " + Path("ok.png") + " -o " + Path("out.wav"),
      "image-encode --mode hd " + Path("ok.png"),
      "image-encode --mode hd " + Path("ok.png") + " -o " + Path("no/such/dir/out.wav"),
      "image-decode --mode lores " + Path("ok.png") + " -o " + Path("out.jpg"),
      "image-decode --mode lores " + Path("notapicture.png") + " -o " + Path("out.jpg"),
      "image-decode --mode lores " + Path("missing.wav") + " -o " + Path("out.jpg"),
      "image-decode --mode vhs " + Path("ok.wav") + " -o " + Path("out.jpg"),
      "image-decode --mode lores --phase left " + Path("ok.wav") + " -o " + Path("out.jpg"),
      "image-decode --mode lores --slant 1.5 " + Path("ok.wav") + " -o " + Path("out.jpg"),
      "image-decode --mode lores " + Path("ok.wav") + " -o " + Path("no/such/dir/out.jpg"),
      "image-decode --mode lores " + Path("ok.wav") + " " + Path("ok.wav") + " -o " +
          Path("out.jpg"),
  };
  // The checks are EXPECTs, so one failing command does not hide the results of the others.
  for (const auto& args : cases) {
    const auto r = Run(args);
    EXPECT_EQ(r.status, 2) << args;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(r.err.rfind("dalmire-modem: ", 0), 0u) << args << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << "\n" << r.err;
    EXPECT_EQ(Files(), before) << args;
  }
  // An option the command does not take is a mistake in the command line: the usage
  // follows the one line.
  const auto r = Run("image-encode --mode hd --cal " + Path("ok.png") + " -o " + Path("out.wav"));
  EXPECT_EQ(r.status, 2);
  // The prefix runs across the line break into the usage text, so both the order and the wording
  // of the first line are fixed, while the rest of the usage is free to change.
  EXPECT_EQ(
      r.err.rfind("dalmire-modem: image-encode does not take --cal\nusage: dalmire-modem ", 0), 0u)
      << r.err;
  EXPECT_EQ(Files(), before);
}

}  // namespace
