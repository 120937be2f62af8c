#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "backend/error_chain.hpp"

namespace kelozarne::screenshot {

// The bytes of one image, mapped straight from the system and handed back to it when dropped. A
// screen's pixels run to megabytes: through malloc they would stay behind in the arena of whichever
// thread freed them, so that each capture thread keeps its peak for the life of the process. Fresh
// pages read as zero, so a new buffer is black without a pass over it.
class Pixels {
 public:
  Pixels() = default;
  // Throws std::bad_alloc when the system refuses the memory.
  explicit Pixels(std::size_t size);
  Pixels(const Pixels& other);
  Pixels(Pixels&& other) noexcept;
  Pixels& operator=(Pixels other) noexcept;
  ~Pixels();

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }
  std::uint8_t* begin() { return data_; }
  std::uint8_t* end() { return data_ + size_; }
  const std::uint8_t* begin() const { return data_; }
  const std::uint8_t* end() const { return data_ + size_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// 8-bit RGB pixels, rows top to bottom, each row exactly width * 3 bytes.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Pixels rgb;

  static Image black(std::uint32_t width, std::uint32_t height) {
    return Image{width, height, Pixels(std::size_t{width} * height * 3)};
  }
  std::size_t stride() const { return std::size_t{width} * 3; }
  std::span<std::uint8_t> row(std::uint32_t y) { return {rgb.data() + y * stride(), stride()}; }
  std::span<const std::uint8_t> row(std::uint32_t y) const { return {rgb.data() + y * stride(), stride()}; }
};

// One display: its origin in the global desktop space and its contents.
struct Screen {
  std::int32_t x = 0;
  std::int32_t y = 0;
  Image image;
};

// A picture read one row at a time, top to bottom. The capture passes rows from the grab through the
// scaling to the canvas this way, so no screen is ever held whole at full size.
class Rows {
 public:
  Rows(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) {}
  virtual ~Rows() = default;
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // Writes the next row, width() RGB pixels, at `row`; at most height() times. Only a grab can fail.
  virtual std::expected<void, backend::ErrorChain> read(std::uint8_t* row) = 0;

 private:
  std::uint32_t width_;
  std::uint32_t height_;
};

// All the rows in one image. Throws std::bad_alloc when the image's memory cannot be had.
std::expected<Image, backend::ErrorChain> whole(Rows& rows);

// The rows of an image, which must outlive them.
class ImageRows final : public Rows {
 public:
  explicit ImageRows(const Image& image) : Rows(image.width, image.height), image_(image) {}
  std::expected<void, backend::ErrorChain> read(std::uint8_t* row) override;

 private:
  const Image& image_;
  std::uint32_t next_ = 0;
};

}  // namespace kelozarne::screenshot
