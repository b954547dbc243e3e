/*
 * Holds the process-wide skin and language state behind one instance(): the skin folder, an index
 * from skin names to files, and the texts of the current language. Relative paths resolve against
 * the skin folder, and displayPath turns them back into the skin-relative form used in messages.
 * Both loaders read their XML into a local table and replace the stored one only on success, so a
 * failed load keeps the earlier data. text() looks a key up in the language table, then asks the
 * callback, and reloadText pushes texts again to every registered PaintManager.
 */
#include "ui/resource_manager.h"

#include "ui/paint_manager.h"
#include "ui/ui_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <exception>

namespace zarvix::ui {

namespace {

// Messages read "file:line", using the reader's current line.
QString location(const QString& file, const QXmlStreamReader& xml) {
  return file + u':' + QString::number(xml.lineNumber());
}

bool openFile(QFile& f, const QString& shown, QString* error) {
  if (f.open(QIODevice::ReadOnly)) return true;
  if (error) *error = QStringLiteral("%1: cannot open: %2").arg(shown, f.errorString());
  return false;
}

}  // namespace

ResourceManager& ResourceManager::instance() {
  static ResourceManager manager;
  return manager;
}

void ResourceManager::setInstancePath(const QString& path) { instancePath_ = QDir::cleanPath(path); }

void ResourceManager::setResourcePath(const QString& path) {
  resourcePath_ = QDir::cleanPath(path);
  // Changing the skin folder lets once-only log messages appear again for the new skin.
  forgetUiLogOnce();
}

QString ResourceManager::resolvePath(const QString& relative) const {
  // An empty path stays empty rather than becoming the base folder.
  if (relative.isEmpty()) return {};
  if (QDir::isAbsolutePath(relative)) return QDir::cleanPath(relative);
  // Without a skin folder, relative paths resolve against the current directory; with folder /s,
  // "XML/../main.xml" gives /s/main.xml.
  const QString base = resourcePath_.isEmpty() ? QDir::currentPath() : resourcePath_;
  return QDir::cleanPath(base + u'/' + relative);
}

QString ResourceManager::displayPath(const QString& absolute) const {
  if (resourcePath_.isEmpty()) return absolute;
  const QString prefix = resourcePath_ + u'/';
  // Only paths inside the folder lose the prefix; the trailing '/' keeps /skin2/a from matching
  // the folder /skin.
  return absolute.startsWith(prefix) ? absolute.mid(prefix.size()) : absolute;
}

bool ResourceManager::loadResourceIndex(const QString& file, QString* error) {
  const QString path = resolvePath(file);
  const QString shown = displayPath(path);
  QFile f(path);
  if (!openFile(f, shown, error)) return false;

  QXmlStreamReader xml(&f);
  // Collected locally and assigned only at the end, so any failure leaves skins_ as it was.
  QHash<QString, QString> skins;
  bool root = false;
  while (xml.readNextStartElement()) {
    // The first start element must be <Resources>; its children are then read by the same loop.
    if (!root) {
      if (xml.name() != u"Resources") {
        if (error) *error = location(shown, xml) + QStringLiteral(": root element must be <Resources>");
        return false;
      }
      root = true;
      continue;  // descend into the children
    }
    if (xml.name() == u"Skin") {
      const QString name = xml.attributes().value(QLatin1String("name")).toString();
      const QString skin = xml.attributes().value(QLatin1String("file")).toString();
      if (name.isEmpty() || skin.isEmpty()) {
        if (error) *error = location(shown, xml) + QStringLiteral(": <Skin> needs name and file");
        return false;
      }
      // A repeated name replaces the earlier file.
      skins.insert(name, skin);
    }
    // Skips the rest of every child, including the contents of <Skin> and any other tag.
    xml.skipCurrentElement();
  }
  // Also fails for a document without elements, where no root was seen.
  if (xml.hasError() || !root) {
    if (error)
      *error = location(shown, xml) + QStringLiteral(": ") +
               (xml.hasError() ? xml.errorString() : QStringLiteral("no <Resources> element"));
    return false;
  }
  skins_ = std::move(skins);
  return true;
}

QString ResourceManager::skinFile(const QString& nameOrPath) const {
  auto it = skins_.constFind(nameOrPath);
  // An unknown name is passed on as a path.
  return resolvePath(it != skins_.constEnd() ? it.value() : nameOrPath);
}

bool ResourceManager::loadLanguage(const QString& file, QString* error) {
  const QString path = resolvePath(file);
  const QString shown = displayPath(path);
  QString problem;
  QFile f(path);
  // Unlike loadResourceIndex, every failure here is also logged.
  if (!openFile(f, shown, &problem)) {
    uiLog(QStringLiteral("language file not loaded: ") + problem);
    if (error) *error = problem;
    return false;
  }

  QXmlStreamReader xml(&f);
  QHash<QString, QString> texts;
  bool root = false;
  while (xml.readNextStartElement()) {
    if (!root) {
      if (xml.name() != u"Language") {
        problem = location(shown, xml) + QStringLiteral(": root element must be <Language>");
        break;
      }
      root = true;
      continue;
    }
    if (xml.name() == u"Text") {
      const QString id = xml.attributes().value(QLatin1String("id")).toString();
      // The text of nested elements is included in the value.
      const QString value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
      // Empty ids are dropped; a repeated id keeps the last text.
      if (!id.isEmpty()) texts.insert(id, value);
    } else {
      xml.skipCurrentElement();
    }
  }
  // Checked only when no earlier problem was found, so the wrong-root message is not overwritten.
  if (problem.isEmpty() && (xml.hasError() || !root))
    problem = location(shown, xml) + QStringLiteral(": ") +
              (xml.hasError() ? xml.errorString() : QStringLiteral("no <Language> element"));
  if (!problem.isEmpty()) {
    uiLog(QStringLiteral("language file not loaded: ") + problem);
    if (error) *error = problem;
    return false;
  }
  texts_ = std::move(texts);
  return true;
}

QString ResourceManager::text(const QString& key) const {
  auto it = texts_.constFind(key);
  if (it != texts_.constEnd()) return it.value();
  // A key missing from the file goes to the callback; an empty answer or a throw falls through to
  // the key itself, so a missing text shows its key.
  if (textQuery_) {
    try {
      QString answer = textQuery_(key);
      if (!answer.isEmpty()) return answer;
    } catch (const std::exception& e) {
      uiLog(QStringLiteral("text query for '%1' threw: %2").arg(key, QString::fromUtf8(e.what())));
    } catch (...) {
      uiLog(QStringLiteral("text query for '%1' threw").arg(key));
    }
  }
  return key;
}

void ResourceManager::setTextQueryCallback(std::function<QString(const QString& key)> callback) {
  textQuery_ = std::move(callback);
}

void ResourceManager::reloadText() {
  for (PaintManager* manager : PaintManager::managers()) manager->reloadText();
}

}  // namespace zarvix::ui
