#include "screenshot/jpeg.hpp"

#include <turbojpeg.h>

#include <climits>
#include <memory>

namespace kelozarne::screenshot {

namespace {

struct Handle {
  void operator()(void* handle) const { tjDestroy(handle); }
};
struct Buffer {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

}  // namespace

std::expected<std::vector<std::uint8_t>, backend::ErrorChain> encode_jpeg(const Image& image, int quality) {
  if (image.width > INT_MAX / 3 || image.height > INT_MAX) {
    return std::unexpected(backend::EncodingError("the image is too large for the JPEG encoder"));
  }
  std::unique_ptr<void, Handle> handle(tjInitCompress());
  if (!handle) {
    return std::unexpected(backend::EncodingError(tjGetErrorStr2(nullptr)));
  }
  unsigned char* raw = nullptr;
  unsigned long size = 0;
  const int failed = tjCompress2(handle.get(), image.rgb.data(), static_cast<int>(image.width),
                                 static_cast<int>(image.stride()), static_cast<int>(image.height), TJPF_RGB,
                                 &raw, &size, TJSAMP_444, quality, 0);
  std::unique_ptr<unsigned char, Buffer> buffer(raw);
  if (failed != 0) {
    return std::unexpected(backend::EncodingError(tjGetErrorStr2(handle.get())));
  }
  return std::vector<std::uint8_t>(raw, raw + size);
}

}  // namespace kelozarne::screenshot
