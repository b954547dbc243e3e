#pragma once

// One key or light point on a device picture (skin tag "DeviceKeyButton").
//
// Drawn from bottom to top: background colour, the button's state image, the light
// image tinted with the light colour (only while lit), the overlay image (only while
// shown), text, border, and the selection mark. The light image is a mask: its alpha
// says where the light shows, its colour is replaced by the light colour, and the
// light alpha scales the whole. SVG masks are rendered at the drawn size, so the
// light stays crisp at every scale.
//
// Skin attributes besides the button's:
//   lightimage="path"     the light mask
//   keysetimage="path"    the overlay (a key whose assignment differs from its own)
//   gmnametextcolor="#.." accepted for older skins; it changes nothing
//   pos="x,y" or "x,y,w,h" where the key sits inside its SelectPanel (skin units,
//                         from the panel's inset corner); w,h set width and height.
//                         Without it the panel stacks the key like any other item.

#include "ui/button.h"

#include <QImage>
#include <QPixmap>
#include <QPoint>

#include <cstdint>
#include <optional>

namespace zarvix::controls {

class CDeviceKeyButtonUI : public ui::Button {
  Q_OBJECT
 public:
  static constexpr char kClassName[] = "DeviceKeyButton";
  static constexpr char kDoubleClickNotify[] = "dbclick";

  explicit CDeviceKeyButtonUI(QWidget* parent = nullptr);

  // As device objects hand it over: colour in the preview packing (R + B*256 + G*65536,
  // see colour_packing.h), alpha 0..255 (clamped), lit flag.
  void setLight(std::uint32_t previewColour, int alpha, bool lit);
  // The same from a Qt colour; its alpha becomes the light alpha.
  void setLightColor(const QColor& color, bool lit = true);
  // The same from the program packing (R + G*256 + B*65536 + A*2^24).
  void setLightProgramColour(std::uint32_t programColour, bool lit = true);
  std::uint32_t lightPreviewColour() const { return lightColour_; }
  // The light colour with the light alpha.
  QColor lightColor() const;
  int lightAlpha() const { return lightAlpha_; }
  bool isLit() const { return lit_; }

  // The overlay starts hidden.
  void setOverlayHidden(bool hidden);
  bool isOverlayHidden() const { return overlayHidden_; }

  // Set by the selection panel; the program may set it too. Never notifies.
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }

  QString lightImage() const { return lightImage_; }  // absolute path, empty when none
  void setLightImage(const QString& skinPath);
  QString overlayImage() const { return overlayImage_; }
  void setOverlayImage(const QString& skinPath);

  // Position inside the selection panel in skin units; none when the key is laid out
  // by its container.
  std::optional<QPoint> panelPos() const { return panelPos_; }
  void setPanelPos(std::optional<QPoint> pos);

  bool setAttribute(const QString& name, const QString& value) override;
  using QWidget::setAttribute;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintStatusImage(QPainter& painter) override;
  void paintBorder(QPainter& painter) override;
  QString statusImage() const override;
  QColor currentTextColor() const override;
  QColor currentBkColor() const override;

 private:
  const QImage& tintedLight(const QSize& logicalSize, qreal dpr);

  QString lightImage_;
  QString overlayImage_;
  bool overlayHidden_ = true;
  bool lit_ = false;
  std::uint32_t lightColour_ = 255;
  int lightAlpha_ = 200;
  bool selected_ = false;
  std::optional<QPoint> panelPos_;

  // The last tint drawn, and the mask and colour it was made from.
  QImage tinted_;
  qint64 tintedMask_ = 0;
  QRgb tintedColour_ = 0;
};

}  // namespace zarvix::controls
