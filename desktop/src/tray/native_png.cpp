#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "tray/native.hpp"

namespace kelozarne::tray::native {

std::expected<Pixels, std::string> decode_png(std::span<const std::byte> png) {
  QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  if (!reader.canRead() || !reader.size().isValid())
    return std::unexpected("bundled tray icon is a PNG: " + reader.errorString().toStdString());
  QImage image;
  if (!reader.read(&image))
    return std::unexpected("decode tray icon: " + reader.errorString().toStdString());
  image = image.convertToFormat(QImage::Format_RGBA8888);
  Pixels pixels{image.width(), image.height(), {}};
  const auto row_bytes = static_cast<std::size_t>(image.width()) * 4;
  pixels.rgba.reserve(row_bytes * static_cast<std::size_t>(image.height()));
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = image.constScanLine(y);
    pixels.rgba.insert(pixels.rgba.end(), row, row + row_bytes);
  }
  return pixels;
}

bool valid_icon(const Pixels& pixels) {
  return pixels.width > 0 && pixels.height > 0 &&
         pixels.rgba.size() ==
             static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4;
}

Pixels light_variant(const Pixels& dark) {
  Pixels light = dark;
  for (std::size_t i = 0; i + 3 < light.rgba.size(); i += 4)
    light.rgba[i] = light.rgba[i + 1] = light.rgba[i + 2] = 255;
  return light;
}

}  // namespace kelozarne::tray::native
