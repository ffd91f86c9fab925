/*
 * Turns a picture file into modem audio in a WAV file, and such a WAV back into a JPEG. Parse
 * splits the command line, the small parsers after it check one value each, and the first failure
 * leaves a message in a shared error string that Fail prints. Encoding stretches the picture onto
 * a canvas and pulls a fixed number of samples from the transmitter. Decoding pushes the file's
 * samples into the receiver, then sets phase and slant, redraws and copies the pixels out.
 */
#include "tools/image_commands.h"

#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_replace.h"
#include "image/image_modes.h"
#include "image/image_receiver.h"
#include "image/image_transmitter.h"
#include "tools/wav_io.h"

namespace dalmire {

const char kImageUsage[] =
    "       dalmire-modem image-encode --mode lores|hires|hd|fax [--centre 1500|1150]\n"
    "                                  IN.png|jpg|bmp|gif|tiff|... -o OUT.wav\n"
    "       dalmire-modem image-decode --mode lores|hires|hd|fax [--cal] [--phase N]\n"
    "                                  [--slant N] [--centre 1500|1150] IN.wav -o OUT.jpg\n";

namespace {

constexpr int kBadInput = 2;

int Fail(const std::string& message) {
  std::cerr << "dalmire-modem: " << message << "\n";
  return kBadInput;
}

struct Options {
  std::map<std::string, std::string> values;
  bool calibration = false;
  std::vector<std::string> positional;
};

// Starts at argv[2], past the subcommand. An option that takes a value swallows the next argument
// whatever it looks like, so "--phase -5" and "-o -" work, and a repeated option keeps its last
// value. When encoding, --phase, --slant and --cal end as unknown options.
std::optional<Options> Parse(int argc, char** argv, bool decoding, std::string& error) {
  Options o;
  bool optionsDone = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool takesValue = arg == "--mode" || arg == "-o" || arg == "--centre" ||
                            (decoding && (arg == "--phase" || arg == "--slant"));
    if (!optionsDone && arg == "--") {
      optionsDone = true;
    } else if (!optionsDone && takesValue) {
      if (i + 1 >= argc) {
        error = "option " + arg + " needs a value";
        return std::nullopt;
      }
      o.values[arg] = argv[++i];
    } else if (!optionsDone && decoding && arg == "--cal") {
      o.calibration = true;
    } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is one character long and does not come here: it counts as a positional
      // argument, as does what follows "--".
      error = "unknown option " + arg;
      return std::nullopt;
    } else {
      o.positional.push_back(arg);
    }
  }
  return o;
}

std::optional<ImageMode> ParseMode(const Options& o, std::string& error) {
  const auto it = o.values.find("--mode");
  const std::map<std::string, ImageMode> modes = {{"lores", ImageMode::kLoRes},
                                                  {"hires", ImageMode::kHiRes},
                                                  {"hd", ImageMode::kHD},
                                                  {"fax", ImageMode::kFax}};
  const auto m = it == o.values.end() ? modes.end() : modes.find(it->second);
  if (m == modes.end()) {
    error = "--mode takes lores, hires, hd or fax";
    return std::nullopt;
  }
  return m->second;
}

std::optional<float> ParseCentre(const Options& o, std::string& error) {
  const auto it = o.values.find("--centre");
  if (it == o.values.end() || it->second == "1500") return kCentreOffset1500;
  if (it->second == "1150") return kCentreOffset1150;
  error = "--centre takes 1500 or 1150";
  return std::nullopt;
}

// An option that was not given counts as 0. The whole text must be a number: for "12x" stol stops
// with used at 2 while the size is 3, so it is refused.
std::optional<int> ParseInt(const Options& o, const std::string& name, std::string& error) {
  const auto it = o.values.find(name);
  if (it == o.values.end()) return 0;
  std::size_t used = 0;
  long value = 0;
  try {
    value = std::stol(it->second, &used);
  } catch (...) {
    // stol throws when it finds no digits or the number does not fit a long; zero marks both as
    // bad for the test below.
    used = 0;
  }
  // Far beyond any picture, but the receiver's arithmetic stays exact.
  if (used == 0 || used != it->second.size() || value < -1000000000L || value > 1000000000L) {
    error = name + " takes a whole number";
    return std::nullopt;
  }
  return static_cast<int>(value);
}

std::optional<std::string> OutputPath(const Options& o, std::string& error) {
  const auto it = o.values.find("-o");
  if (it == o.values.end() || it->second.empty()) {
    error = "give the output file with -o";
    return std::nullopt;
  }
  return it->second;
}

// A transmitter on a file never hears from a station: it stays transmitting.
struct FileTxHost : ImageTransmitHost {
  bool StationReceiving() override { return false; }
  void LineSent(int, bool) override {}
  void PictureDone() override {}
};

}  // namespace

int ImageEncodeCommand(int argc, char** argv) {
  std::string error;
  const auto o = Parse(argc, argv, false, error);
  if (!o) return Fail(error);
  const auto mode = ParseMode(*o, error);
  if (!mode) return Fail(error);
  const auto centre = ParseCentre(*o, error);
  if (!centre) return Fail(error);
  const auto out = OutputPath(*o, error);
  if (!out) return Fail(error);
  if (o->positional.size() != 1) return Fail("image-encode needs exactly one picture");
  if (*out == "-" && isatty(STDOUT_FILENO)) {
    return Fail("refusing to write audio to a terminal; give -o OUT.wav or redirect");
  }

  const std::string& in = o->positional[0];
  QImageReader reader(QString::fromLocal8Bit(in.c_str()));
  QImage picture = reader.read();
  if (picture.isNull()) {
    return Fail("cannot read picture " + in + ": " + reader.errorString().toStdString());
  }
  // Premultiplied: transparent parts come out as if drawn over black.
  picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  auto canvas = NewSendCanvas();
  // The stride is passed in pixels of four bytes each: a row of 2560 bytes is 640 pixels.
  StretchOntoCanvas(reinterpret_cast<const std::uint32_t*>(picture.constBits()), picture.width(),
                    picture.height(), static_cast<std::size_t>(picture.bytesPerLine()) / 4,
                    *canvas);

  ModemSettings settings;
  settings.centreOffset = *centre;
  ModemFlags flags;
  const std::atomic<ImageMode> current{*mode};
  FileTxHost host;
  ImageTransmitter tx(settings, flags, current, host);
  // The canvas stays owned by this function. It, the settings, flags, mode and host are declared
  // before the transmitter, so they are destroyed after it.
  tx.SetCanvas(canvas.get());
  tx.StartPicture();
  const ImageModeInfo* info = FindImageMode(*mode);
  // This count alone ends the loop below, since the host ignores PictureDone: 100 lines of 6000
  // samples would mean 600000 calls of NextSample.
  std::vector<float> samples(static_cast<std::size_t>(info->lines) *
                             static_cast<std::size_t>(info->lineLength));
  for (auto& s : samples) s = tx.NextSample();
  if (!WriteWav12k(*out, samples, error)) return Fail(error);
  return 0;
}

int ImageDecodeCommand(int argc, char** argv) {
  std::string error;
  const auto o = Parse(argc, argv, true, error);
  if (!o) return Fail(error);
  const auto mode = ParseMode(*o, error);
  if (!mode) return Fail(error);
  const auto centre = ParseCentre(*o, error);
  if (!centre) return Fail(error);
  const auto phase = ParseInt(*o, "--phase", error);
  if (!phase) return Fail(error);
  const auto slant = ParseInt(*o, "--slant", error);
  if (!slant) return Fail(error);
  const auto out = OutputPath(*o, error);
  if (!out) return Fail(error);
  if (o->positional.size() != 1) return Fail("image-decode needs exactly one input file");

  ModemSettings settings;
  settings.centreOffset = *centre;
  ModemFlags flags;
  auto rx = std::make_unique<ImageReceiver>(settings, flags);
  rx->SetLayout(*LayoutFor(*mode, o->calibration));
  rx->RestartLines();
  // The flag goes up once the layout is set and the lines are restarted, and before the file is
  // read: the loops below push samples only while it is set.
  flags.imageReceiving = true;
  const bool ok = ReadWav12k(
      o->positional[0],
      [&](const float* samples, int count) {
        // Once the flag drops, the rest of the file is still read but its samples are ignored,
        // because the sink has no way to stop ReadWav12k.
        for (int i = 0; i < count && flags.imageReceiving.load(std::memory_order_relaxed); ++i) {
          rx->PushSample(samples[i]);
        }
      },
      error);
  if (!ok) return Fail(error);
  // The file's last samples are still in the receiver's filter: silence pushes them out.
  for (int i = 0; i < FmDemodulator::kDelay && flags.imageReceiving.load(); ++i) {
    rx->PushSample(0.0f);
  }

  // Both corrections are set after the file has been taken in; Rerender has to follow them and
  // come before CopyPicture, so that the copied pixels show them.
  rx->SetPhaseOffset(*phase);
  rx->SetSlantOffset(*slant);
  rx->Rerender();
  std::vector<std::uint32_t> pixels;
  const PictureSize size = rx->CopyPicture(pixels);
  QImage image(size.width, size.height, QImage::Format_RGB32);
  for (int y = 0; y < size.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < size.width; ++x) {
      // Format_RGB32 expects 0xFF in the top byte. The pixels come packed row after row, so with a
      // width of 500 pixel 3 of row 2 is at 1003; the image's own rows are found through scanLine.
      row[x] = 0xFF000000u | pixels[static_cast<std::size_t>(y) * size.width + x];
    }
  }

  // Written whole or not at all: no partial picture is left.
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPEG", 100)) return Fail("cannot write " + *out);
  std::string written;
  if (!ReplaceFile(*out, std::string_view(jpeg.constData(), static_cast<std::size_t>(jpeg.size())),
                   {}, &written)) {
    return Fail(written);
  }
  return 0;
}

}  // namespace dalmire
