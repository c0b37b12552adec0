// The window's icon in the sizes the window carries, drawn at build time from the program's
// icon: ARGB words (0xAARRGGBB, not premultiplied, as the X window property holds them), line by
// line, read in place by the program.
#pragma once

#include <cstdint>
#include <span>

struct WindowIconImage {
  int size;  // width and height in pixels
  const std::uint32_t* pixels;
};

extern const std::span<const WindowIconImage> WindowIconImages;
