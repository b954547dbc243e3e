#pragma once

// Shared pieces of the UI tests: fixture paths, a notifier that records what it is
// told, a shown window around a skin given as text, and debug-log capture.

#include "core/debug_log.h"
#include "ui/builder.h"
#include "ui/control.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <ostream>
#include <string>
#include <vector>

namespace zarvix::ui::test {

inline QString fixtureSkinDir() { return QStringLiteral(ZARVIX_SOURCE_DIR "/tests/ui/fixtures/skin"); }

// Points the resource manager at the fixture skin with English texts.
inline void useFixtureSkin() {
  ResourceManager& rm = ResourceManager::instance();
  rm.setResourcePath(fixtureSkinDir());
  rm.setTextQueryCallback(nullptr);
  rm.loadResourceIndex();
  rm.loadLanguage(QStringLiteral("lan_en.xml"));
}

struct Recorded {
  QString type;
  QString sender;
  quintptr wParam = 0;
  qintptr lParam = 0;
  bool operator==(const Recorded&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Recorded& r) {
  return os << r.type.toStdString() << "(" << r.sender.toStdString() << ", " << r.wParam << ", " << r.lParam << ")";
}

class Recorder : public INotifier {
 public:
  void notify(Notification& n) override {
    // Hover comes and goes with the synthetic cursor of the offscreen platform.
    if (n.type == QLatin1String(notify_type::kMouseEnter) || n.type == QLatin1String(notify_type::kMouseLeave)) {
      hover.push_back({n.type, n.sender ? n.sender->name() : QString(), n.wParam, n.lParam});
      return;
    }
    seen.push_back({n.type, n.sender ? n.sender->name() : QString(), n.wParam, n.lParam});
  }
  std::vector<Recorded> take() { return std::exchange(seen, {}); }

  std::vector<Recorded> seen;
  std::vector<Recorded> hover;
};

// A top-level window around a skin given as text, shown on the offscreen platform.
class SkinHost {
 public:
  SkinHost() { manager.addNotifier(&recorder); }

  bool load(const QByteArray& xml, QSize size = {400, 300}) {
    Builder builder;
    QString error;
    Control* root = builder.buildFromText(xml, QStringLiteral("test.xml"), &manager, nullptr, &error);
    if (!root) {
      ADD_FAILURE() << error.toStdString();
      return false;
    }
    manager.setRoot(root);
    window.resize(size);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return false;
    QCoreApplication::processEvents();  // posted layout passes
    recorder.take();
    return true;
  }

  template <class T>
  T* get(const QString& name) {
    T* found = manager.find<T>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }

  QWidget window;
  PaintManager manager{&window};
  Recorder recorder;
};

class LogCapture {
 public:
  LogCapture() {
    core::setDebugLogCapture(true);
    core::clearDebugLog();
  }
  ~LogCapture() { core::setDebugLogCapture(false); }
  int count(const std::string& needle) const {
    int n = 0;
    for (const std::string& line : core::debugLogLines())
      if (line.find(needle) != std::string::npos) ++n;
    return n;
  }
  std::string all() const {
    std::string out;
    for (const std::string& line : core::debugLogLines()) out += line + "\n";
    return out;
  }
};

// Runs deleteLater() and queued calls.
inline void flushEvents() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace zarvix::ui::test
