/*
 * Checks and decodes PNG and JPEG bytes held in memory into cairo image surfaces. probe_image
 * reads only the header to get the format and size, and rejects a side of zero or above
 * kMaxImageSide before any pixels are allocated. decode_image probes first, then decodes a PNG
 * through cairo's stream reader or a JPEG through libjpeg with scaled decoding, and fit shrinks
 * the result to max_side. is_drawable_image is a full decode at a small size whose surface is
 * thrown away, and every returned surface belongs to the caller.
 */
#include "core/document/image.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <algorithm>

namespace kelvane::document {
namespace {

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// Reads four bytes at `at` as an unsigned big-endian number; the caller makes sure they exist.
std::uint32_t big_endian32(std::string_view b, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

bool size_ok(std::uint32_t w, std::uint32_t h) {
  return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide;
}

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void jpeg_fail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
// Warnings and trace messages are dropped.
void jpeg_quiet(j_common_ptr, int) {}

// Reads the header and, with `surface_out`, decodes scaled by 1/denom into an RGB24 surface.
// Kept free of C++ objects with destructors, since a failure leaves it by longjmp.
bool run_jpeg(const unsigned char* data, unsigned long size, int max_side, ImageInfo* info_out,
              cairo_surface_t** surface_out) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_quiet;
  // volatile, so that after the longjmp the error path sees the last value assigned and destroys a
  // surface created before the failure.
  cairo_surface_t* volatile surface = nullptr;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    if (surface) cairo_surface_destroy(surface);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, size);
  // The size is checked from the header before jpeg_start_decompress, so a huge declared size
  // allocates nothing.
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
      !size_ok(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  info_out->format = ImageFormat::jpeg;
  info_out->width = static_cast<int>(cinfo.image_width);
  info_out->height = static_cast<int>(cinfo.image_height);
  if (!surface_out) {
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  // Decode at 1/2, 1/4 or 1/8 while the picture stays above the wanted size.
  unsigned denom = 1;
  const unsigned longest = std::max(cinfo.image_width, cinfo.image_height);
  while (denom < 8 && longest / (denom * 2) >= static_cast<unsigned>(max_side)) denom *= 2;
  cinfo.scale_num = 1;
  cinfo.scale_denom = denom;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  cinfo.out_color_space = JCS_EXT_BGRX;  // cairo's RGB24 in memory order
#else
  cinfo.out_color_space = JCS_EXT_XRGB;
#endif
  jpeg_start_decompress(&cinfo);
  surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(cinfo.output_width),
                                       static_cast<int>(cinfo.output_height));
  // A surface cairo could not create takes the same longjmp path, which destroys it.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) std::longjmp(err.jump, 1);
  cairo_surface_flush(surface);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // libjpeg writes each scanline directly into the surface's pixel rows, stepping by cairo's
  // stride, not by the row width.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels + static_cast<std::ptrdiff_t>(cinfo.output_scanline) * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  // Tells cairo its pixels were changed from outside after the earlier flush.
  cairo_surface_mark_dirty(surface);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  *surface_out = surface;
  return true;
}

struct PngSource {
  std::string_view bytes;
  std::size_t at = 0;
};

cairo_status_t read_png(void* closure, unsigned char* data, unsigned int length) {
  auto* src = static_cast<PngSource*>(closure);
  // Refuses a read past the end; at never exceeds the size, so the subtraction cannot wrap.
  if (src->bytes.size() - src->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, src->bytes.data() + src->at, length);
  src->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// A smaller copy when the picture is larger than needed for print.
cairo_surface_t* fit(cairo_surface_t* img, int max_side) {
  const int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
  // A picture already within max_side comes back as the same pointer; otherwise the input is
  // destroyed and a new surface is returned, so 1200×300 at 600 scales by 0.5 to 600×150.
  if (w <= max_side && h <= max_side) return img;
  const double scale = static_cast<double>(max_side) / std::max(w, h);
  const int nw = std::max(1, static_cast<int>(w * scale)),
            nh = std::max(1, static_cast<int>(h * scale));
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, nw, nh);
  cairo_t* cr = cairo_create(out);
  cairo_scale(cr, static_cast<double>(nw) / w, static_cast<double>(nh) / h);
  cairo_set_source_surface(cr, img, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(img);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  return out;
}

}  // namespace

std::optional<ImageInfo> probe_image(std::string_view bytes) {
  // A PNG needs 24 bytes: the signature, IHDR as the first chunk, then the width and height at
  // offsets 16 and 20; a JPEG is recognised by its two start bytes and its header is read with
  // libjpeg.
  if (bytes.size() >= 24 && bytes.substr(0, 8) == kPngSignature && bytes.substr(12, 4) == "IHDR") {
    const auto w = big_endian32(bytes, 16), h = big_endian32(bytes, 20);
    if (!size_ok(w, h)) return std::nullopt;
    return ImageInfo{ImageFormat::png, static_cast<int>(w), static_cast<int>(h)};
  }
  if (bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xD8) {
    ImageInfo info{ImageFormat::jpeg};
    if (run_jpeg(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0, &info,
                 nullptr))
      return info;
  }
  return std::nullopt;
}

cairo_surface_t* decode_image(std::string_view bytes, int max_side) {
  const auto info = probe_image(bytes);
  // A max_side of zero or below also gives nullptr.
  if (!info || max_side <= 0) return nullptr;
  cairo_surface_t* img = nullptr;
  if (info->format == ImageFormat::png) {
    PngSource src{bytes};
    img = cairo_image_surface_create_from_png_stream(read_png, &src);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(img);
      return nullptr;
    }
  } else {
    // run_jpeg reads the header a second time; the info it fills here is not used.
    ImageInfo again{};
    if (!run_jpeg(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), max_side,
                  &again, &img))
      return nullptr;
  }
  return fit(img, max_side);
}

bool is_drawable_image(std::string_view bytes) {
  // 64 pixels keeps the check cheap, since a JPEG decodes scaled down; a PNG is still decoded at
  // full size before fit.
  cairo_surface_t* img = decode_image(bytes, 64);
  if (!img) return false;
  cairo_surface_destroy(img);
  return true;
}

}  // namespace kelvane::document
