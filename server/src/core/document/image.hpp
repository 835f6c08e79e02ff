#pragma once
// Pictures drawn into documents (company logos): PNG or JPEG content, checked and decoded
// from memory without trusting the file. Anything else, or a broken file, is no picture,
// and a document simply leaves it out.
#include <cairo.h>

#include <optional>
#include <string_view>

namespace kelvane::document {

enum class ImageFormat { png, jpeg };

struct ImageInfo {
  ImageFormat format;
  int width = 0, height = 0;
};

// Larger pictures are refused before decoding (a small file may declare a huge size).
constexpr int kMaxImageSide = 4096;

// The kind and size read from the header; nullopt when the content is neither a PNG nor
// a JPEG, or its size is 0 or above kMaxImageSide on a side.
std::optional<ImageInfo> probe_image(std::string_view bytes);

// The decoded picture, scaled down so that neither side exceeds `max_side` pixels; nullptr
// when it cannot be decoded. The caller destroys the surface.
cairo_surface_t* decode_image(std::string_view bytes, int max_side);

// True when the content is a picture decode_image can draw.
bool is_drawable_image(std::string_view bytes);

}  // namespace kelvane::document
