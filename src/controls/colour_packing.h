#pragma once

// The three ways a colour travels as one 32-bit number in this program, and the
// conversions between them. Each conversion has exactly one function here, so the
// byte order of a packing is written down once.
//
//   program packing  R + G*256 + B*65536 + A*2^24   main window <-> device objects, light frames
//   preview packing  R + B*256 + G*65536            device object -> its on-screen key buttons
//   QRgb             0xAARRGGBB                     Qt (QColor::rgba(), qRgba(), QImage pixels)
//
// The preview packing has green and blue the other way round from the program
// packing and carries no alpha; mixing the two up swaps channels on screen.

#include <cstdint>

namespace zarvix::controls {

struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
  friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

// --- program packing: R + G*256 + B*65536 + A*2^24 -----------------------------------

constexpr std::uint32_t packProgramColour(Rgba c) {
  return std::uint32_t(c.r) | std::uint32_t(c.g) << 8 | std::uint32_t(c.b) << 16 | std::uint32_t(c.a) << 24;
}

constexpr Rgba unpackProgramColour(std::uint32_t packed) {
  return {std::uint8_t(packed), std::uint8_t(packed >> 8), std::uint8_t(packed >> 16), std::uint8_t(packed >> 24)};
}

// --- preview packing: R + B*256 + G*65536 --------------------------------------------

// The alpha of `c` is not part of this packing and is dropped.
constexpr std::uint32_t packPreviewColour(Rgba c) {
  return std::uint32_t(c.r) | std::uint32_t(c.b) << 8 | std::uint32_t(c.g) << 16;
}

// Bits above the 24 colour bits are ignored; the result is opaque.
constexpr Rgba unpackPreviewColour(std::uint32_t packed) {
  return {std::uint8_t(packed), std::uint8_t(packed >> 16), std::uint8_t(packed >> 8), 255};
}

// --- QRgb: 0xAARRGGBB ----------------------------------------------------------------

constexpr std::uint32_t packQRgb(Rgba c) {
  return std::uint32_t(c.a) << 24 | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | std::uint32_t(c.b);
}

constexpr Rgba unpackQRgb(std::uint32_t rgba) {
  return {std::uint8_t(rgba >> 16), std::uint8_t(rgba >> 8), std::uint8_t(rgba), std::uint8_t(rgba >> 24)};
}

// --- direct conversions --------------------------------------------------------------

constexpr std::uint32_t programToQRgb(std::uint32_t program) { return packQRgb(unpackProgramColour(program)); }
constexpr std::uint32_t qrgbToProgram(std::uint32_t rgba) { return packProgramColour(unpackQRgb(rgba)); }

// Opaque: the preview packing has no alpha.
constexpr std::uint32_t previewToQRgb(std::uint32_t preview) { return packQRgb(unpackPreviewColour(preview)); }
constexpr std::uint32_t qrgbToPreview(std::uint32_t rgba) { return packPreviewColour(unpackQRgb(rgba)); }

// A light point's colour as its key button wants it; the alpha travels separately.
constexpr std::uint32_t programToPreview(std::uint32_t program) { return packPreviewColour(unpackProgramColour(program)); }
constexpr std::uint32_t previewToProgram(std::uint32_t preview, std::uint8_t alpha) {
  Rgba c = unpackPreviewColour(preview);
  c.a = alpha;
  return packProgramColour(c);
}

}  // namespace zarvix::controls
