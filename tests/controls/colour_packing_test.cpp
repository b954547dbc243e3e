// Every packing against the bytes it is defined by, and against Qt's own view of QRgb.
// All colours have four different channel values, so a swapped pair cannot hide.

#include "controls/colour_packing.h"

#include <QColor>

#include <gtest/gtest.h>

namespace zarvix::controls {
namespace {

struct Case {
  Rgba colour;
  std::uint32_t program;
  std::uint32_t preview;
  std::uint32_t qrgb;
};

// Written out by hand from the packings' definitions, not computed.
const Case kCases[] = {
    {{0x12, 0x34, 0x56, 0x78}, 0x78563412u, 0x00345612u, 0x78123456u},
    {{0xFF, 0x80, 0x01, 0xC8}, 0xC80180FFu, 0x008001FFu, 0xC8FF8001u},
    {{0x00, 0xC2, 0xFF, 0xFF}, 0xFFFFC200u, 0x00C2FF00u, 0xFF00C2FFu},
    {{0x01, 0x02, 0x03, 0x00}, 0x00030201u, 0x00020301u, 0x00010203u},
};

TEST(ColourPacking, PacksAndUnpacksEachLayout) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(packProgramColour(c.colour), c.program);
    EXPECT_EQ(unpackProgramColour(c.program), c.colour);
    EXPECT_EQ(packQRgb(c.colour), c.qrgb);
    EXPECT_EQ(unpackQRgb(c.qrgb), c.colour);
    EXPECT_EQ(packPreviewColour(c.colour), c.preview);
    Rgba opaque = c.colour;
    opaque.a = 255;
    EXPECT_EQ(unpackPreviewColour(c.preview), opaque);
  }
}

TEST(ColourPacking, DirectConversionsMatchTheLayouts) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(programToQRgb(c.program), c.qrgb);
    EXPECT_EQ(qrgbToProgram(c.qrgb), c.program);
    EXPECT_EQ(qrgbToPreview(c.qrgb), c.preview);
    EXPECT_EQ(previewToQRgb(c.preview), c.qrgb | 0xFF000000u);
    EXPECT_EQ(programToPreview(c.program), c.preview);
    EXPECT_EQ(previewToProgram(c.preview, c.colour.a), c.program);
  }
}

TEST(ColourPacking, QRgbIsWhatQtMeans) {
  for (const Case& c : kCases) {
    const QColor q = QColor::fromRgba(programToQRgb(c.program));
    EXPECT_EQ(q.red(), c.colour.r);
    EXPECT_EQ(q.green(), c.colour.g);
    EXPECT_EQ(q.blue(), c.colour.b);
    EXPECT_EQ(q.alpha(), c.colour.a);
    EXPECT_EQ(qrgbToProgram(QColor(c.colour.r, c.colour.g, c.colour.b, c.colour.a).rgba()), c.program);
  }
}

TEST(ColourPacking, PreviewIgnoresBitsAboveTheColour) {
  // The preview packing has no alpha byte; whatever stands there must not leak into a channel.
  EXPECT_EQ(unpackPreviewColour(0xAB345612u), (Rgba{0x12, 0x34, 0x56, 255}));
  EXPECT_EQ(previewToQRgb(0xAB345612u), 0xFF123456u);
}

}  // namespace
}  // namespace zarvix::controls
