#include "controls/light_tint.h"

#include <array>

namespace zarvix::controls {

void tintLightMask(const QImage& mask, const QColor& colour, QImage& out) {
  if (mask.isNull()) {
    out = {};
    return;
  }
  const QImage source = mask.format() == QImage::Format_ARGB32_Premultiplied
                            ? mask
                            : mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (out.size() != source.size() || out.format() != QImage::Format_ARGB32_Premultiplied)
    out = QImage(source.size(), QImage::Format_ARGB32_Premultiplied);
  // Each pixel is the premultiplied colour times the mask's alpha, rounded as the raster
  // engine rounds; no painter, whose set-up costs more than a key's pixels. One entry per
  // level of coverage, so a pixel costs a lookup.
  const QRgb premultiplied = qPremultiply(colour.rgba());
  const quint64 spread = (quint64(premultiplied) | (quint64(premultiplied) << 24)) & 0x00ff00ff00ff00ffull;
  std::array<QRgb, 256> byCoverage;
  for (quint64 a = 0; a < 256; ++a) {
    quint64 t = spread * a;
    t = ((t + ((t >> 8) & 0x00ff00ff00ff00ffull) + 0x0080008000800080ull) >> 8) & 0x00ff00ff00ff00ffull;
    byCoverage[a] = QRgb(t | (t >> 24));
  }
  for (int y = 0; y < out.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) row[x] = byCoverage[qAlpha(in[x])];
  }
  out.setDevicePixelRatio(mask.devicePixelRatio());
}

}  // namespace zarvix::controls
