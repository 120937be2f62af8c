#include "screenshot/jpeg.hpp"

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <new>

// The plain libjpeg interface rather than TurboJPEG's: tjCompress2 reads TJ_PROGRESSIVE and
// TJ_ARITHMETIC from the environment and would then write a progressive or arithmetic-coded file.

namespace kelozarne::screenshot {

namespace {

// libjpeg's fatal errors must not return to it; they jump back into compress() with the text kept.
struct Failure {
  jpeg_error_mgr manager;  // first member: libjpeg's pointer to it is a pointer to the whole
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void jump_back(j_common_ptr cinfo) {
  auto* failure = reinterpret_cast<Failure*>(cinfo->err);
  cinfo->err->format_message(cinfo, failure->text);
  std::longjmp(failure->jump, 1);
}

void no_warnings(j_common_ptr) {}

// The file grows in a vector owned outside compress(), so a jump out of libjpeg leaks nothing.
struct Destination {
  jpeg_destination_mgr manager;  // first member, as above
  std::vector<std::uint8_t>* bytes;
};

constexpr std::size_t first_size = 256 * 1024;

void start(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
  destination->manager.next_output_byte = destination->bytes->data();
  destination->manager.free_in_buffer = destination->bytes->size();
}

boolean grow(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
  const std::size_t full = destination->bytes->size();
  bool grown = true;
  try {
    destination->bytes->resize(full * 2);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) {
    ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  }
  destination->manager.next_output_byte = destination->bytes->data() + full;
  destination->manager.free_in_buffer = destination->bytes->size() - full;
  return TRUE;
}

void finish(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
  destination->bytes->resize(destination->bytes->size() - destination->manager.free_in_buffer);
}

// Nothing in this frame has a destructor for a jump out of libjpeg to skip.
bool compress(const Image& image, int quality, Destination& destination, Failure& failure) {
  jpeg_compress_struct cinfo{};
  cinfo.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = jump_back;
  failure.manager.output_message = no_warnings;
  if (setjmp(failure.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  destination.manager.init_destination = start;
  destination.manager.empty_output_buffer = grow;
  destination.manager.term_destination = finish;
  cinfo.dest = &destination.manager;

  cinfo.image_width = image.width;
  cinfo.image_height = image.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // The fast integer transform, as TurboJPEG uses below quality 96.
  cinfo.dct_method = JDCT_IFAST;
  for (int i = 0; i < cinfo.num_components; ++i) {
    cinfo.comp_info[i].h_samp_factor = 1;
    cinfo.comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.rgb.data() + std::size_t{cinfo.next_scanline} * image.stride());
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, backend::ErrorChain> encode_jpeg(const Image& image, int quality) {
  std::vector<std::uint8_t> bytes(first_size);
  Destination destination{{}, &bytes};
  Failure failure{};
  if (!compress(image, quality, destination, failure)) {
    return std::unexpected(backend::EncodingError(failure.text));
  }
  return bytes;
}

}  // namespace kelozarne::screenshot
