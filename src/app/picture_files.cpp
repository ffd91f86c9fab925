/*
 * Converts between Qt images and plain pixel arrays, and loads and saves picture files on top of
 * that. The arrays hold rows from top to bottom without padding, one 32-bit value per pixel.
 * PictureOf clears the top byte of each value and ImageOf sets it to 0xFF, as Format_RGB32
 * expects. Loading reports failure with an empty result and a sentence, saving with false.
 */
#include "app/picture_files.h"

#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <cstring>

namespace dalmire {

namespace {

QString Local(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

LoadedPicture PictureOf(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  LoadedPicture picture;
  picture.width = rgb.width();
  picture.height = rgb.height();
  picture.pixels.resize(static_cast<std::size_t>(picture.width) *
                        static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y));
    for (int x = 0; x < picture.width; ++x) {
      // Pixel (5, 2) of a picture 640 wide goes to index 2 * 640 + 5 = 1285.
      picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                     static_cast<std::size_t>(x)] = line[x] & 0xFFFFFFu;
    }
  }
  return picture;
}

// The caller must supply at least width * height values, row after row.
QImage ImageOf(const std::uint32_t* pixels, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      line[x] = 0xFF000000u | pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                     static_cast<std::size_t>(x)];
    }
  }
  return image;
}

QImage CanvasImage(const SendCanvas& canvas) {
  return ImageOf(canvas.pixels.data(), kCanvasWidth, kPictureHeight);
}

std::optional<LoadedPicture> LoadPictureFile(const std::filesystem::path& file,
                                             std::string& error) {
  const QString name = Local(file);
  const QString suffix = QFileInfo(name).suffix().toLower();
  // Tested on the lowered suffix, so ".WMF" is caught too. The open-file filter offers both types,
  // which is why they get an explanation of their own instead of a decoder error.
  if (suffix == QLatin1String("wmf") || suffix == QLatin1String("emf")) {
    error = "Windows metafiles (." + suffix.toStdString() +
            ") cannot be read here. Please convert the picture to PNG or JPEG.";
    return std::nullopt;
  }
  QImageReader reader(name);
  // The content decides, not the suffix: a PNG named .jpg still loads.
  reader.setDecideFormatFromContent(true);
  // Applies the orientation stored in the file, so width and height may be swapped compared with
  // the stored pixels.
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (image.isNull()) {
    error = "The picture " + file.filename().string() +
            " cannot be read: " + reader.errorString().toStdString() + ".";
    return std::nullopt;
  }
  return PictureOf(image);
}

bool SaveJpeg(const QImage& image, const QString& file) {
  // Written under a temporary name and renamed: a failure leaves nothing behind.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return false;
  QImageWriter writer(&out, "jpeg");
  writer.setQuality(100);
  if (!writer.write(image)) {
    out.cancelWriting();
    return false;
  }
  return out.commit();
}

}  // namespace dalmire
