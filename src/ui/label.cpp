/*
 * Label draws its text on one line or wrapped, and Text is a Label that starts out wrapping.
 */
#include "ui/label.h"

#include "ui/attributes.h"

#include <QPainter>

namespace zarvix::ui {

Label::Label(QWidget* parent) : Control(parent) { setClassName(QStringLiteral("Label")); }

void Label::setMultiline(bool on) {
  multiline_ = on;
  update();
}

bool Label::setAttribute(const QString& name, const QString& value) {
  if (name == u"multiline") {
    if (auto v = attr::parseBool(value)) setMultiline(*v);
    else badValue(name, value);
    // A bad value is reported but still counts as handled, so the base class never sees
    // "multiline".
    return true;
  }
  return Control::setAttribute(name, value);
}

void Label::paintText(QPainter& painter) { drawText(painter, text(), textRect(), currentTextColor(), multiline_); }

Text::Text(QWidget* parent) : Label(parent) {
  setClassName(QStringLiteral("Text"));
  setMultiline(true);
}

}  // namespace zarvix::ui
