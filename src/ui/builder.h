#pragma once

// Builds a control tree from a skin file.
//
// A tag is looked up among the built-in classes, then in the ControlFactory, then
// asked from the create-control callback; a tag nobody knows is logged once and
// skipped together with its children. Malformed XML, a missing file, an Include loop
// or Includes nested deeper than kMaxIncludeDepth fail the whole build: nullptr, and
// the error names the file and line ("XML/main.xml:12: ..."); so do files nested or
// repeated beyond the limits below.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

namespace zarvix::ui {

class Control;
class PaintManager;

struct ICreateControl {
  virtual ~ICreateControl() = default;
  virtual Control* createControl(const QString& tag) = 0;
};

// Classes the builder creates by tag name (compared without case).
class ControlFactory {
 public:
  using Creator = std::function<Control*()>;
  static ControlFactory& instance();

  // A second registration of a name replaces the first.
  void registerClass(const QString& className, Creator creator);
  bool unregisterClass(const QString& className);
  bool hasClass(const QString& className) const;
  // nullptr for an unknown name (or a creator that throws or returns nothing).
  Control* create(const QString& className) const;

 private:
  ControlFactory() = default;
  QHash<QString, Creator> creators_;
};

class Builder {
 public:
  static constexpr int kMaxIncludeDepth = 16;
  static constexpr int kMaxNesting = 128;     // elements inside elements, Includes counted through
  static constexpr int kMaxControls = 5000;  // per build; a main window has a few hundred

  // `skinNameOrFile` is a res.xml name ("XML_MAIN") or a path under the skin folder.
  // The root element is <Window> (its single control is returned) or <Menu> (a vertical
  // layout of class "Menu" holding the items). When `manager` has no root yet, the
  // window attributes (size, caption, mininfo, ...) and <Font> elements go into it.
  // The result is not attached to the manager: call manager->setRoot() or add it to a
  // container.
  Control* build(const QString& skinNameOrFile, PaintManager* manager, ICreateControl* callback = nullptr,
                 QString* error = nullptr);
  // The same from text in memory; `sourceName` stands for the file in errors, and
  // Includes are resolved against the skin folder.
  Control* buildFromText(const QByteArray& xml, const QString& sourceName, PaintManager* manager,
                         ICreateControl* callback = nullptr, QString* error = nullptr);

  // The root element of the last successful build: "Window" or "Menu".
  QString rootTag() const { return rootTag_; }

 private:
  QString rootTag_;
};

}  // namespace zarvix::ui
