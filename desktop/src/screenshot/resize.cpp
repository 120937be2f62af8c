#include "screenshot/resize.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelozarne::screenshot {

namespace {

// Weights are fixed point and sum to exactly one for every output pixel. Down the columns one is 2^15
// and the passes keep 7 bits below the 8 of a channel, so that a weighted channel, its sum and every
// weight fit 16 bits; along the rows one is 2^14, so that two products of a weight and a signed 16-bit
// middle value and their sum fit 32 bits.
constexpr int vertical_bits = 15;
constexpr int horizontal_bits = 14;
constexpr int middle_bits = 7;
constexpr int horizontal_shift = horizontal_bits + middle_bits;

// For each output position along one axis: the run of `taps` input positions it reads, from `first`,
// and their weights. Edge clamping folds the positions beyond either end onto the edge one; every run
// has the same length (the longest), padded with zero weights, so the loops below have a fixed count.
struct Axis {
  std::uint32_t taps = 0;
  std::vector<std::uint32_t> first;    // per output position
  std::vector<std::uint16_t> weights;  // taps per output position
};

Axis weights_for(std::uint32_t in, std::uint32_t out, int bits) {
  const std::int64_t one = std::int64_t{1} << bits;
  const double scale = double(in) / out;
  const double radius = std::max(1.0, scale);  // in input pixels
  // Each run's weights lie in `quantised` from `begin`, `count` of them: one buffer, not one a run.
  struct Run {
    std::int64_t first;
    std::size_t begin, count;
  };
  std::vector<Run> runs(out);
  std::vector<std::uint16_t> quantised;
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
    const std::size_t begin = quantised.size();
    std::int64_t sum = 0;
    std::size_t largest = 0;
    for (std::size_t k = 0; k < raw.size(); ++k) {
      const auto q = static_cast<std::int64_t>(std::lround(raw[k] / total * double(one)));
      quantised.push_back(static_cast<std::uint16_t>(q));
      sum += q;
      if (raw[k] > raw[largest]) {
        largest = k;
      }
    }
    quantised[begin + largest] = static_cast<std::uint16_t>(quantised[begin + largest] + (one - sum));
    // Zero weights at either end read nothing.
    Run& run = runs[o];
    run = Run{first, begin, raw.size()};
    while (run.count > 1 && quantised[run.begin + run.count - 1] == 0) {
      --run.count;
    }
    while (run.count > 1 && quantised[run.begin] == 0) {
      ++run.begin;
      --run.count;
      ++run.first;
    }
    longest = std::max(longest, run.count);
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
    std::copy_n(quantised.begin() + static_cast<std::ptrdiff_t>(run.begin), run.count,
                axis.weights.begin() + static_cast<std::ptrdiff_t>(o * longest + (run.first - first)));
  }
  return axis;
}

// Down the columns: `taps` source rows, weighted, into one row of the source's width in 8.7 fixed point.
// Each product keeps the high half of a 16-bit multiply (the channel shifted up by 8 times the weight),
// so the compiler does 8 or 16 bytes with one vector instruction; the truncations cost less than a
// fortieth of a step.
inline std::uint16_t weighted(std::uint16_t weight, std::uint8_t channel) {
  return static_cast<std::uint16_t>((std::uint32_t{weight} * static_cast<std::uint16_t>(channel << 8)) >> 16);
}

template <std::uint32_t Taps>
[[gnu::always_inline]] inline void vertical(const std::uint8_t* const* source, std::size_t in_bytes,
                                            const std::uint16_t* w, std::uint32_t taps,
                                            std::int16_t* middle) {
  if constexpr (Taps != 0) {
    for (std::size_t i = 0; i < in_bytes; ++i) {
      std::uint16_t s = 0;
      for (std::uint32_t k = 0; k < Taps; ++k) {
        s = static_cast<std::uint16_t>(s + weighted(w[k], source[k][i]));
      }
      middle[i] = static_cast<std::int16_t>(s);
    }
  } else {
    std::fill_n(middle, in_bytes, std::int16_t{0});
    for (std::uint32_t k = 0; k < taps; ++k) {
      const std::uint8_t* r = source[k];
      for (std::size_t i = 0; i < in_bytes; ++i) {
        middle[i] = static_cast<std::int16_t>(middle[i] + weighted(w[k], r[i]));
      }
    }
  }
}

using VerticalPass = void (*)(const std::uint8_t* const*, std::size_t, const std::uint16_t*, std::uint32_t,
                              std::int16_t*);

template <std::uint32_t Taps>
void vertical_baseline(const std::uint8_t* const* source, std::size_t in_bytes, const std::uint16_t* w,
                       std::uint32_t taps, std::int16_t* middle) {
  vertical<Taps>(source, in_bytes, w, taps, middle);
}

#if defined(__x86_64__)
// The same where the processor has AVX2: twice the bytes an instruction.
template <std::uint32_t Taps>
[[gnu::target("avx2")]] void vertical_avx2(const std::uint8_t* const* source, std::size_t in_bytes,
                                           const std::uint16_t* w, std::uint32_t taps, std::int16_t* middle) {
  vertical<Taps>(source, in_bytes, w, taps, middle);
}
#endif

// Along the row: each output pixel from `pairs` pairs of neighbouring pixels of the middle row, whose
// two weights come as one 32-bit word (the first in the low half). The middle row has 8 values to
// spare at its end, as the last pair may read past it with a weight of zero.
template <std::uint32_t Pairs>
void horizontal(const std::int16_t* middle, const std::uint32_t* first, const std::uint32_t* weights,
                std::uint32_t pairs, std::uint32_t width, std::uint8_t* target) {
  if constexpr (Pairs != 0) {
    pairs = Pairs;
  }
#if defined(__SSE2__)
  // r, g and b of both pixels of a pair side by side, so one multiply-add weighs the pair.
  const __m128i half = _mm_set1_epi32(1 << (horizontal_shift - 1));
  for (std::uint32_t x = 0; x < width; ++x, target += 3) {
    const std::int16_t* p = middle + std::size_t{first[x]} * 3;
    __m128i sum = half;
    for (std::uint32_t j = 0; j < pairs; ++j, p += 6) {
      const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));   // r0 g0 b0 r1 g1 b1 ..
      const __m128i paired = _mm_unpacklo_epi16(pixels, _mm_srli_si128(pixels, 6));  // r0 r1 g0 g1 b0 b1 ..
      sum = _mm_add_epi32(sum, _mm_madd_epi16(paired, _mm_set1_epi32(static_cast<int>(*weights++))));
    }
    const __m128i words = _mm_srli_epi32(sum, horizontal_shift);
    const auto rgb =
        static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(words, words), words)));
    // Four bytes at once, the fourth overwritten by the next pixel; the last pixel's stay in the row.
    if (x + 1 < width) {
      std::memcpy(target, &rgb, 4);
    } else {
      target[0] = static_cast<std::uint8_t>(rgb);
      target[1] = static_cast<std::uint8_t>(rgb >> 8);
      target[2] = static_cast<std::uint8_t>(rgb >> 16);
    }
  }
#else
  for (std::uint32_t x = 0; x < width; ++x, target += 3) {
    const std::int16_t* p = middle + std::size_t{first[x]} * 3;
    for (std::uint32_t c = 0; c < 3; ++c) {
      std::int32_t sum = 1 << (horizontal_shift - 1);
      for (std::uint32_t j = 0; j < pairs; ++j) {
        sum += static_cast<std::int16_t>(weights[j] & 0xFFFF) * p[6 * j + c] +
               static_cast<std::int16_t>(weights[j] >> 16) * p[6 * j + 3 + c];
      }
      target[c] = static_cast<std::uint8_t>(sum >> horizontal_shift);
    }
    weights += pairs;
  }
#endif
}

using HorizontalPass = void (*)(const std::int16_t*, const std::uint32_t*, const std::uint32_t*,
                                std::uint32_t, std::uint32_t, std::uint8_t*);

#if defined(__x86_64__)
// The same where the processor has AVX2: two output pixels at once, one in each half of the registers;
// the last one or two of the row as above.
template <std::uint32_t Pairs>
[[gnu::target("avx2")]] void horizontal_avx2(const std::int16_t* middle, const std::uint32_t* first,
                                             const std::uint32_t* weights, std::uint32_t pairs,
                                             std::uint32_t width, std::uint8_t* target) {
  if constexpr (Pairs != 0) {
    pairs = Pairs;
  }
  const __m256i half = _mm256_set1_epi32(1 << (horizontal_shift - 1));
  std::uint32_t x = 0;
  for (; x + 2 < width; x += 2, target += 6, weights += 2 * pairs) {
    const std::int16_t* p = middle + std::size_t{first[x]} * 3;
    const std::int16_t* q = middle + std::size_t{first[x + 1]} * 3;
    __m256i sum = half;
    for (std::uint32_t j = 0; j < pairs; ++j) {
      const __m256i pixels = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 6 * j))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 6 * j)), 1);
      const __m256i paired = _mm256_unpacklo_epi16(pixels, _mm256_srli_si256(pixels, 6));
      const __m256i w = _mm256_inserti128_si256(_mm256_set1_epi32(static_cast<int>(weights[j])),
                                                _mm_set1_epi32(static_cast<int>(weights[pairs + j])), 1);
      sum = _mm256_add_epi32(sum, _mm256_madd_epi16(paired, w));
    }
    const __m256i words = _mm256_srli_epi32(sum, horizontal_shift);
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(words, words), words);
    const auto left = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(bytes));
    const auto right = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
    // Four bytes each, the fourth overwritten by the next pixel, which is still to come.
    std::memcpy(target, &left, 4);
    std::memcpy(target + 3, &right, 4);
  }
  horizontal<Pairs>(middle, first + x, weights, pairs, width - x, target);
}

bool has_avx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}
#endif

// The usual scales (720 of 1,080 or of 1,440, 480 of 720) need 2 to 4 taps, 1 or 2 pairs; those get
// loops of a fixed length, the rest the general ones (0).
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
    rows_ = weights_for(source_->height(), height, vertical_bits);
    const Axis columns = weights_for(source_->width(), width, horizontal_bits);
    columns_ = columns.first;
    pairs_ = (columns.taps + 1) / 2;
    column_weights_.assign(std::size_t{width} * pairs_, 0);
    for (std::size_t x = 0; x < width; ++x) {
      for (std::uint32_t k = 0; k < columns.taps; ++k) {
        column_weights_[x * pairs_ + k / 2] |= std::uint32_t{columns.weights[x * columns.taps + k]}
                                               << (k % 2 * 16);
      }
    }
    const std::size_t in_bytes = std::size_t{source_->width()} * 3;
    window_.resize(in_bytes * rows_.taps);
    taps_.resize(rows_.taps);
    middle_.assign(in_bytes + 8, 0);
    with_taps(rows_.taps, [&]<std::uint32_t Taps>() { vertical_ = vertical_baseline<Taps>; });
    with_taps(pairs_, [&]<std::uint32_t Pairs>() { horizontal_ = horizontal<Pairs>; });
#if defined(__x86_64__)
    if (has_avx2()) {
      with_taps(rows_.taps, [&]<std::uint32_t Taps>() { vertical_ = vertical_avx2<Taps>; });
      with_taps(pairs_, [&]<std::uint32_t Pairs>() { horizontal_ = horizontal_avx2<Pairs>; });
    }
#endif
  }

  std::expected<void, backend::ErrorChain> read(std::uint8_t* row) override {
    if (window_.empty()) {
      std::memset(row, 0, std::size_t{width()} * 3);
      return {};
    }
    // The window holds the last `taps` source rows read, each at its row number modulo `taps`: the
    // ones this output row needs, as the rows an output row reads only ever move down.
    const std::size_t in_bytes = std::size_t{source_->width()} * 3;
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
              middle_.data());
    horizontal_(middle_.data(), columns_.data(), column_weights_.data(), pairs_, width(), row);
    ++next_;
    return {};
  }

 private:
  std::unique_ptr<Rows> source_;
  Axis rows_;
  std::vector<std::uint32_t> columns_;         // the first source column of each output pixel
  std::vector<std::uint32_t> column_weights_;  // its weights in pairs
  std::uint32_t pairs_ = 0;
  std::vector<std::uint8_t> window_;
  std::vector<const std::uint8_t*> taps_;
  std::vector<std::int16_t> middle_;
  VerticalPass vertical_ = nullptr;
  HorizontalPass horizontal_ = nullptr;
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
