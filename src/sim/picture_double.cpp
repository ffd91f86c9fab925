/*
 * Stands in for the picture windows of a simulated station and measures how well a picture came
 * through. TestCard makes a picture to send, and the PPM functions move pictures to and from disk.
 * ReceivedPsnr draws the sent picture on a send canvas, slides it along the received samples to
 * find the best fit, and turns the remaining error into decibels. PictureDouble ties the window
 * logic to the station's operator interface and answers its requests with its own view objects,
 * counting the windows asked for.
 */
#include "sim/picture_double.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include "image/image_transmitter.h"

namespace dalmire {

namespace fs = std::filesystem;

// Smooth ramps, flat discs and a fine checkerboard are laid over one another, the later winning:
// pixel (0, 0) is 0x00007F, the centre of the first disc is 0xE02020, and the 8-pixel squares
// start with black at (560, 400).
LoadedPicture TestCard() {
  LoadedPicture card{std::vector<std::uint32_t>(640 * 480), 640, 480};
  struct Disc {
    int x, y, radius;
    std::uint32_t colour;
  };
  const Disc discs[] = {{120, 110, 70, 0xE02020},
                        {330, 150, 90, 0x20C040},
                        {520, 120, 60, 0x2040E0},
                        {200, 340, 80, 0xF0E040},
                        {450, 360, 75, 0x404040}};
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const double fx = x / 639.0, fy = y / 479.0;
      const auto r = static_cast<std::uint32_t>(255 * fx);
      const auto g = static_cast<std::uint32_t>(255 * fy);
      const auto b = static_cast<std::uint32_t>(127.5 + 127.5 * std::sin(6.0 * fx + 4.0 * fy));
      std::uint32_t pixel = r << 16 | g << 8 | b;
      for (const Disc& d : discs) {
        if ((x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) <= d.radius * d.radius) pixel = d.colour;
      }
      if (x >= 560 && y >= 400) pixel = ((x / 8 + y / 8) % 2) ? 0xFFFFFF : 0x000000;
      card.pixels[static_cast<std::size_t>(y * 640 + x)] = pixel;
    }
  }
  return card;
}

bool WritePpm(const fs::path& file, const LoadedPicture& picture) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "P6\n" << picture.width << ' ' << picture.height << "\n255\n";
  for (const std::uint32_t p : picture.pixels) {
    const char rgb[3] = {static_cast<char>(p >> 16 & 0xFF), static_cast<char>(p >> 8 & 0xFF),
                         static_cast<char>(p & 0xFF)};
    out.write(rgb, 3);
  }
  return static_cast<bool>(out);
}

std::optional<LoadedPicture> ReadPpm(const fs::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxValue = 0;
  if (!(in >> magic >> width >> height >> maxValue) || magic != "P6" || maxValue != 255 ||
      width <= 0 || height <= 0 || width > 10000 || height > 10000) {
    // A file that cannot be opened also ends up here, because the first read from it fails.
    error = "not a binary PPM picture";
    return std::nullopt;
  }
  // Takes the one whitespace byte that ends the header. Left in place, it would be read as the
  // first red value and shift every colour by one byte.
  in.get();
  LoadedPicture picture{std::vector<std::uint32_t>(static_cast<std::size_t>(width) *
                                                   static_cast<std::size_t>(height)),
                        width, height};
  for (std::uint32_t& p : picture.pixels) {
    unsigned char rgb[3];
    if (!in.read(reinterpret_cast<char*>(rgb), 3)) {
      error = "the picture ends early";
      return std::nullopt;
    }
    p = std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
  }
  return picture;
}

std::optional<double> ReceivedPsnr(const ImageReceiver& receiver, const LoadedPicture& sent,
                                   ImageMode mode) {
  const ImageModeInfo* info = FindImageMode(mode);
  if (info == nullptr) return std::nullopt;
  auto canvas = NewSendCanvas();
  StretchOntoCanvas(sent.pixels.data(), sent.width, sent.height,
                    static_cast<std::size_t>(sent.width), *canvas);
  const ReceiveGeometry g = receiver.Geometry();
  const int channels = g.colour ? 3 : 1;
  const std::int64_t L = g.lineLength;
  const std::int64_t segment = std::int64_t{kSamplesPerPixel} * g.width;
  const std::int64_t stored = std::int64_t{g.height + 1} * L;
  const std::uint8_t* plane = receiver.CompletedPlane();
  const int s = info->step;

  // The value sent for row r, column x and channel c, and where it lies in the received
  // stream when that stream began `start` samples into the picture.
  const auto sentValue = [&](int r, int x, int c) -> int {
    const std::uint32_t p = canvas->At(std::min(s * x, kCanvasWidth - 1), 1 + s * r);
    if (!g.colour) return ImageTransmitter::FaxGrey(p);
    return static_cast<int>(p >> (8 * c) & 0xFF);
  };
  const auto error = [&](std::int64_t start, int stride, double& sum) -> std::int64_t {
    std::int64_t count = 0;
    sum = 0;
    for (int r = 0; r < g.height; r += stride) {
      for (int x = 0; x < g.width; x += stride) {
        for (int c = 0; c < channels; ++c) {
          // The last sample of a pixel is the one compared. With start = 5 the stream lacks the
          // picture's first 5 samples, so everything lies 5 places earlier; a negative start means
          // the stream began before the picture.
          const std::int64_t i = r * L + c * segment + std::int64_t{kSamplesPerPixel} * x +
                                 kSamplesPerPixel - 1 - start;
          if (i < 0 || i >= stored) continue;
          const double d = plane[i] - sentValue(r, x, c);
          sum += d * d;
          ++count;
        }
      }
    }
    return count;
  };
  // Coarse: whole pixels over three lines either way on a sparse grid; then every sample
  // near the best.
  const std::int64_t reach = 3 * L;
  std::int64_t best = 0;
  double bestMse = std::numeric_limits<double>::max();
  const auto consider = [&](std::int64_t start, int stride) {
    double sum = 0;
    const std::int64_t count = error(start, stride, sum);
    // At least half the picture must overlap, or an empty overlap would look perfect.
    const std::int64_t full = std::int64_t{g.height / stride} * (g.width / stride) * channels;
    if (count * 2 < full) return;
    if (sum / static_cast<double>(count) < bestMse) {
      bestMse = sum / static_cast<double>(count);
      best = start;
    }
  };
  for (std::int64_t start = -reach; start <= reach; start += kSamplesPerPixel) consider(start, 8);
  const std::int64_t coarse = best;
  // Errors from the sparse grid and the full one cannot be compared, so the minimum starts afresh
  // and the coarse place is judged again. If no coarse start was accepted, the fine search runs
  // around 0.
  bestMse = std::numeric_limits<double>::max();
  for (std::int64_t start = coarse - kSamplesPerPixel; start <= coarse + kSamplesPerPixel;
       ++start) {
    consider(start, 1);
  }
  if (bestMse == std::numeric_limits<double>::max()) return std::nullopt;
  // A mean square error of 65.025 gives 30 dB. The floor of 1e-9 turns a perfect match into about
  // 138 dB instead of a division by zero.
  return 10.0 * std::log10(255.0 * 255.0 / std::max(bestMse, 1e-9));
}

// The station must outlive this object, whose destructor still reaches through station_ to remove
// the hook set here.
PictureDouble::PictureDouble(SimStation& station) : station_(station) {
  logic_ = std::make_unique<PictureWindows>(station.Get(), *this);
  station_.Ui().onPictureWindow = [this](int command) { logic_->Open(command); };
}

// The hook goes first, so no command can reach logic_ once it is gone; logic_ goes next, while the
// views handed to it still exist.
PictureDouble::~PictureDouble() {
  station_.Ui().onPictureWindow = nullptr;
  logic_.reset();
}

// The kind makes no difference. Send and webcam windows share one view and one count, so a second
// window gets the same object as the first.
SendWindowView* PictureDouble::CreateSendWindow(SendWindowKind) {
  ++sendWindows_;
  return &send_;
}

WebcamView* PictureDouble::CreateWebcamWindow() {
  ++sendWindows_;
  return &send_;
}

ReceiveWindowView* PictureDouble::CreateReceiveWindow() {
  ++receiveWindows_;
  return &receive_;
}

// PPM is the one format read here; for anything else the caller gets nothing and the reason in
// error.
std::optional<LoadedPicture> PictureDouble::LoadPicture(const fs::path& file, std::string& error) {
  return ReadPpm(file, error);
}

}  // namespace dalmire
