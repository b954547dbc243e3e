#pragma once

// Renders a skin file with the program's controls into an image, without a display:
// the work of the zarvix-skin-preview tool, kept here so it can be tested.

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace zarvix::controls {

struct SkinPreviewOptions {
  QString skinDir;                // the skin folder
  QString skin;                   // a res.xml name or a path under the skin folder
  int dpi = 96;                   // UI scale: 96 = 100 %, 144 = 150 %
  QString language;               // language file under the skin folder; empty: none
  std::optional<QColor> light;    // lights every key button with this colour
};

struct SkinPreview {
  QImage image;         // null on failure
  QString error;        // "file:line: what" where the skin names a place
  QStringList warnings;  // tags drawn as stand-ins
};

// Needs a QApplication. Sets the resource manager's skin folder and language; the UI
// scale of all windows is restored afterwards. A tag no class answers (a device class
// of the program, say) is drawn as a horizontal layout and named in the warnings.
SkinPreview renderSkinPreview(const SkinPreviewOptions& options);

// "R,G,B" or "R,G,B,A", each 0..255; nullopt for anything else.
std::optional<QColor> parseLightArgument(const QString& text);

}  // namespace zarvix::controls
