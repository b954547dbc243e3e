/*
 * Renders one skin to an image without showing anything on screen. It first checks the folder and
 * the DPI, then points the resource manager at the folder and loads its res.xml and language. It
 * builds the control tree through a StandIns factory, keeps the result only when the root tag is
 * Window, and sizes and shows a hidden host widget. After layout and optional key lighting it
 * grabs the host. DpiRestore puts the global UI scale back on every return after it is set; the
 * resource folder and language stay changed.
 */
#include "controls/skin_preview.h"

#include "controls/device_key_button.h"
#include "controls/register_controls.h"
#include "ui/builder.h"
#include "ui/container.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace zarvix::controls {

namespace {

// Device pages name a device class at their root; the preview draws the page without it.
class StandIns : public ui::ICreateControl {
 public:
  // Each call adds one warning, so a tag used five times is listed five times.
  ui::Control* createControl(const QString& tag) override {
    warnings.push_back(QStringLiteral("<%1> is not a control class here; drawn as a horizontal layout").arg(tag));
    return new ui::HorizontalLayout();
  }
  QStringList warnings;
};

// Saves the global DPI when built and writes it back when destroyed, so every later return
// restores the scale; copying is deleted so the restore happens once.
class DpiRestore {
 public:
  DpiRestore() : dpi_(ui::PaintManager::allDpi()) {}
  ~DpiRestore() { ui::PaintManager::setAllDpi(dpi_); }
  DpiRestore(const DpiRestore&) = delete;
  DpiRestore& operator=(const DpiRestore&) = delete;

 private:
  int dpi_;
};

// The returned image is a default QImage, which is null, matching the failure rule of SkinPreview.
SkinPreview failure(const QString& error) {
  SkinPreview out;
  out.error = error;
  return out;
}

}  // namespace

// Example: "255, 128,0" gives three parts, trimmed to QColor(255,128,0,255). "1,2", "256,0,0" and
// "a,0,0" give nullopt, and so does an empty text, which splits into one part.
std::optional<QColor> parseLightArgument(const QString& text) {
  const QStringList parts = text.split(u',');
  if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
  int v[4] = {0, 0, 0, 255};
  for (int i = 0; i < parts.size(); ++i) {
    bool ok = false;
    v[i] = parts[i].trimmed().toInt(&ok);
    if (!ok || v[i] < 0 || v[i] > 255) return std::nullopt;
  }
  return QColor(v[0], v[1], v[2], v[3]);
}

SkinPreview renderSkinPreview(const SkinPreviewOptions& options) {
  const QFileInfo dir(options.skinDir);
  if (options.skinDir.isEmpty() || !dir.isDir())
    return failure(QStringLiteral("%1: no such skin folder").arg(options.skinDir));
  // Checked before any global state is touched, so a bad DPI leaves the resource manager as it
  // was.
  if (options.dpi < ui::PaintManager::kMinDpi || options.dpi > ui::PaintManager::kMaxDpi)
    return failure(QStringLiteral("DPI %1 out of range %2..%3")
                       .arg(options.dpi)
                       .arg(ui::PaintManager::kMinDpi)
                       .arg(ui::PaintManager::kMaxDpi));

  ui::ResourceManager& resources = ui::ResourceManager::instance();
  resources.setResourcePath(dir.absoluteFilePath());
  QString error;
  // A missing res.xml is allowed; only an existing one that fails to load is an error.
  if (QFileInfo::exists(resources.resolvePath(QStringLiteral("res.xml"))) &&
      !resources.loadResourceIndex(QStringLiteral("res.xml"), &error))
    return failure(error);
  if (!options.language.isEmpty() && !resources.loadLanguage(options.language, &error)) return failure(error);

  registerProgramControls();
  // Built before setAllDpi so it captures the scale in force before the preview.
  DpiRestore restoreDpi;
  ui::PaintManager::setAllDpi(options.dpi);

  QWidget host;
  // show() then runs the usual show, resize and paint handling, but no window appears.
  host.setAttribute(Qt::WA_DontShowOnScreen);
  ui::PaintManager manager(&host);
  StandIns standIns;
  ui::Builder builder;
  ui::Control* root = builder.build(options.skin, &manager, &standIns, &error);
  SkinPreview out;
  out.warnings = standIns.warnings;
  if (!root) {
    out.error = error;
    return out;
  }
  if (builder.rootTag() != u"Window") {
    // The root has not been given to the manager yet, so it is deleted here.
    delete root;
    out.error = QStringLiteral("%1: not a window skin (root <%2>)").arg(options.skin, builder.rootTag());
    return out;
  }
  manager.setRoot(root);

  QSize size = manager.scale(manager.initialSize());
  // Falls back to the root's own skin width and height when the Window gives no initial size.
  if (size.isEmpty()) size = manager.scale(QSize(root->skinWidth(), root->skinHeight()));
  if (size.isEmpty()) {
    out.error = QStringLiteral("%1: no size: give the Window a size or its root a width and height").arg(options.skin);
    return out;
  }
  host.resize(size);
  host.show();
  // Lets the show and resize events be handled before the root is fitted to the host and laid out.
  QCoreApplication::processEvents();
  manager.fitRoot();
  root->relayoutContent(true);
  if (options.light) {
    for (CDeviceKeyButtonUI* key : root->findChildren<CDeviceKeyButtonUI*>()) key->setLightColor(*options.light, true);
  }
  // Handles the relayout and light changes before grab(), so the image shows them.
  QCoreApplication::processEvents();
  out.image = host.grab().toImage();
  // Warnings are kept on this failure too.
  if (out.image.isNull()) out.error = QStringLiteral("%1: rendering gave no image").arg(options.skin);
  return out;
}

}  // namespace zarvix::controls
