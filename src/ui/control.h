#pragma once

// The base of every skin control: a QWidget that paints itself from skin attributes
// (colours, images, text) and is laid out by its container from skin sizes.
//
// Sizes given by the skin (width, height, padding, ...) are kept unscaled and scaled
// by the window's DPI setting at layout time, so changing the scale never compounds.

#include "ui/attributes.h"
#include "ui/paint_manager.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

namespace zarvix::ui {

class Container;

class Control : public QWidget {
  Q_OBJECT
 public:
  explicit Control(QWidget* parent = nullptr);
  ~Control() override;

  QString name() const { return objectName(); }
  void setName(const QString& name) { setObjectName(name); }
  // The skin tag this control was built from ("Button").
  QString className() const { return className_; }
  void setClassName(const QString& name) { className_ = name; }

  virtual QString text() const { return text_; }
  // "%[key]" shows the current language's text for key (and follows language changes);
  // anything else is shown as given.
  void setText(const QString& textOrKey);
  QString textKey() const { return textKey_; }
  void setToolTipText(const QString& textOrKey);
  QString toolTipKey() const { return toolTipKey_; }
  // Reads %[key] texts and tooltips again.
  virtual void reloadText();

  // The name screen readers and UI automation announce. By default the one given by the
  // program or the skin (accessiblename, may be "%[key]"), else the shown text, else the
  // tool tip.
  virtual QString accessibleText() const;
  void setAccessibleText(const QString& textOrKey);
  QString accessibleTextKey() const { return accessibleKey_; }

  QString userData() const { return userData_; }
  void setUserData(const QString& data) { userData_ = data; }

  // Hiding a control gives its space to the others.
  void setVisible(bool visible) override;
  // Not hidden by the skin or the program (it shows when its window does).
  bool isShownInLayout() const;

  QColor bkColor() const { return bkColor_; }
  void setBkColor(const QColor& color);
  QString bkImage() const { return bkImage_; }
  void setBkImage(const QString& skinPath);  // relative to the skin folder
  QColor borderColor() const { return borderColor_; }
  void setBorderColor(const QColor& color);
  int borderSize() const { return borderSize_; }
  void setBorderSize(int size);
  QSize borderRound() const { return borderRound_; }
  void setBorderRound(const QSize& radii);

  // Skin sizes, unscaled. 0 width/height means "take what the container leaves".
  int skinWidth() const { return skinSize_.width(); }
  int skinHeight() const { return skinSize_.height(); }
  void setSkinWidth(int width);
  void setSkinHeight(int height);
  QSize skinMinSize() const { return skinMin_; }
  QSize skinMaxSize() const { return skinMax_; }
  void setSkinMinSize(const QSize& size);
  void setSkinMaxSize(const QSize& size);
  QMargins padding() const { return padding_; }  // outer margin
  void setPadding(const QMargins& padding);

  int fontId() const { return fontId_; }
  void setFontId(int id);
  QFont textFont() const;
  QColor textColor() const { return textColor_; }
  void setTextColor(const QColor& color);
  Qt::Alignment textAlign() const { return align_; }
  QMargins textPadding() const { return textPadding_; }

  // Name of the virtual window this control belongs to (set on it or on an ancestor).
  QString virtualWindow() const;
  void setVirtualWindow(const QString& name) { virtualWnd_ = name; }

  // Returns false for an attribute this class does not know; the builder logs those.
  // Names are lower case. A bad value of a known attribute is logged and ignored.
  virtual bool setAttribute(const QString& name, const QString& value);
  using QWidget::setAttribute;

  // Takes a control built from a nested skin element; false when this class holds none.
  virtual bool addChildControl(Control* child);
  // Lays out the controls this one holds (called by the container after placing it).
  virtual void relayoutContent(bool force) { (void)force; }

  PaintManager* manager() const { return manager_; }
  // Sets the manager of this control and every control below it.
  void setManager(PaintManager* manager);
  Container* parentContainer() const { return owner_; }

  int scale(int value) const;
  QSize scale(const QSize& size) const;
  QMargins scale(const QMargins& margins) const;

  // Sends a notification through the manager. False when this control was destroyed
  // while the notification was handled: the caller must not touch it any more.
  bool sendNotify(const QString& type, quintptr wParam = 0, qintptr lParam = 0);

  // Fonts or the DPI scale changed.
  virtual void refreshStyle();

 protected:
  void paintEvent(QPaintEvent* event) override;
  virtual void paintBackground(QPainter& painter);
  virtual void paintStatusImage(QPainter& painter);
  virtual void paintText(QPainter& painter);
  virtual void paintBorder(QPainter& painter);
  // Called after the shown text changed (by the program or a language switch).
  virtual void textUpdated() {}
  // The announced name may have changed (text, tool tip, language).
  virtual void accessibleTextChanged();
  // The text and background colours for the current state.
  virtual QColor currentTextColor() const;
  virtual QColor currentBkColor() const { return bkColor_; }

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

  bool isHot() const { return hot_; }
  void drawImage(QPainter& painter, const QString& file, const QRect& rect) const;
  // rect() without the text padding.
  QRect textRect() const;
  void drawText(QPainter& painter, const QString& text, const QRect& rect, const QColor& color,
                bool wrap) const;
  QString resolveImage(const QString& skinPath) const;
  // Asks the container to lay its children out again.
  void invalidateParentLayout();
  // Logs a value a known attribute cannot take.
  void badValue(const QString& name, const QString& value) const;

  // Attribute tables of a control class: {attribute name, member}. Each setter returns
  // true when `name` is in its table, after setting the member (a colour that does not
  // parse is logged and leaves the member as it was).
  template <class Owner>
  struct ImageAttribute {
    const char16_t* name;
    QString Owner::*member;
  };
  template <class Owner>
  struct ColorAttribute {
    const char16_t* name;
    QColor Owner::*member;
  };
  template <class Owner, std::size_t N>
  bool setImageAttribute(Owner& owner, const ImageAttribute<Owner> (&table)[N], const QString& name,
                         const QString& value) const {
    for (const auto& entry : table) {
      if (name != QStringView(entry.name)) continue;
      owner.*entry.member = resolveImage(value);
      return true;
    }
    return false;
  }
  template <class Owner, std::size_t N>
  bool setColorAttribute(Owner& owner, const ColorAttribute<Owner> (&table)[N], const QString& name,
                         const QString& value) const {
    for (const auto& entry : table) {
      if (name != QStringView(entry.name)) continue;
      if (auto c = attr::parseColor(value))
        owner.*entry.member = *c;
      else
        badValue(name, value);
      return true;
    }
    return false;
  }

  QString text_;
  QColor hotTextColor_;
  QColor disabledTextColor_;
  QColor selectedTextColor_;
  QColor pushedTextColor_;
  bool endEllipsis_ = false;

 private:
  friend class Container;

  QString className_ = QStringLiteral("Control");
  QString textKey_;
  QString toolTipKey_;
  QString accessibleKey_;
  QString userData_;
  QString virtualWnd_;
  QPointer<PaintManager> manager_;
  Container* owner_ = nullptr;

  QColor bkColor_;
  QString bkImage_;
  QColor borderColor_;
  int borderSize_ = 0;
  QSize borderRound_;
  QSize skinSize_{0, 0};
  QSize skinMin_{0, 0};
  QSize skinMax_{0, 0};  // 0 = no limit
  QMargins padding_;
  int fontId_ = -1;
  QColor textColor_;
  Qt::Alignment align_ = Qt::AlignLeft | Qt::AlignVCenter;
  QMargins textPadding_;
  bool hot_ = false;
};

}  // namespace zarvix::ui
