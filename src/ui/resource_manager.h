#pragma once

// Where the skin lives, which file a skin name stands for, and the texts of the
// current language.

#include <QHash>
#include <QString>

#include <functional>

namespace zarvix::ui {

class ResourceManager {
 public:
  static ResourceManager& instance();

  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  void setInstancePath(const QString& path);  // the program's data folder
  QString instancePath() const { return instancePath_; }
  // The skin/ folder. Problems logged once (unknown tags, missing images) are reported anew.
  void setResourcePath(const QString& path);
  QString resourcePath() const { return resourcePath_; }

  // A path relative to the skin folder (or absolute) as an absolute path.
  QString resolvePath(const QString& relative) const;
  // A path under the skin folder as the skin names it (relative, with '/'); others unchanged.
  QString displayPath(const QString& absolute) const;

  // Reads <Resources><Skin name="XML_MAIN" file="XML/main.xml"/></Resources>. On failure the
  // index loaded before stays and `error` says "file:line: what".
  bool loadResourceIndex(const QString& file = QStringLiteral("res.xml"), QString* error = nullptr);
  // "XML_MAIN" -> absolute path of its file; anything else is taken as a path under the skin folder.
  QString skinFile(const QString& nameOrPath) const;

  void setLanguage(const QString& name) { language_ = name; }
  QString language() const { return language_; }
  // Reads <Language><Text id="key">text</Text></Language>. A missing or malformed file
  // keeps the texts loaded before and returns false (`error` says why).
  bool loadLanguage(const QString& file, QString* error = nullptr);
  // The language file's text, else the callback's answer, else the key itself.
  QString text(const QString& key) const;
  void setTextQueryCallback(std::function<QString(const QString& key)> callback);
  // Every control of every window (and menu) that shows a %[key] text or tooltip reads it again.
  void reloadText();

 private:
  ResourceManager() = default;

  QString instancePath_;
  QString resourcePath_;
  QHash<QString, QString> skins_;
  QString language_;
  QHash<QString, QString> texts_;
  std::function<QString(const QString&)> textQuery_;
};

}  // namespace zarvix::ui
