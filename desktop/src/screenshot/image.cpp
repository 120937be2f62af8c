#include "screenshot/image.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace kelozarne::screenshot {

namespace {

// Buffers of a few megabytes are mapped on 2 MiB boundaries and marked for huge pages, so the system
// fills a new one with a few hundred page faults fewer.
constexpr std::size_t huge_page = std::size_t{2} << 20;

std::size_t mapped_length(std::size_t size) {
  return size >= huge_page ? (size + huge_page - 1) / huge_page * huge_page : size;
}

void* map(std::size_t size) {
  const std::size_t length = mapped_length(size);
  const std::size_t slack = length == size ? 0 : huge_page;
  void* mapped = ::mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    throw std::bad_alloc();
  }
  if (slack == 0) {
    return mapped;
  }
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + huge_page - 1) / huge_page * huge_page;
  if (aligned != start) {
    ::munmap(mapped, aligned - start);
  }
  if (const std::size_t tail = start + length + slack - (aligned + length); tail != 0) {
    ::munmap(reinterpret_cast<void*>(aligned + length), tail);
  }
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);  // advice only: ignored if refused
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

Pixels::Pixels(std::size_t size) {
  if (size == 0) {
    return;
  }
  data_ = static_cast<std::uint8_t*>(map(size));
  size_ = size;
}

Pixels::Pixels(const Pixels& other) : Pixels(other.size_) {
  if (size_ != 0) {
    std::memcpy(data_, other.data_, size_);
  }
}

Pixels::Pixels(Pixels&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Pixels& Pixels::operator=(Pixels other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  return *this;
}

Pixels::~Pixels() {
  if (data_ != nullptr) {
    ::munmap(data_, mapped_length(size_));
  }
}

std::expected<Image, backend::ErrorChain> whole(Rows& rows) {
  Image image = Image::black(rows.width(), rows.height());
  for (std::uint32_t y = 0; y < image.height; ++y) {
    if (auto read = rows.read(image.rgb.data() + y * image.stride()); !read) {
      return std::unexpected(std::move(read.error()));
    }
  }
  return image;
}

std::expected<void, backend::ErrorChain> ImageRows::read(std::uint8_t* row) {
  if (image_.width != 0) {
    std::memcpy(row, image_.rgb.data() + next_++ * image_.stride(), image_.stride());
  }
  return {};
}

}  // namespace kelozarne::screenshot
