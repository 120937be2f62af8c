#include "screenshot/resize.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace kelozarne::screenshot {

namespace {

// Weights are fixed point with this many fraction bits and sum to exactly 1 for every output pixel.
constexpr int weight_bits = 14;
constexpr std::uint32_t one = 1u << weight_bits;
// The vertical pass keeps this many bits below the 8 of a channel: 255 << 8 still fits 16 bits.
constexpr int middle_bits = 8;
constexpr int vertical_shift = weight_bits - middle_bits;
constexpr int horizontal_shift = weight_bits + middle_bits;

// For each output position along one axis: the run of `taps` input positions it reads, from `first`,
// and their weights. Edge clamping folds the positions beyond either end onto the edge one; every run
// has the same length (the longest), padded with zero weights, so the loops below have a fixed count.
struct Axis {
  std::uint32_t taps = 0;
  std::vector<std::uint32_t> first;    // per output position
  std::vector<std::uint16_t> weights;  // taps per output position
};

Axis weights_for(std::uint32_t in, std::uint32_t out) {
  const double scale = double(in) / out;
  const double radius = std::max(1.0, scale);  // in input pixels
  struct Run {
    std::int64_t first;
    std::vector<std::uint16_t> weights;
  };
  std::vector<Run> runs(out);
  std::vector<double> raw;
  std::size_t longest = 1;
  for (std::uint32_t o = 0; o < out; ++o) {
    const double centre = (o + 0.5) * scale;
    const auto low = static_cast<std::int64_t>(std::floor(centre - radius));
    const auto high = static_cast<std::int64_t>(std::ceil(centre + radius));
    const std::int64_t first = std::clamp<std::int64_t>(low, 0, in - 1);
    const std::int64_t last = std::clamp<std::int64_t>(high, 0, in - 1);
    raw.assign(static_cast<std::size_t>(last - first + 1), 0.0);
    double total = 0;
    for (std::int64_t i = low; i <= high; ++i) {
      const double w = std::max(0.0, 1.0 - std::abs(i + 0.5 - centre) / radius);
      raw[static_cast<std::size_t>(std::clamp<std::int64_t>(i, first, last) - first)] += w;
      total += w;
    }
    // Fixed point, rounded, with the rounding's remainder given to the largest weight so the sum is one.
    Run& run = runs[o];
    run.first = first;
    std::int64_t sum = 0;
    std::size_t largest = 0;
    for (std::size_t k = 0; k < raw.size(); ++k) {
      const auto q = static_cast<std::int64_t>(std::lround(raw[k] / total * one));
      run.weights.push_back(static_cast<std::uint16_t>(q));
      sum += q;
      if (raw[k] > raw[largest]) {
        largest = k;
      }
    }
    run.weights[largest] = static_cast<std::uint16_t>(run.weights[largest] + (std::int64_t{one} - sum));
    // Zero weights at either end read nothing.
    while (run.weights.size() > 1 && run.weights.back() == 0) {
      run.weights.pop_back();
    }
    while (run.weights.size() > 1 && run.weights.front() == 0) {
      run.weights.erase(run.weights.begin());
      ++run.first;
    }
    longest = std::max(longest, run.weights.size());
  }

  Axis axis;
  axis.taps = static_cast<std::uint32_t>(longest);
  axis.first.resize(out);
  axis.weights.assign(std::size_t{out} * longest, 0);
  for (std::uint32_t o = 0; o < out; ++o) {
    const Run& run = runs[o];
    // A run near the far end starts earlier, so all `taps` positions lie inside the input.
    const std::int64_t first = std::min<std::int64_t>(run.first, std::int64_t{in} - std::int64_t(longest));
    axis.first[o] = static_cast<std::uint32_t>(first);
    std::copy(run.weights.begin(), run.weights.end(),
              axis.weights.begin() + static_cast<std::ptrdiff_t>(o * longest + (run.first - first)));
  }
  return axis;
}

// Down the columns: `taps` source rows, weighted, into one row of the source's width with 8 more bits.
// One pass over contiguous bytes, which the compiler vectorises.
template <std::uint32_t Taps>
void vertical(const std::uint8_t* const* source, std::size_t in_bytes, const std::uint16_t* w,
              std::uint32_t taps, std::uint32_t* sums, std::uint16_t* middle) {
  constexpr std::uint32_t half = 1u << (vertical_shift - 1);
  if constexpr (Taps != 0) {
    for (std::size_t i = 0; i < in_bytes; ++i) {
      std::uint32_t s = half;
      for (std::uint32_t k = 0; k < Taps; ++k) {
        s += std::uint32_t{w[k]} * source[k][i];
      }
      middle[i] = static_cast<std::uint16_t>(s >> vertical_shift);
    }
  } else {
    for (std::size_t i = 0; i < in_bytes; ++i) {
      sums[i] = half;
    }
    for (std::uint32_t k = 0; k < taps; ++k) {
      const std::uint32_t wk = w[k];
      const std::uint8_t* r = source[k];
      for (std::size_t i = 0; i < in_bytes; ++i) {
        sums[i] += wk * r[i];
      }
    }
    for (std::size_t i = 0; i < in_bytes; ++i) {
      middle[i] = static_cast<std::uint16_t>(sums[i] >> vertical_shift);
    }
  }
}

// Along the row: each output pixel from `taps` neighbouring pixels of the middle row.
template <std::uint32_t Taps>
void horizontal(const std::uint16_t* middle, const Axis& columns, std::uint32_t width, std::uint8_t* target) {
  const std::uint32_t taps = Taps != 0 ? Taps : columns.taps;
  const std::uint16_t* w = columns.weights.data();
  for (std::uint32_t x = 0; x < width; ++x, w += taps, target += 3) {
    const std::uint16_t* p = middle + std::size_t{columns.first[x]} * 3;
    std::uint32_t r = 1u << (horizontal_shift - 1), g = r, b = r;
    for (std::uint32_t k = 0; k < taps; ++k, p += 3) {
      r += std::uint32_t{w[k]} * p[0];
      g += std::uint32_t{w[k]} * p[1];
      b += std::uint32_t{w[k]} * p[2];
    }
    target[0] = static_cast<std::uint8_t>(r >> horizontal_shift);
    target[1] = static_cast<std::uint8_t>(g >> horizontal_shift);
    target[2] = static_cast<std::uint8_t>(b >> horizontal_shift);
  }
}

// The usual scales (720 of 1,080 or of 1,440, 2,560 of 3,840) need 2 to 4 taps; those get loops of a
// fixed length (Taps), the rest the general ones (Taps 0).
template <class F>
void with_taps(std::uint32_t taps, F&& f) {
  switch (taps) {
    case 1:
      return f.template operator()<1>();
    case 2:
      return f.template operator()<2>();
    case 3:
      return f.template operator()<3>();
    case 4:
      return f.template operator()<4>();
    default:
      return f.template operator()<0>();
  }
}

class Resized final : public Rows {
 public:
  Resized(std::unique_ptr<Rows> source, std::uint32_t width, std::uint32_t height)
      : Rows(width, height), source_(std::move(source)) {
    if (source_->width() == 0 || source_->height() == 0) {
      return;  // nothing to sample: black
    }
    columns_ = weights_for(source_->width(), width);
    rows_ = weights_for(source_->height(), height);
    const std::size_t in_bytes = std::size_t{source_->width()} * 3;
    window_.resize(in_bytes * rows_.taps);
    taps_.resize(rows_.taps);
    sums_.resize(in_bytes);
    middle_.resize(in_bytes);
    with_taps(rows_.taps, [&]<std::uint32_t Taps>() { vertical_ = vertical<Taps>; });
    with_taps(columns_.taps, [&]<std::uint32_t Taps>() { horizontal_ = horizontal<Taps>; });
  }

  std::expected<void, backend::ErrorChain> read(std::uint8_t* row) override {
    if (window_.empty()) {
      std::memset(row, 0, std::size_t{width()} * 3);
      return {};
    }
    // The window holds the source's rows by number modulo its height: the last `taps` read, which
    // are the ones this output row needs, the positions only ever moving down.
    const std::size_t in_bytes = middle_.size();
    const std::uint32_t first = rows_.first[next_];
    for (; loaded_ < first + rows_.taps; ++loaded_) {
      if (auto read = source_->read(window_.data() + loaded_ % rows_.taps * in_bytes); !read) {
        return read;
      }
    }
    for (std::uint32_t k = 0; k < rows_.taps; ++k) {
      taps_[k] = window_.data() + (first + k) % rows_.taps * in_bytes;
    }
    vertical_(taps_.data(), in_bytes, rows_.weights.data() + std::size_t{next_} * rows_.taps, rows_.taps,
              sums_.data(), middle_.data());
    horizontal_(middle_.data(), columns_, width(), row);
    ++next_;
    return {};
  }

 private:
  std::unique_ptr<Rows> source_;
  Axis columns_, rows_;
  std::vector<std::uint8_t> window_;
  std::vector<const std::uint8_t*> taps_;
  std::vector<std::uint32_t> sums_;
  std::vector<std::uint16_t> middle_;
  void (*vertical_)(const std::uint8_t* const*, std::size_t, const std::uint16_t*, std::uint32_t,
                    std::uint32_t*, std::uint16_t*) = nullptr;
  void (*horizontal_)(const std::uint16_t*, const Axis&, std::uint32_t, std::uint8_t*) = nullptr;
  std::uint32_t loaded_ = 0;  // source rows read
  std::uint32_t next_ = 0;    // output row
};

}  // namespace

std::unique_ptr<Rows> resized(std::unique_ptr<Rows> source, std::uint32_t width, std::uint32_t height) {
  return std::make_unique<Resized>(std::move(source), width, height);
}

std::optional<Image> resize(const Image& image, std::uint32_t width, std::uint32_t height) {
  constexpr std::uint32_t limit = INT_MAX / 3;
  if (image.width > limit || image.height > limit || width > limit || height > limit) {
    return std::nullopt;
  }
  try {
    return *whole(*resized(std::make_unique<ImageRows>(image), width, height));  // an image's rows never fail
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace kelozarne::screenshot
