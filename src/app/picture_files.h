// Picture files for the picture windows: decoding with Qt's image readers, the open-file
// filter, and the JPEG of a received picture.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "station/picture_windows.h"

namespace dalmire {

// The open-file box's single filter.
inline constexpr char kPictureFilter[] =
    "All supported graphic formats "
    "(*.bmp,*.dib,*.rle,*.ico,*.jpg,*.jpeg,*.jpe,*.jfif,*.gif,*.tif,*.tiff,*.png,*.emf,*.wmf)"
    " (*.bmp *.dib *.rle *.ico *.jpg *.jpeg *.jpe *.jfif *.gif *.tif *.tiff *.png *.emf *.wmf)";
inline constexpr char kJpegFilter[] = "JPG (*.jpg)";

// The picture at its own size, or nothing with a sentence for the operator in `error`.
std::optional<LoadedPicture> LoadPictureFile(const std::filesystem::path& file, std::string& error);

LoadedPicture PictureOf(const QImage& image);
QImage ImageOf(const std::uint32_t* pixels, int width, int height);
QImage CanvasImage(const SendCanvas& canvas);

// Writes a JPEG of quality 100; false (and no file) when it cannot.
bool SaveJpeg(const QImage& image, const QString& file);

}  // namespace dalmire
