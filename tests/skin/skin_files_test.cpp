// Checks the data under skin/ and data/DefaultData/ against typos. At run time the toolkit
// skips what it cannot resolve (a misspelt image is drawn as nothing, an unknown key is shown
// raw, an unknown attribute is ignored), so these faults would otherwise only show on screen.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QRegularExpression>
#include <QSet>
#include <QSize>
#include <QXmlStreamReader>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

// Readable failure messages for the Qt values compared below.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// Both overloads sit inside Qt's namespace so that gtest finds them through argument-dependent
// lookup when a QString or QSize comparison fails.
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << 'x' << s.height(); }
QT_END_NAMESPACE

namespace zarvix::skin {
namespace {

// ZARVIX_SOURCE_DIR is a string-literal macro pasted in front of the relative part, so the tests
// read the data in the source tree.
const QString kSkinDir = QStringLiteral(ZARVIX_SOURCE_DIR "/skin");
const QString kLanguageConfig = QStringLiteral(ZARVIX_SOURCE_DIR "/data/DefaultData/Language.config");

// One parsed XML element. Its attributes keep their document order, children nest in order, and
// text is the concatenation of its own character data, whitespace included. line is where the
// start tag was read.
struct Element {
  QString tag;
  qint64 line = 0;
  std::vector<std::pair<QString, QString>> attributes;
  std::vector<Element> children;
  QString text;

  // Linear lookup by exact, case-sensitive qualified name. nullopt tells a missing attribute apart
  // from an empty one.
  std::optional<QString> attribute(const QString& name) const {
    for (const auto& [key, value] : attributes)
      if (key == name) return value;
    return std::nullopt;
  }
};

struct XmlFile {
  QString path;  // relative to skin/
  Element root;
  QString error;  // "path:line: message" when the file is not well-formed
};

// Builds the Element tree from a stream reader, keeping a stack of open elements. A start tag
// becomes the root, or a child of the innermost open element, and is then pushed. Character data
// goes to the innermost element, and an end tag pops it. On a parse error the tree keeps what was
// read so far, and error names the file and line.
XmlFile parseXml(const QString& absolutePath, const QString& shownPath) {
  XmlFile out;
  out.path = shownPath;
  QFile file(absolutePath);
  if (!file.open(QIODevice::ReadOnly)) {
    out.error = shownPath + ": cannot open";
    return out;
  }
  // The file is read with no encoding handling of its own, so the reader takes the encoding from
  // the XML declaration.
  QXmlStreamReader xml(&file);
  // Pointers stay valid: a parent's child list only grows after the child left the stack.
  std::vector<Element*> open;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      Element element;
      element.tag = xml.name().toString();
      element.line = xml.lineNumber();
      for (const auto& a : xml.attributes())
        element.attributes.emplace_back(a.qualifiedName().toString(), a.value().toString());
      if (open.empty()) {
        out.root = std::move(element);
        open.push_back(&out.root);
      } else {
        open.back()->children.push_back(std::move(element));
        open.push_back(&open.back()->children.back());
      }
    } else if (token == QXmlStreamReader::Characters && !open.empty()) {
      open.back()->text += xml.text();
    } else if (token == QXmlStreamReader::EndElement && !open.empty()) {
      open.pop_back();
    }
  }
  // Checked after the loop because atEnd also becomes true when the reader fails. lineNumber then
  // points at the failure.
  if (xml.hasError())
    out.error = QStringLiteral("%1:%2: %3").arg(shownPath).arg(xml.lineNumber()).arg(xml.errorString());
  return out;
}

// Visits an element before its children, depth first in document order. Failures in the tree
// checks below therefore come in document order.
void walk(const Element& element, const std::function<void(const Element&)>& visit) {
  visit(element);
  for (const auto& child : element.children) walk(child, visit);
}

// Failure location in the form "path:line <tag>", with the tag in its authored case.
QString where(const XmlFile& file, const Element& element) {
  return QStringLiteral("%1:%2 <%3>").arg(file.path).arg(element.line).arg(element.tag);
}

// Reads an image's size from its header without decoding it. A PNG starts with the 8-byte
// signature, followed by the IHDR chunk, whose type sits at bytes 12 to 15 and whose width and
// height are big-endian 32-bit values at bytes 16 and 20. A short file or any other layout yields
// nullopt.
std::optional<QSize> pngSize(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray head = file.read(24);
  if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR") return std::nullopt;
  auto be32 = [&](int at) {
    quint32 v = 0;
    // Assembles the four bytes most significant first. For example, the bytes 00 00 00 60 give
    // 0x60, which is 96.
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<quint8>(head[at + i]);
    return static_cast<int>(v);
  };
  return QSize(be32(16), be32(20));
}

// Every XML and SVG file under skin/, parsed once.
struct SkinTree {
  // Keyed by path relative to skin/ with forward slashes. std::map iterates in path order, which
  // fixes the order of layouts() and of the failures it produces.
  std::map<QString, XmlFile> files;

  // nullptr for any path that was not parsed, including files that are neither .xml nor .svg.
  const XmlFile* find(const QString& path) const {
    auto it = files.find(path);
    return it == files.end() ? nullptr : &it->second;
  }
  // Window and menu files: everything under XML/.
  std::vector<const XmlFile*> layouts() const {
    std::vector<const XmlFile*> out;
    for (const auto& [path, file] : files)
      if (path.startsWith("XML/") && path.endsWith(".xml")) out.push_back(&file);
    return out;
  }
};

// Parses the whole skin folder once per test run, inside a function-local static, so every test
// shares one tree. A missing folder just gives an empty map, which the first test reports.
const SkinTree& skin() {
  static const SkinTree tree = [] {
    SkinTree t;
    QDirIterator it(kSkinDir, {"*.xml", "*.svg"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString absolute = it.next();
      // Drops the skin directory and the slash after it, so <dir>/XML/main.xml becomes
      // XML/main.xml.
      const QString relative = absolute.mid(kSkinDir.size() + 1);
      t.files.emplace(relative, parseXml(absolute, relative));
    }
    return t;
  }();
  return tree;
}

// ---------------------------------------------------------------------------------------------
// What the toolkit understands (docs/skin-format.md).

const QStringList kCommonAttributes = {
    "name", "text", "tooltip", "width", "height", "minwidth", "minheight", "maxwidth", "maxheight",
    "padding", "visible", "enabled", "userdata", "bkcolor", "bkimage", "bordercolor", "bordersize",
    "borderround", "font", "textcolor", "hottextcolor", "disabledtextcolor", "selectedtextcolor", "align",
    "valign", "textpadding", "cursor"};
const QStringList kButtonAttributes = {"normalimage", "hotimage", "pushedimage", "disabledimage",
                                       "selectedimage", "selectedhotimage", "foreimage", "hotbkcolor",
                                       "pushedbkcolor", "selectedbkcolor"};
const QStringList kContainerAttributes = {"inset", "childpadding", "childalign"};

// What a tag may hold: nothing, any number of controls, at most one control, only list label
// elements, or only menu elements.
enum class Children { None, Controls, OneControl, ListItems, MenuItems };

// Tag keys are lowercase because tags are compared after toLower, but attribute names are matched
// exactly as written, so they must be authored in lowercase.
struct TagRule {
  QStringList attributes;
  Children children;
};

// Built once. window takes only its four own attributes and none of the common ones. menu takes
// none at all.
const std::map<QString, TagRule>& tagRules() {
  static const std::map<QString, TagRule> rules = [] {
    const QStringList container = kCommonAttributes + kContainerAttributes;
    const QStringList button = kCommonAttributes + kButtonAttributes;
    return std::map<QString, TagRule>{
        {"window", {{"size", "caption", "mininfo", "roundcorner"}, Children::OneControl}},
        {"menu", {{}, Children::MenuItems}},
        {"menuelement", {{"name", "text", "icon"}, Children::None}},
        {"include", {{"source"}, Children::None}},
        {"control", {kCommonAttributes, Children::None}},
        {"verticallayout", {container, Children::Controls}},
        {"horizontallayout", {container, Children::Controls}},
        {"tablayout", {container + QStringList{"selectedid"}, Children::Controls}},
        {"list", {container, Children::Controls}},
        {"label", {kCommonAttributes, Children::None}},
        {"text", {kCommonAttributes + QStringList{"multiline"}, Children::None}},
        {"button", {button + QStringList{"bindtablayoutname", "bindtabindex"}, Children::None}},
        // The device card is a selectable option holding its own content.
        {"option", {button + QStringList{"group", "selected"}, Children::OneControl}},
        {"checkbox", {button + QStringList{"selected"}, Children::None}},
        {"slider", {kCommonAttributes + QStringList{"min", "max", "value", "step", "thumbimage", "thumbhotimage",
                                                    "thumbpushedimage", "thumbsize", "forecolor", "foreimage"},
                    Children::None}},
        {"edit", {kCommonAttributes + QStringList{"numberonly", "min", "max", "maxchar", "readonly"},
                  Children::None}},
        {"combo", {kCommonAttributes + QStringList{"normalimage", "hotimage", "pushedimage", "disabledimage",
                                                   "itembkcolor", "itemtextcolor", "itemhotbkcolor",
                                                   "itemhottextcolor"},
                   Children::ListItems}},
        {"listlabelelement", {kCommonAttributes, Children::None}},
        {"progress", {kCommonAttributes + QStringList{"min", "max", "value"}, Children::None}},
        {"colorpalette", {kCommonAttributes, Children::None}},
        // The program's own controls of the device pages.
        {"selectpanel", {container, Children::Controls}},
        {"devicekeybutton",
         {button + QStringList{"lightimage", "keysetimage", "gmnametextcolor", "pos"}, Children::None}},
        // The profile bar of a device page builds its own content.
        {"deviceprofile", {kCommonAttributes, Children::None}},
        // Device page roots: the program creates its device object under these names.
        {"zarvixkeyboarddevice", {container, Children::Controls}},
        {"zarvixmousedevice", {container, Children::Controls}},
        {"zarvixmousepaddevice", {container, Children::Controls}},
        {"zarvixhq7120device", {container, Children::Controls}},
    };
  }();
  return rules;
}

// Any known tag except the three structural ones counts as a control. include is therefore allowed
// wherever a control is.
bool isControlTag(const QString& lowerTag) {
  return tagRules().count(lowerTag) && lowerTag != "window" && lowerTag != "menu" && lowerTag != "menuelement";
}

// The font attribute must name one of these numbers.
const QSet<int> kFontIds = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 50};

// Any attribute ending in image, such as bkimage or thumbhotimage, names a file to check, and so
// does a menu element's icon. The tag must already be lower-cased.
bool isImageAttribute(const QString& lowerTag, const QString& attribute) {
  return attribute.endsWith("image") || (lowerTag == "menuelement" && attribute == "icon");
}

// Captures the key of each %[key] reference. For example, "%[tip_close]" gives tip_close. With
// globalMatch, one value may hold several references.
const QRegularExpression kKeyReference(QStringLiteral(R"(%\[([A-Za-z0-9_]+)\])"));

// ---------------------------------------------------------------------------------------------

TEST(SkinFiles, EveryXmlAndSvgFileIsWellFormed) {
  // Without res.xml the folder was not found, so the test stops here instead of passing over an
  // empty tree.
  ASSERT_TRUE(skin().find("res.xml")) << "no skin folder at " << kSkinDir.toStdString();
  for (const auto& [path, file] : skin().files) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_TRUE(file.error.isEmpty()) << file.error.toStdString();
    // Only well-formed SVG files are checked further, because a broken file has a partial root.
    if (path.endsWith(".svg") && file.error.isEmpty()) {
      EXPECT_EQ(file.root.tag, "svg");
      // Without a view box the renderer cannot scale the image to the control.
      EXPECT_TRUE(file.root.attribute("viewBox").has_value());
    }
  }
  // The root check ignores case here, while res.xml targets need the exact names Window and Menu.
  for (const auto* file : skin().layouts()) {
    const QString root = file->root.tag.toLower();
    EXPECT_TRUE(root == "window" || root == "menu") << file->path.toStdString() << ": root <"
                                                    << file->root.tag.toStdString() << ">";
  }
}

// Every child of Resources must be a Skin with a unique, non-empty name and a file that was parsed
// and has a Window or Menu root in exactly that case. The two names the program loads must map to
// their files.
TEST(SkinFiles, ResourceIndexMapsNamesToExistingSkins) {
  const XmlFile* index = skin().find("res.xml");
  ASSERT_TRUE(index);
  ASSERT_EQ(index->root.tag, "Resources");
  std::map<QString, QString> entries;
  for (const auto& entry : index->root.children) {
    SCOPED_TRACE(where(*index, entry).toStdString());
    ASSERT_EQ(entry.tag, "Skin");
    const QString name = entry.attribute("name").value_or(QString());
    const QString file = entry.attribute("file").value_or(QString());
    ASSERT_FALSE(name.isEmpty());
    EXPECT_TRUE(entries.emplace(name, file).second) << "duplicate name " << name.toStdString();
    const XmlFile* target = skin().find(file);
    ASSERT_TRUE(target) << "no skin file " << file.toStdString();
    EXPECT_TRUE(target->root.tag == "Window" || target->root.tag == "Menu");
  }
  const std::map<QString, QString> required = {{"XML_MAIN", "XML/main.xml"}, {"XML_MENU", "XML/menu.xml"}};
  // entries[name] inserts an empty file for a missing name, so the comparison fails and names the
  // entry instead of throwing.
  for (const auto& [name, file] : required) EXPECT_EQ(entries[name], file) << name.toStdString();
}

// Walks every element of every layout. An unknown tag is reported once, and its attributes and
// children are not checked there, though walk still visits the children.
TEST(SkinFiles, LayoutsUseOnlyTagsAndAttributesTheToolkitKnows) {
  for (const auto* file : skin().layouts()) {
    walk(file->root, [&](const Element& element) {
      const QString tag = element.tag.toLower();
      auto rule = tagRules().find(tag);
      if (rule == tagRules().end()) {
        ADD_FAILURE() << where(*file, element).toStdString() << ": unknown tag";
        return;
      }
      // Names are compared exactly, so an upper-case attribute counts as unknown.
      for (const auto& [name, value] : element.attributes)
        if (!rule->second.attributes.contains(name))
          ADD_FAILURE() << where(*file, element).toStdString() << ": unknown attribute " << name.toStdString();

      const auto& children = element.children;
      // Reports each child whose lower-cased tag the given predicate rejects, pointing at the
      // child's own line.
      auto allChildren = [&](auto accept) {
        for (const auto& child : children)
          if (!accept(child.tag.toLower()))
            ADD_FAILURE() << where(*file, child).toStdString() << ": not allowed inside <" << element.tag.toStdString()
                          << ">";
      };
      switch (rule->second.children) {
        case Children::None:
          if (!children.empty()) ADD_FAILURE() << where(*file, element).toStdString() << ": holds no children";
          break;
        case Children::OneControl:
          // A window must hold its root control; an option may hold its content or nothing.
          if (children.size() > 1 || (tag == "window" && children.empty()))
            ADD_FAILURE() << where(*file, element).toStdString() << ": holds exactly one control, has "
                          << children.size();
          allChildren([](const QString& t) { return isControlTag(t); });
          break;
        case Children::Controls:
          allChildren([](const QString& t) { return isControlTag(t); });
          break;
        case Children::ListItems:
          allChildren([](const QString& t) { return t == "listlabelelement"; });
          break;
        case Children::MenuItems:
          allChildren([](const QString& t) { return t == "menuelement"; });
          break;
      }
    });
  }
}

// Matches each attribute against every format that lists it. The patterns are anchored, so
// padding="4,4,4" or width="10px" fail.
TEST(SkinFiles, AttributeValuesHaveTheirFormat) {
  struct Format {
    QStringList attributes;
    QRegularExpression pattern;
  };
  // Colours are # with six or eight hex digits. Only min, max and value may be negative, and pos
  // takes two or four numbers.
  const QString n = QStringLiteral("\\d+");
  const std::vector<Format> formats = {
      {{"bkcolor", "bordercolor", "textcolor", "hottextcolor", "disabledtextcolor", "selectedtextcolor",
        "hotbkcolor", "pushedbkcolor", "selectedbkcolor", "gmnametextcolor"},
       QRegularExpression("^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$")},
      {{"visible", "enabled", "selected", "multiline", "numberonly", "readonly"}, QRegularExpression("^(true|false)$")},
      {{"width", "height", "minwidth", "minheight", "maxwidth", "maxheight", "bordersize", "childpadding",
        "selectedid", "bindtabindex", "maxchar", "step", "font"},
       QRegularExpression("^" + n + "$")},
      {{"min", "max", "value"}, QRegularExpression("^-?\\d+$")},
      {{"padding", "inset", "textpadding", "caption"}, QRegularExpression(QStringLiteral("^%1,%1,%1,%1$").arg(n))},
      {{"size", "mininfo", "roundcorner", "borderround", "thumbsize"},
       QRegularExpression(QStringLiteral("^%1,%1$").arg(n))},
      {{"pos"}, QRegularExpression(QStringLiteral("^%1,%1(,%1,%1)?$").arg(n))},
      {{"align"}, QRegularExpression("^(left|center|right)$")},
      {{"valign"}, QRegularExpression("^(top|vcenter|bottom)$")},
      {{"cursor"}, QRegularExpression("^(hand|arrow)$")},
      {{"childalign"}, QRegularExpression("^(left|center|right|top|vcenter|bottom)$")},
  };
  for (const auto* file : skin().layouts()) {
    walk(file->root, [&](const Element& element) {
      for (const auto& [name, value] : element.attributes) {
        for (const auto& format : formats)
          if (format.attributes.contains(name) && !format.pattern.match(value).hasMatch())
            ADD_FAILURE() << where(*file, element).toStdString() << ": " << name.toStdString() << "=\""
                          << value.toStdString() << "\"";
        // toInt turns a non-number into 0, which is a valid id, so such a value is caught by the
        // numeric format above rather than here.
        if (name == "font" && !kFontIds.contains(value.toInt()))
          ADD_FAILURE() << where(*file, element).toStdString() << ": font \"" << value.toStdString()
                        << "\" is not one the program defines";
      }
    });
  }
}

// checkPath refuses empty, absolute, backslashed or .. values. It then checks the suffix, that the
// file exists under skin/, and, for .png, a readable PNG header. Each value is reported for its
// first fault only.
TEST(SkinFiles, ImagesAndIncludesNameExistingFiles) {
  auto checkPath = [](const QString& place, const QString& value, const QStringList& suffixes) {
    if (value.isEmpty() || value.contains('\\') || value.startsWith('/') || value.contains("..")) {
      ADD_FAILURE() << place.toStdString() << ": \"" << value.toStdString() << "\" is not a path inside skin/";
      return;
    }
    // The suffix is compared exactly, so image.PNG counts as an unsupported type.
    if (!suffixes.contains(QFileInfo(value).suffix())) {
      ADD_FAILURE() << place.toStdString() << ": \"" << value.toStdString() << "\" has an unsupported type";
      return;
    }
    const QString absolute = kSkinDir + "/" + value;
    if (!QFileInfo(absolute).isFile()) {
      ADD_FAILURE() << place.toStdString() << ": no file \"" << value.toStdString() << "\"";
      return;
    }
    if (value.endsWith(".png") && !pngSize(absolute))
      ADD_FAILURE() << place.toStdString() << ": \"" << value.toStdString() << "\" is not a PNG image";
  };

  for (const auto* file : skin().layouts()) {
    walk(file->root, [&](const Element& element) {
      const QString tag = element.tag.toLower();
      const QString place = where(*file, element);
      for (const auto& [name, value] : element.attributes)
        if (isImageAttribute(tag, name)) checkPath(place + " " + name, value, {"svg", "png"});
      // Only include elements go on to the source check and the walk through nested includes.
      if (tag != "include") return;
      const QString source = element.attribute("source").value_or(QString());
      checkPath(place + " source", source, {"xml"});
      // An included file hands over its window's single control; a loop would never end.
      QStringList chain = {file->path};
      // Depth first through nested includes, with chain holding the path from the layout to the
      // current file. A target already on the chain is a loop. removeLast on the way back lets two
      // siblings include the same file without a false loop report.
      std::function<void(const QString&)> follow = [&](const QString& target) {
        if (chain.contains(target)) {
          ADD_FAILURE() << "include loop: " << (chain + QStringList{target}).join(" -> ").toStdString();
          return;
        }
        const XmlFile* included = skin().find(target);
        if (!included) return;  // reported above
        // The root tag is compared exactly. An included file must be a Window with exactly one
        // child.
        if (included->root.tag != "Window" || included->root.children.size() != 1)
          ADD_FAILURE() << place.toStdString() << ": " << target.toStdString()
                        << " is not a window holding one control";
        chain.append(target);
        walk(included->root, [&](const Element& inner) {
          if (inner.tag.toLower() == "include") follow(inner.attribute("source").value_or(QString()));
        });
        chain.removeLast();
      };
      follow(source);
    });
  }
}

// A non-empty text or tooltip must be a single %[key] and nothing else, so "%[a] %[b]" or plain
// words fail. An empty value is allowed.
TEST(SkinFiles, ShownTextsAreLanguageKeys) {
  // The product wordmark is an image; every text a user reads must follow the language.
  const QRegularExpression wholeKey(QStringLiteral(R"(^%\[[A-Za-z0-9_]+\]$)"));
  for (const auto* file : skin().layouts()) {
    walk(file->root, [&](const Element& element) {
      for (const QString attribute : {"text", "tooltip"}) {
        const auto value = element.attribute(attribute);
        if (value && !value->isEmpty() && !wholeKey.match(*value).hasMatch())
          ADD_FAILURE() << where(*file, element).toStdString() << ": " << attribute.toStdString() << "=\""
                        << value->toStdString() << "\" is not a %[key]";
      }
    });
  }
}

// ---------------------------------------------------------------------------------------------

struct LanguageEntry {
  QString name, file, text;
  int id = 0;
};

// Reads Language.config strictly. On any problem it stores one message in *error and returns an
// empty list. On success error is left untouched, so callers pass an empty string and check it
// first.
std::vector<LanguageEntry> readLanguageConfig(QString* error) {
  QFile file(kLanguageConfig);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = "cannot open " + kLanguageConfig;
    return {};
  }
  QJsonParseError parseError;
  const auto document = QJsonDocument::fromJson(file.readAll(), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    *error = QStringLiteral("Language.config at byte %1: %2").arg(parseError.offset).arg(parseError.errorString());
    return {};
  }
  const QJsonValue list = document.object().value("Language");
  if (!list.isArray()) {
    *error = "Language.config: no \"Language\" array";
    return {};
  }
  std::vector<LanguageEntry> out;
  for (const QJsonValue& value : list.toArray()) {
    const QJsonObject o = value.toObject();
    const int index = static_cast<int>(out.size());
    // QJsonObject::keys() comes back sorted, so this comparison demands exactly these four keys
    // with no extras. A numeric Language_ID is then taken with toInt.
    if (o.keys() != QStringList{"Language_ID", "Language_file", "Language_name", "Language_text"} ||
        !o["Language_name"].isString() || !o["Language_file"].isString() || !o["Language_text"].isString() ||
        !o["Language_ID"].isDouble()) {
      *error = QStringLiteral("Language.config: element %1 needs exactly Language_name, Language_file, "
                              "Language_text (strings) and Language_ID (number)")
                   .arg(index);
      return {};
    }
    out.push_back({o["Language_name"].toString(), o["Language_file"].toString(), o["Language_text"].toString(),
                   o["Language_ID"].toInt()});
  }
  return out;
}

// Ids and names must be unique, each text non-empty, and each file must exist under skin/. The
// list must be cn with 2052, then en with 1033.
TEST(SkinLanguages, ConfigListsChineseThenEnglishWithDistinctIds) {
  QString error;
  const auto languages = readLanguageConfig(&error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  QSet<int> ids;
  QSet<QString> names;
  for (const auto& language : languages) {
    SCOPED_TRACE(language.name.toStdString());
    EXPECT_FALSE(ids.contains(language.id)) << "duplicate Language_ID " << language.id;
    EXPECT_FALSE(names.contains(language.name)) << "duplicate Language_name";
    ids.insert(language.id);
    names.insert(language.name);
    EXPECT_FALSE(language.text.isEmpty());
    EXPECT_TRUE(QFileInfo(kSkinDir + "/" + language.file).isFile()) << language.file.toStdString();
  }
  // The program's language list shows them in this order.
  ASSERT_EQ(languages.size(), 2u);
  EXPECT_EQ(languages[0].name, "cn");
  EXPECT_EQ(languages[0].id, 2052);
  EXPECT_EQ(languages[1].name, "en");
  EXPECT_EQ(languages[1].id, 1033);
}

// First collects every needed key with the place where it is first used, from the program list and
// from every %[key] in any layout attribute. emplace keeps the first place. Each language file
// must then be a Language root of Text elements with unique, non-blank ids that cover every needed
// key.
TEST(SkinLanguages, EveryLanguageFileDefinesEveryKeyOnce) {
  // Keys the program itself asks for, besides those in the skin files.
  const QStringList programKeys = {
      "main_title", "menu_exit", "menu_about", "menu_settings", "no_device_title", "no_device_hint",
      "light_control_on", "light_control_off", "tray_tooltip", "kb_device_name_text", "ms_device_name_text",
      "hard_mp_device_name_text", "soft_mp_device_name_text", "hd_device_name_text", "hub_device_name_text",
      "unknow_device_name_text", "tip_close", "tip_max", "tip_restore", "tip_min", "tip_skin", "tip_gamemode",
      "tip_cloud", "tip_smarteyes", "tip_settings"};
  std::map<QString, QString> needed;  // key -> where it is used first
  for (const auto& key : programKeys) needed.emplace(key, "the program");
  for (const auto* file : skin().layouts())
    walk(file->root, [&](const Element& element) {
      for (const auto& [name, value] : element.attributes)
        for (auto it = kKeyReference.globalMatch(value); it.hasNext();)
          needed.emplace(it.next().captured(1), where(*file, element));
    });

  QString error;
  const auto languages = readLanguageConfig(&error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_FALSE(languages.empty());
  std::optional<QSet<QString>> firstKeys;
  for (const auto& language : languages) {
    SCOPED_TRACE(language.file.toStdString());
    // Language files are looked up in the parsed skin tree, so each must be an XML file under
    // skin/.
    const XmlFile* file = skin().find(language.file);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->error.isEmpty()) << file->error.toStdString();
    ASSERT_EQ(file->root.tag, "Language");
    QSet<QString> keys;
    for (const auto& text : file->root.children) {
      const QString id = text.attribute("id").value_or(QString());
      const QString place = where(*file, text);
      // A child that is not a Text with an id is reported and skipped, so it defines no key.
      if (text.tag != "Text" || id.isEmpty()) {
        ADD_FAILURE() << place.toStdString() << ": expected <Text id=\"...\">";
        continue;
      }
      if (keys.contains(id)) ADD_FAILURE() << place.toStdString() << ": " << id.toStdString() << " defined again";
      // text holds the element's concatenated character data, and trimming makes whitespace-only
      // count as empty.
      if (text.text.trimmed().isEmpty()) ADD_FAILURE() << place.toStdString() << ": " << id.toStdString() << " is empty";
      keys.insert(id);
    }
    for (const auto& [key, usedAt] : needed)
      EXPECT_TRUE(keys.contains(key)) << "missing " << key.toStdString() << " (used by " << usedAt.toStdString()
                                      << ")";
    // A key only one language has shows up raw in the others.
    if (!firstKeys) firstKeys = keys;
    // The first language's key set is the reference, so for it both differences are empty. A key
    // only this file has is reported against the first file, and a key this file lacks is reported
    // under this file's trace.
    for (const auto& key : keys - *firstKeys) ADD_FAILURE() << key.toStdString() << " missing in " << languages[0].file.toStdString();
    for (const auto& key : *firstKeys - keys) ADD_FAILURE() << "missing " << key.toStdString();
  }
}

// ---------------------------------------------------------------------------------------------

std::map<QString, std::vector<const Element*>> controlsByName(const XmlFile& file) {
  // Maps each non-empty name to its elements in document order, so the first entry is the earliest
  // occurrence. Names inside included files are not merged in.
  std::map<QString, std::vector<const Element*>> out;
  walk(file.root, [&](const Element& element) {
    if (auto name = element.attribute("name"); name && !name->isEmpty()) out[*name].push_back(&element);
  });
  return out;
}

// Reports each repeat of a name and points back to the line of its first use.
TEST(SkinControls, NamesAreUniqueWithinEachFile) {
  for (const auto* file : skin().layouts())
    for (const auto& [name, elements] : controlsByName(*file))
      for (std::size_t i = 1; i < elements.size(); ++i)
        ADD_FAILURE() << where(*file, *elements[i]).toStdString() << ": name " << name.toStdString()
                      << " also at line " << elements[0]->line;
}

// Each row needs at least one element of that name in that file, and the first one must have
// exactly that tag, compared with case. The name map is built once per file and cached in byFile.
TEST(SkinControls, ProgramFindsTheControlsItLooksUp) {
  struct Expected {
    const char* file;
    const char* name;
    const char* tag;
  };
  const Expected table[] = {
      {"XML/main.xml", "root", "VerticalLayout"},
      {"XML/main.xml", "closebtn", "Button"},
      {"XML/main.xml", "maxbtn", "Button"},
      {"XML/main.xml", "restorebtn", "Button"},
      {"XML/main.xml", "minbtn", "Button"},
      {"XML/main.xml", "skinbtn", "Button"},
      {"XML/main.xml", "gamemodebtn", "Button"},
      {"XML/main.xml", "cloudbtn", "Button"},
      {"XML/main.xml", "smarteyesbtn", "Button"},
      {"XML/main.xml", "setbtn", "Button"},
      {"XML/main.xml", "device_select_layout", "HorizontalLayout"},
      {"XML/main.xml", "device_switch", "TabLayout"},
      {"XML/main.xml", "No_device_Link", "VerticalLayout"},
      {"XML/main.xml", "device_power_switch", "TabLayout"},
      {"XML/main.xml", "control_light_status", "Option"},
      {"XML/menu.xml", "setwnd_menu", "MenuElement"},
      {"XML/menu.xml", "about_menu", "MenuElement"},
      {"XML/menu.xml", "exit", "MenuElement"},
      {"XML/CustomControlXML/DeviceOption.xml", "device_icon", "Control"},
      {"XML/CustomControlXML/DeviceOption.xml", "device_select", "Option"},
      {"XML/CustomControlXML/DeviceOption.xml", "synchro_device_select", "CheckBox"},
      {"XML/CustomControlXML/DeviceOption.xml", "device_select_name", "Label"},
      {"XML/CustomControlXML/DeviceOption.xml", "device_sync", "Label"},
  };
  std::map<QString, std::map<QString, std::vector<const Element*>>> byFile;
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.file) + " " + row.name);
    const XmlFile* file = skin().find(row.file);
    ASSERT_TRUE(file);
    if (!byFile.count(row.file)) byFile[row.file] = controlsByName(*file);
    // operator[] gives an empty list for an unknown name, which the next assert reports as
    // missing.
    const auto& found = byFile[row.file][row.name];
    ASSERT_FALSE(found.empty()) << "missing";
    EXPECT_EQ(found.front()->tag, row.tag);
  }

  // Title bar buttons explain themselves; restore only appears once the window is maximised.
  const auto& main = byFile["XML/main.xml"];
  for (const char* button : {"closebtn", "maxbtn", "restorebtn", "minbtn", "skinbtn", "gamemodebtn", "cloudbtn",
                             "smarteyesbtn", "setbtn"}) {
    SCOPED_TRACE(button);
    const Element* e = main.at(button).front();
    // restorebtn must start hidden and every other title bar button visible. A missing visible
    // attribute counts as true.
    const QString visibleAtStart = button == QStringLiteral("restorebtn") ? "false" : "true";
    // The tooltip must contain a %[key] somewhere.
    EXPECT_TRUE(kKeyReference.match(e->attribute("tooltip").value_or(QString())).hasMatch());
    EXPECT_EQ(e->attribute("visible").value_or("true"), visibleAtStart);
  }
  // The program fills these at run time; anything authored inside would shift its indices.
  for (const char* container : {"device_select_layout", "device_switch", "device_power_switch"})
    EXPECT_TRUE(main.at(container).front()->children.empty()) << container;

  // The card the program builds per device is one option of the device group.
  const XmlFile* card = skin().find("XML/CustomControlXML/DeviceOption.xml");
  // The card file's root must hold exactly one control, which must be an Option in the
  // tab_header_device group.
  ASSERT_EQ(card->root.children.size(), 1u);
  const Element& option = card->root.children.front();
  EXPECT_EQ(option.tag, "Option");
  EXPECT_EQ(option.attribute("group").value_or(QString()), "tab_header_device");
}

// Every family and state needs a 96x96 PNG and a well-formed SVG source of the same name under
// src. A missing PNG gives nullopt, which fails the size comparison. The application icon needs a
// 256x256 PNG and an SVG.
TEST(SkinImages, DeviceIconsExistForEveryFamilyAndState) {
  for (const char* family : {"kb", "ms", "hard_mp", "soft_mp", "hd", "hub", "unknow"}) {
    for (const char* state : {"normal", "selected", "synchro_normal", "synchro_selected"}) {
      const QString name = QStringLiteral("%1_device_%2").arg(family, state);
      SCOPED_TRACE(name.toStdString());
      // Drawn at 48 px, stored at twice that for high-density screens.
      EXPECT_EQ(pngSize(kSkinDir + "/common/device_ico/" + name + ".png"), QSize(96, 96));
      const XmlFile* source = skin().find("common/device_ico/src/" + name + ".svg");
      EXPECT_TRUE(source && source->error.isEmpty()) << "no drawable SVG source";
    }
  }
  EXPECT_EQ(pngSize(kSkinDir + "/common/app_icon.png"), QSize(256, 256));
  EXPECT_TRUE(skin().find("common/app_icon.svg"));
}

// ---------------------------------------------------------------------------------------------
// Device pages. The device object binds the key buttons of its page's selection panel by
// name ("key_" + key slot) and user data ("light_" + light point): a wrong number assigns or
// lights another key than the one drawn there, silently.

struct DevicePage {
  const char* file;
  const char* rootTag;  // the device object's class
  const char* panelName;
  int keyCount;    // of the device page table
  int lightCount;
  bool everyLight;  // the picture shows every light point
  bool everyKey;    // ... and every key
};

// The keyboard page stays at index 1, which the keyboard layout test reads directly. With a key
// count of 0, a page's buttons are never counted as key slots.
const DevicePage kDevicePages[] = {
    {"XML/DeviceXml/mousedevice.xml", "ZarvixMouseDevice", "mouse_device_key_light", 11, 15, true, true},
    {"XML/DeviceXml/keyboarddevice.xml", "ZarvixKeyboardDevice", "device_key_light", 170, 170, false, false},
    {"XML/DeviceXml/mousepaddevice.xml", "ZarvixMousePadDevice", "mousepad_device_key_light", 0, 15, true, false},
    {"XML/DeviceXml/hq7120device.xml", "ZarvixHQ7120Device", "headset_device_key_light", 0, 13, true, false},
};

// rect is the button's pos, in the coordinates of the panel it sits in.
struct KeyButton {
  const Element* element = nullptr;
  QRect rect;  // panel pixels
};

// "key_12" -> ("key_", 12) as the device object splits it: at the last underscore.
std::optional<std::pair<QString, int>> splitIndexed(const QString& text) {
  const int underscore = int(text.lastIndexOf('_'));
  if (underscore < 0) return std::nullopt;
  bool ok = false;
  const int number = text.mid(underscore + 1).toInt(&ok);
  // The text has no index when there is no underscore or when the suffix is not a non-negative
  // number, as in key_a or a bare key_. For example, light_3 gives ("light_", 3).
  if (!ok || number < 0) return std::nullopt;
  return std::make_pair(text.left(underscore + 1), number);
}

// Needs exactly four integers. "10,20,30,40" gives a rect at (10,20) sized 30x40. A two-number
// pos, which the format test allows, gives nullopt here.
std::optional<QRect> parsePos(const Element& e) {
  const QStringList parts = e.attribute("pos").value_or(QString()).split(',');
  if (parts.size() != 4) return std::nullopt;
  int v[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    v[i] = parts[i].toInt(&ok);
    if (!ok) return std::nullopt;
  }
  return QRect(v[0], v[1], v[2], v[3]);
}

// The page's selection panel and its key buttons; failures name the place.
struct PageParts {
  const XmlFile* file = nullptr;
  const Element* panel = nullptr;
  std::vector<KeyButton> buttons;
};

// Checks the page's shape step by step and returns early at the first fault, leaving panel null so
// that callers skip the page. buttons keeps only DeviceKeyButton children with a non-empty pos.
PageParts pageParts(const DevicePage& page) {
  PageParts out;
  out.file = skin().find(page.file);
  if (!out.file) {
    ADD_FAILURE() << "no file " << page.file;
    return out;
  }
  const Element& window = out.file->root;
  if (window.children.size() != 1 || window.children.front().tag != page.rootTag) {
    ADD_FAILURE() << page.file << ": the window's control must be <" << page.rootTag << ">";
    return out;
  }
  // The device object takes the first panel below its root, nearest first: exactly one.
  const Element& root = window.children.front();
  std::vector<const Element*> panels;
  // walk includes the root itself, and a SelectPanel at any depth counts.
  walk(root, [&](const Element& e) {
    if (e.tag == "SelectPanel") panels.push_back(&e);
  });
  if (panels.size() != 1) {
    ADD_FAILURE() << page.file << ": " << panels.size() << " SelectPanels, want one";
    return out;
  }
  out.panel = panels.front();
  // Only an expectation, so a wrongly named panel is reported but its buttons are still checked.
  EXPECT_EQ(out.panel->attribute("name").value_or(QString()), page.panelName) << page.file;

  for (const auto& child : out.panel->children) {
    if (child.tag != "DeviceKeyButton") {
      ADD_FAILURE() << where(*out.file, child).toStdString() << ": only key buttons belong in the panel";
      continue;
    }
    const auto rect = parsePos(child);
    if (!rect || rect->isEmpty()) {
      ADD_FAILURE() << where(*out.file, child).toStdString() << ": needs pos=\"x,y,w,h\" with a size";
      continue;
    }
    out.buttons.push_back({&child, *rect});
  }
  return out;
}

// Each button must lie inside the panel's fixed width and height and bind a distinct light point
// below lightCount through userdata. It must also be named key_N, with N a distinct slot below
// keyCount, or light_N matching its own light.
TEST(SkinDevicePages, KeyButtonsBindToDistinctKeysAndLightsInsideThePanel) {
  for (const auto& page : kDevicePages) {
    SCOPED_TRACE(page.file);
    const PageParts parts = pageParts(page);
    if (!parts.panel) continue;
    // A missing width or height gives 0 and an empty area, which the assert reports.
    const QRect area(0, 0, parts.panel->attribute("width").value_or("0").toInt(),
                     parts.panel->attribute("height").value_or("0").toInt());
    ASSERT_FALSE(area.isEmpty()) << "the panel needs a fixed width and height: its picture is drawn to it";

    std::map<int, const Element*> keys, lights;
    for (const auto& button : parts.buttons) {
      const Element& e = *button.element;
      const std::string place = where(*parts.file, e).toStdString();
      EXPECT_TRUE(area.contains(button.rect)) << place << ": outside the panel";

      const auto name = splitIndexed(e.attribute("name").value_or(QString()));
      const auto data = splitIndexed(e.attribute("userdata").value_or(QString()));
      if (data) {
        EXPECT_EQ(data->first, "light_") << place;
        EXPECT_LT(data->second, page.lightCount) << place << ": no such light point";
        if (!lights.emplace(data->second, &e).second) ADD_FAILURE() << place << ": light point bound twice";
      }
      // A button is a key of the device, or a light point named after its light.
      if (name && name->first == "key_" && (page.keyCount > 0 || data)) {
        if (page.keyCount > 0) {
          EXPECT_LT(name->second, page.keyCount) << place << ": no such key slot";
          if (!keys.emplace(name->second, &e).second) ADD_FAILURE() << place << ": key slot bound twice";
        }
      } else if (name && name->first == "light_" && data) {
        EXPECT_EQ(name->second, data->second) << place << ": named after another light than it shows";
      } else {
        ADD_FAILURE() << place << ": named neither key_N nor light_N with a light";
      }
    }
    // The completeness loops run only when the page's flags ask for them, and the keyboard page
    // sets neither.
    for (int i = 0; page.everyLight && i < page.lightCount; ++i)
      EXPECT_TRUE(lights.count(i)) << "light_" << i << " is not shown";
    for (int i = 0; page.everyKey && i < page.keyCount; ++i)
      EXPECT_TRUE(keys.count(i)) << "key_" << i << " has no area";
  }
}

TEST(SkinDevicePages, PicturesHaveTheSizeTheyAreDrawnAt) {
  // A key's images are stretched over its button; one made for another size is drawn distorted.
  auto svgSize = [](const QString& path) -> std::optional<QSize> {
    // Takes the SVG's size from the root's width and height attributes as integers. A missing
    // value, or one with a unit such as 48px, gives 0, so the comparison fails.
    const XmlFile* svg = skin().find(path);
    if (!svg || svg->root.tag != "svg") return std::nullopt;
    return QSize(svg->root.attribute("width").value_or("0").toInt(),
                 svg->root.attribute("height").value_or("0").toInt());
  };
  for (const auto& page : kDevicePages) {
    SCOPED_TRACE(page.file);
    const PageParts parts = pageParts(page);
    if (!parts.panel) continue;
    const QSize panelSize(parts.panel->attribute("width").value_or("0").toInt(),
                          parts.panel->attribute("height").value_or("0").toInt());
    // Only SVG pictures are compared. PNG images on the panel or the buttons are not checked here.
    if (auto image = parts.panel->attribute("bkimage"); image && image->endsWith(".svg")) {
      EXPECT_EQ(svgSize(*image), panelSize) << image->toStdString();
    }
    for (const auto& button : parts.buttons) {
      for (const auto& [attribute, value] : button.element->attributes) {
        if (attribute.endsWith("image") && value.endsWith(".svg")) {
          EXPECT_EQ(svgSize(value), button.rect.size())
              << where(*parts.file, *button.element).toStdString() << " " << attribute.toStdString();
        }
      }
    }
  }
}

// Uses the keyboard page's buttons, keyed by slot, to check the layout. Each key must light its
// own slot, the listed slots must stay empty, and no two keys may overlap. Chosen pairs must sit
// side by side or one above the other, and key widths must match their units.
TEST(SkinDevicePages, KeyboardKeysSitWhereTheKeyTableSays) {
  const DevicePage& page = kDevicePages[1];
  ASSERT_STREQ(page.rootTag, "ZarvixKeyboardDevice");
  const PageParts parts = pageParts(page);
  ASSERT_TRUE(parts.panel);
  std::map<int, QRect> key;
  for (const auto& button : parts.buttons) {
    const auto name = splitIndexed(button.element->attribute("name").value_or(QString()));
    if (!name || name->first != "key_") continue;
    // A repeated slot overwrites the earlier rect here, but the binding test already reports it.
    key[name->second] = button.rect;
    // A key lights the point of its own table position.
    EXPECT_EQ(button.element->attribute("userdata").value_or(QString()), QStringLiteral("light_%1").arg(name->second))
        << where(*parts.file, *button.element).toStdString();
  }
  // Table positions that hold no key.
  for (int empty : {18, 19, 20, 104}) EXPECT_FALSE(key.count(empty)) << "key_" << empty;
  for (auto a = key.begin(); a != key.end(); ++a)
    for (auto b = std::next(a); b != key.end(); ++b)
      EXPECT_FALSE(a->second.intersects(b->second)) << "key_" << a->first << " overlaps key_" << b->first;

  enum Relation { LeftOf, Above };
  struct Pair {
    int a, b;
    Relation relation;
  };
  // Neighbours on a full-size board: a numbering slip puts these in other places.
  const Pair pairs[] = {
      {0, 1, LeftOf},     {12, 13, LeftOf},   {15, 16, LeftOf},   {16, 17, LeftOf},   {120, 21, LeftOf},
      {21, 22, LeftOf},   {31, 32, LeftOf},   {33, 34, LeftOf},   {34, 35, LeftOf},   {37, 38, LeftOf},
      {42, 43, LeftOf},   {52, 53, LeftOf},   {54, 55, LeftOf},   {58, 59, LeftOf},   {61, 119, LeftOf},
      {63, 64, LeftOf},   {72, 73, LeftOf},   {74, 75, LeftOf},   {84, 85, LeftOf},   {91, 92, LeftOf},
      {94, 95, LeftOf},   {105, 106, LeftOf}, {107, 108, LeftOf}, {108, 109, LeftOf}, {109, 125, LeftOf},
      {125, 110, LeftOf}, {110, 111, LeftOf}, {111, 112, LeftOf}, {113, 114, LeftOf}, {114, 115, LeftOf},
      {116, 117, LeftOf}, {117, 118, LeftOf}, {1, 23, Above},     {22, 43, Above},    {43, 64, Above},
      {64, 85, Above},    {36, 57, Above},    {96, 114, Above},   {38, 59, Above},    {59, 76, Above},
      {76, 97, Above},    {97, 116, Above},   {119, 118, Above},  {120, 121, Above},  {123, 124, Above},
  };
  for (const auto& [a, b, relation] : pairs) {
    SCOPED_TRACE(QStringLiteral("key_%1 and key_%2").arg(a).arg(b).toStdString());
    // Stops at the first missing key, because key[] would otherwise insert an empty rect and hide
    // the real fault.
    ASSERT_TRUE(key.count(a) && key.count(b)) << "missing";
    const QRect& ra = key[a];
    const QRect& rb = key[b];
    // right() and bottom() are the last pixel inside a rect, so the order checks allow the keys to
    // touch. The row and column checks require the two spans to overlap.
    if (relation == LeftOf) {
      EXPECT_LE(ra.right(), rb.left());
      EXPECT_TRUE(ra.top() < rb.bottom() && rb.top() < ra.bottom()) << "not in one row";
    } else {
      EXPECT_LE(ra.bottom(), rb.top());
      EXPECT_TRUE(ra.left() < rb.right() && rb.left() < ra.right()) << "not in one column";
    }
  }

  // Widths in key units, measured by the pitch of Q and W.
  ASSERT_TRUE(key.count(43) && key.count(44));
  // pitch is the step from one key to the next, and gap is the space left between them. A key of u
  // units is u times pitch minus gap wide, so (width + gap) / pitch gives u. For example, a pitch
  // of 40 and a width of 36 give a gap of 4, and a 76-wide key gives (76 + 4) / 40 = 2 units.
  // Heights use the same formula.
  const double pitch = key[44].left() - key[43].left();
  const double gap = pitch - key[43].width();
  const std::pair<int, double> widths[] = {{34, 2},    {42, 1.5},  {55, 1.5}, {63, 1.75}, {75, 2.25},
                                           {84, 2.25}, {95, 2.75}, {105, 1.25}, {108, 6.25}, {116, 2}};
  for (const auto& [k, units] : widths) {
    ASSERT_TRUE(key.count(k)) << "key_" << k;
    EXPECT_NEAR((key[k].width() + gap) / pitch, units, 0.05) << "key_" << k;
  }
  // The tall keys of the number pad span two rows.
  for (int tall : {118, 119}) EXPECT_NEAR((key[tall].height() + gap) / pitch, 2.0, 0.05) << "key_" << tall;
}

}  // namespace
}  // namespace zarvix::skin
