/*
 * Turns skin XML into a tree of Control objects. A Run holds the state of one build: the files
 * being built, the first error, element and control counts, and a cache of file bytes. buildFile
 * reads a file and buildText parses it. buildRoot handles the <Window> or <Menu> root, and
 * buildElement recurses through children, passing <Include> to buildInclude, which re-enters
 * buildFile one level deeper. The first failure stops every loop, and Builder reports it through
 * finishBuild or else keeps the root tag.
 */
#include "ui/builder.h"

#include "ui/attributes.h"
#include "ui/button.h"
#include "ui/color_palette.h"
#include "ui/combo.h"
#include "ui/container.h"
#include "ui/edit.h"
#include "ui/label.h"
#include "ui/list.h"
#include "ui/menu.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"
#include "ui/slider.h"
#include "ui/ui_log.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <exception>
#include <memory>

namespace zarvix::ui {

// --- factory -------------------------------------------------------------------------

ControlFactory& ControlFactory::instance() {
  // Function-local static, created on first use and shared by every build.
  static ControlFactory factory;
  return factory;
}

void ControlFactory::registerClass(const QString& className, Creator creator) {
  if (className.isEmpty() || !creator) return;
  // Keys are lower-cased, so "MyButton" and "mybutton" name one class, and insert replaces an
  // earlier creator of that name.
  creators_.insert(className.toLower(), std::move(creator));
}

bool ControlFactory::unregisterClass(const QString& className) { return creators_.remove(className.toLower()) > 0; }

bool ControlFactory::hasClass(const QString& className) const { return creators_.contains(className.toLower()); }

Control* ControlFactory::create(const QString& className) const {
  auto it = creators_.constFind(className.toLower());
  if (it == creators_.constEnd()) return nullptr;
  try {
    // A creator that throws is logged and treated like an unknown name, so one faulty class does
    // not abort the build.
    return it.value()();
  } catch (const std::exception& e) {
    uiLog(QStringLiteral("creating '%1' threw: %2").arg(className, QString::fromUtf8(e.what())));
  } catch (...) {
    uiLog(QStringLiteral("creating '%1' threw").arg(className));
  }
  return nullptr;
}

// --- builder -------------------------------------------------------------------------

namespace {

using BuiltIn = Control* (*)();

template <class T>
Control* make() {
  return new T();
}

// Keys are lower case because Run::create looks them up with tag.toLower(). This table is checked
// before ControlFactory, so a factory class registered under one of these names is never reached
// from a skin.
const QHash<QString, BuiltIn>& builtIns() {
  static const QHash<QString, BuiltIn> table = {
      {QStringLiteral("control"), &make<Control>},
      {QStringLiteral("container"), &make<Container>},
      {QStringLiteral("verticallayout"), &make<VerticalLayout>},
      {QStringLiteral("horizontallayout"), &make<HorizontalLayout>},
      {QStringLiteral("tablayout"), &make<TabLayout>},
      {QStringLiteral("label"), &make<Label>},
      {QStringLiteral("text"), &make<Text>},
      {QStringLiteral("button"), &make<Button>},
      {QStringLiteral("option"), &make<Option>},
      {QStringLiteral("checkbox"), &make<CheckBox>},
      {QStringLiteral("slider"), &make<Slider>},
      {QStringLiteral("progress"), &make<Progress>},
      {QStringLiteral("edit"), &make<Edit>},
      {QStringLiteral("combo"), &make<Combo>},
      {QStringLiteral("list"), &make<List>},
      {QStringLiteral("listlabelelement"), &make<ListLabelElement>},
      {QStringLiteral("colorpalette"), &make<ColorPalette>},
      {QStringLiteral("menuelement"), &make<MenuElement>},
  };
  return table;
}

class Run {
 public:
  // Neither pointer is owned. Both may be null: the callback is checked before use, and the window
  // attributes and fonts are skipped without a manager.
  Run(PaintManager* manager, ICreateControl* callback) : manager_(manager), callback_(callback) {}

  // Builds one file's root element. `from` says where it was asked for ("" at the top).
  Control* buildFile(const QString& path, const QString& from, int depth);
  Control* buildText(const QByteArray& xml, const QString& shown, const QString& key, int depth);

  bool failed() const { return !error_.isEmpty(); }
  QString error() const { return error_; }
  QString rootTag() const { return rootTag_; }

 private:
  Control* buildRoot(QXmlStreamReader& xml, const QString& shown, int depth);
  // Builds the element the reader stands on (and its children) into `parent`.
  Control* buildElement(QXmlStreamReader& xml, Control* parent, const QString& shown, int depth);
  Control* buildInclude(QXmlStreamReader& xml, Control* parent, const QString& shown, int depth);
  Control* create(const QString& tag);
  void applyAttributes(Control* control, const QXmlStreamAttributes& attributes, bool isRoot);
  void applyWindowAttributes(const QXmlStreamAttributes& attributes, const QString& shown);
  void readFont(const QXmlStreamAttributes& attributes, const QString& where);
  // Only the first failure is kept, since later ones often follow from it; from then on failed()
  // is true and every building loop stops.
  void fail(const QString& message) {
    if (error_.isEmpty()) error_ = message;
  }
  // For example "XML/main.xml:12", the reader's current line.
  static QString at(const QString& shown, const QXmlStreamReader& xml) {
    return shown + u':' + QString::number(xml.lineNumber());
  }

  PaintManager* manager_;
  ICreateControl* callback_;
  QStringList stack_;  // files being built, to catch Include loops
  QString error_;
  QString rootTag_;
  // Element levels currently open, continued through Included files, checked against kMaxNesting.
  int nesting_ = 0;
  // Controls created in the whole run, Included copies included, checked against kMaxControls.
  int built_ = 0;
  // File contents by absolute path, shared by every Include of the same file within this run.
  QHash<QString, QByteArray> files_;
};

Control* Run::buildFile(const QString& path, const QString& from, int depth) {
  const ResourceManager& rm = ResourceManager::instance();
  const QString shown = rm.displayPath(path);
  const QString where = from.isEmpty() ? shown : from;
  // The top file has depth 0, so Includes may go 16 levels deep and a 17th level fails.
  if (depth > Builder::kMaxIncludeDepth) {
    fail(QStringLiteral("%1: includes nested deeper than %2 (at %3)")
             .arg(where, QString::number(Builder::kMaxIncludeDepth), shown));
    return nullptr;
  }
  // Absolute paths make two spellings of one file match. stack_ holds only the files still being
  // built, so the same file Included twice side by side is not a loop.
  const QString key = QFileInfo(path).absoluteFilePath();
  if (stack_.contains(key)) {
    fail(QStringLiteral("%1: include loop: %2 includes itself").arg(where, shown));
    return nullptr;
  }
  auto cached = files_.constFind(key);
  if (cached == files_.constEnd()) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      fail(from.isEmpty() ? QStringLiteral("%1: cannot open: %2").arg(shown, file.errorString())
                          : QStringLiteral("%1: cannot open %2: %3").arg(from, shown, file.errorString()));
      return nullptr;
    }
    cached = files_.insert(key, file.readAll());  // repeated Includes read the file once
  }
  return buildText(cached.value(), shown, key, depth);
}

Control* Run::buildText(const QByteArray& text, const QString& shown, const QString& key, int depth) {
  // Pushed before parsing, so nested Includes see this file; buildRoot always returns, so the pop
  // also happens on failure.
  stack_.push_back(key);
  QXmlStreamReader xml(text);
  Control* root = buildRoot(xml, shown, depth);
  stack_.pop_back();
  // A reader error is reported only when nothing failed earlier, keeping the first message.
  if (!failed() && xml.hasError()) fail(at(shown, xml) + QStringLiteral(": ") + xml.errorString());
  if (failed()) {
    // A <Menu> root is returned even when one of its items failed, so it is deleted here.
    delete root;
    return nullptr;
  }
  return root;
}

Control* Run::buildRoot(QXmlStreamReader& xml, const QString& shown, int depth) {
  if (!xml.readNextStartElement()) {
    // An empty document sets no reader error, so it needs its own message; a malformed one is left
    // for buildText to report.
    if (!xml.hasError()) fail(shown + QStringLiteral(": no root element"));
    return nullptr;
  }
  const QString tag = xml.name().toString();
  // A Menu becomes a VerticalLayout renamed "Menu". The root's attributes apply to it as to a
  // control, and each child element becomes an item; <Font> here is just an unknown tag.
  if (tag.compare(u"Menu", Qt::CaseInsensitive) == 0) {
    auto* root = new VerticalLayout();
    root->setClassName(QStringLiteral("Menu"));
    root->setManager(manager_);
    applyAttributes(root, xml.attributes(), true);
    while (!failed() && xml.readNextStartElement()) buildElement(xml, root, shown, depth);
    if (depth == 0) rootTag_ = QStringLiteral("Menu");
    return root;
  }
  if (tag.compare(u"Window", Qt::CaseInsensitive) != 0) {
    fail(at(shown, xml) + QStringLiteral(": root element must be <Window> or <Menu>, not <%1>").arg(tag));
    return nullptr;
  }
  // Window attributes describe the window only when this file is the window's own skin.
  const bool ownsWindow = depth == 0 && manager_ && !manager_->root();
  if (ownsWindow) applyWindowAttributes(xml.attributes(), shown);

  Control* root = nullptr;
  while (!failed() && xml.readNextStartElement()) {
    if (xml.name().compare(u"Font", Qt::CaseInsensitive) == 0) {
      // The condition reduces to depth == 0, so fonts are read from the top file even when the
      // manager has a root, and never from Included files.
      if (ownsWindow || depth == 0) readFont(xml.attributes(), at(shown, xml));
      xml.skipCurrentElement();
      continue;
    }
    // A Window takes exactly one control; a second one fails the build.
    if (root) {
      fail(at(shown, xml) + QStringLiteral(": <Window> holds more than one control (<%1>)").arg(xml.name()));
      break;
    }
    root = buildElement(xml, nullptr, shown, depth);
  }
  // The "no control" message is skipped when an earlier failure or an XML error already explains
  // the empty Window.
  if (!failed() && !xml.hasError() && !root) fail(at(shown, xml) + QStringLiteral(": <Window> holds no control"));
  if (failed() || xml.hasError()) {
    delete root;
    return nullptr;
  }
  if (depth == 0) rootTag_ = QStringLiteral("Window");
  return root;
}

Control* Run::create(const QString& tag) {
  // The first source that yields a control wins: built-in table, then ControlFactory, then the
  // callback.
  if (BuiltIn make = builtIns().value(tag.toLower())) return make();
  Control* c = ControlFactory::instance().create(tag);
  if (!c && callback_) {
    try {
      c = callback_->createControl(tag);
    } catch (const std::exception& e) {
      uiLog(QStringLiteral("createControl('%1') threw: %2").arg(tag, QString::fromUtf8(e.what())));
    } catch (...) {
      uiLog(QStringLiteral("createControl('%1') threw").arg(tag));
    }
  }
  // A class of the program is known by its tag, also when it reuses a built-in class;
  // its own spelling of the name wins over the skin's.
  if (c && c->className().compare(tag, Qt::CaseInsensitive) != 0) c->setClassName(tag);
  return c;
}

Control* Run::buildElement(QXmlStreamReader& xml, Control* parent, const QString& shown, int depth) {
  // Limits that keep a hostile file from exhausting the stack or the memory.
  if (nesting_ >= Builder::kMaxNesting) {
    fail(at(shown, xml) + QStringLiteral(": elements nested deeper than %1").arg(Builder::kMaxNesting));
    return nullptr;
  }
  if (built_ >= Builder::kMaxControls) {
    fail(at(shown, xml) + QStringLiteral(": more than %1 controls").arg(Builder::kMaxControls));
    return nullptr;
  }
  const QString tag = xml.name().toString();
  // Include is recognised before any lookup, so no factory or callback class can take that tag.
  if (tag.compare(u"Include", Qt::CaseInsensitive) == 0) return buildInclude(xml, parent, shown, depth);

  Control* control = create(tag);
  if (!control) {
    // Logged once per lower-cased tag, so a repeated unknown tag does not flood the log;
    // skipCurrentElement also drops its children, and the build goes on.
    uiLogOnce(QStringLiteral("tag:") + tag.toLower(),
              QStringLiteral("skin: unknown control <%1> skipped (%2)").arg(tag, at(shown, xml)));
    xml.skipCurrentElement();
    return nullptr;
  }
  control->setManager(manager_);
  // Attached before its attributes: a visible="true" on a control without parent would
  // open it as a window of its own.
  if (parent && !parent->addChildControl(control)) {
    // Logged once per pair of parent class and tag.
    uiLogOnce(QStringLiteral("child:") + parent->className() + u'/' + tag.toLower(),
              QStringLiteral("skin: <%1> cannot hold <%2>, skipped (%3)").arg(parent->className(), tag, at(shown, xml)));
    // The rejected control was never attached, so it is deleted here.
    delete control;
    xml.skipCurrentElement();
    return nullptr;
  }
  ++built_;
  // parent == nullptr marks the top control of a file, whose visible="true" applyAttributes drops.
  applyAttributes(control, xml.attributes(), parent == nullptr);
  // Raised only around the child loop, so the counter holds the open levels, not the total count.
  ++nesting_;
  while (!failed() && xml.readNextStartElement()) buildElement(xml, control, shown, depth);
  --nesting_;
  // A child that failed is already owned by its parent, which is deleted higher up; only a
  // parentless top control must be deleted here.
  if (failed() && !parent) {
    delete control;
    return nullptr;
  }
  return control;
}

Control* Run::buildInclude(QXmlStreamReader& xml, Control* parent, const QString& shown, int depth) {
  // The position is taken before skipCurrentElement moves the reader past the element, whose own
  // children are ignored.
  const QString where = at(shown, xml);
  const QXmlStreamAttributes attributes = xml.attributes();
  const QString source = attributes.value(QLatin1String("source")).toString();
  xml.skipCurrentElement();
  if (source.isEmpty()) {
    fail(where + QStringLiteral(": <Include> without source"));
    return nullptr;
  }
  int count = 1;
  if (attributes.hasAttribute(QLatin1String("count"))) {
    auto n = attr::parseInt(attributes.value(QLatin1String("count")).toString());
    // count="3" under a HorizontalLayout adds three copies of the file side by side. At the top of
    // a file only 1 is allowed, because a single control is returned.
    if (!n || *n < 1 || *n > Builder::kMaxControls || (!parent && *n != 1)) {
      fail(where + QStringLiteral(": bad Include count"));
      return nullptr;
    }
    count = *n;
  }
  const QString path = ResourceManager::instance().skinFile(source);
  Control* last = nullptr;
  for (int i = 0; i < count && !failed(); ++i) {
    Control* included = buildFile(path, where, depth + 1);
    // buildFile returns nullptr only after fail(), so the build ends; copies already added stay
    // with the parent and go when it is deleted.
    if (!included) return nullptr;
    if (parent && !parent->addChildControl(included)) {
      uiLog(QStringLiteral("skin: <%1> cannot hold the control included at %2").arg(parent->className(), where));
      delete included;
      return nullptr;
    }
    last = included;
  }
  return last;
}

void Run::applyAttributes(Control* control, const QXmlStreamAttributes& attributes, bool isRoot) {
  for (const QXmlStreamAttribute& a : attributes) {
    const QString name = a.name().toString().toLower();
    const QString value = a.value().toString();
    // For a parentless control a true visible is dropped, because showing a widget without a
    // parent opens it as a window; visible="false" still applies.
    if (isRoot && name == u"visible" && attr::parseBool(value).value_or(false)) continue;
    // An unknown attribute is logged once per class and name, and the rest are still applied.
    if (!control->setAttribute(name, value))
      uiLogOnce(QStringLiteral("attr:") + control->className() + u'/' + name,
                QStringLiteral("skin: %1 has no attribute '%2'").arg(control->className(), name));
  }
}

void Run::applyWindowAttributes(const QXmlStreamAttributes& attributes, const QString& shown) {
  for (const QXmlStreamAttribute& a : attributes) {
    const QString name = a.name().toString().toLower();
    const QString value = a.value().toString();
    bool ok = true;
    // These four take "w,h" with no negative part, clamped to kMaxSkinLength; size="800,600" sets
    // the initial size.
    if (name == u"size" || name == u"mininfo" || name == u"maxinfo" || name == u"roundcorner") {
      auto s = attr::parseSize(value);
      ok = s && s->width() >= 0 && s->height() >= 0;
      if (ok) s = attr::skinLengths(*s);
      if (ok && name == u"size") manager_->setInitialSize(*s);
      else if (ok && name == u"mininfo") manager_->setMinInfo(*s);
      else if (ok && name == u"maxinfo") manager_->setMaxInfo(*s);
      else if (ok) manager_->setRoundCorner(*s);
    } else if (name == u"caption" || name == u"sizebox") {
      // Margins may be negative; each side is clamped to plus or minus kMaxSkinLength.
      auto m = attr::parseMargins(value);
      ok = m.has_value();
      if (ok) m = attr::skinMargins(*m);
      if (ok && name == u"caption") manager_->setCaption(*m);
      else if (ok) manager_->setSizeBox(*m);
    } else {
      // continue skips the bad-value message, since the name itself is what is wrong.
      uiLogOnce(QStringLiteral("attr:Window/") + name, QStringLiteral("skin: Window has no attribute '%1'").arg(name));
      continue;
    }
    if (!ok) uiLog(QStringLiteral("skin: bad value '%1' for Window %2 (%3)").arg(value, name, shown));
  }
}

void Run::readFont(const QXmlStreamAttributes& a, const QString& where) {
  if (!manager_) return;
  // Missing or unreadable flags count as false.
  auto flag = [&](const char* name) {
    return attr::parseBool(a.value(QLatin1String(name)).toString()).value_or(false);
  };
  auto size = attr::parseInt(a.value(QLatin1String("size")).toString());
  const auto id = attr::parseInt(a.value(QLatin1String("id")).toString());
  // A font without a positive size is dropped entirely.
  if (!size || *size <= 0) {
    uiLog(QStringLiteral("skin: <Font> without a size (%1)").arg(where));
    return;
  }
  // Too large a size is cut, not rejected: 2000 becomes 1024.
  if (*size > attr::kMaxSkinGlyphSize) {
    uiLog(QStringLiteral("skin: <Font> size %1 cut to %2 (%3)").arg(*size).arg(attr::kMaxSkinGlyphSize).arg(where));
    size = attr::kMaxSkinGlyphSize;
  }
  const QString face = a.value(QLatin1String("name")).toString();
  // A default font that also has an id is registered under that id too; a font with neither is
  // logged and ignored.
  if (flag("default"))
    manager_->setDefaultFont(face, *size, flag("bold"), flag("underline"), flag("italic"), flag("shared"));
  if (id) manager_->addFont(*id, face, *size, flag("bold"), flag("underline"), flag("italic"), flag("shared"));
  else if (!flag("default")) uiLog(QStringLiteral("skin: <Font> without an id (%1)").arg(where));
}

// The error, or the root tag, of a finished build.
Control* finishBuild(const Run& run, Control* root, QString* error, QString& rootTag) {
  // A null root comes only after the run recorded an error; `error` may be null when the caller
  // wants only the log.
  if (!root) {
    if (error) *error = run.error();
    uiLog(QStringLiteral("skin not built: ") + run.error());
    return nullptr;
  }
  // rootTag_ changes only on success, so Builder::rootTag() keeps the last successful build.
  rootTag = run.rootTag();
  return root;
}

}  // namespace

Control* Builder::build(const QString& skinNameOrFile, PaintManager* manager, ICreateControl* callback,
                        QString* error) {
  Run run(manager, callback);
  return finishBuild(run, run.buildFile(ResourceManager::instance().skinFile(skinNameOrFile), QString(), 0),
                     error, rootTag_);
}

Control* Builder::buildFromText(const QByteArray& xml, const QString& sourceName, PaintManager* manager,
                                ICreateControl* callback, QString* error) {
  Run run(manager, callback);
  // The text gets a "memory:" key for the Include stack and depth 0, so its window attributes and
  // fonts apply as for a top file.
  return finishBuild(run, run.buildText(xml, sourceName, QStringLiteral("memory:") + sourceName, 0), error,
                     rootTag_);
}

}  // namespace zarvix::ui
