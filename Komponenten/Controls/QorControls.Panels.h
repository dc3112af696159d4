#pragma once
#include "Brevant280Export.h"
// The panels of the module forms: the standard panel (a plain panel captioned by text
// number), the coloured panel in its two modes (the menu panel at the side of a form,
// right-aligned bold labels, and the normal panel), the group box captioned by text number
// or field alias, and the scroll box of the form designer's page size.
#include "platform/ui/StoredCondition.h"
#include "platform/widgets/EdgeGroupBox.h"
#include "platform/widgets/TextNrCaption.h"

#include <QFrame>
#include <QScrollArea>

class BREVANT280_EXPORT TQorStandardPanel : public QFrame, public IStoredCondition
{
    Q_OBJECT
    Q_PROPERTY(int _TextNr READ TextNr WRITE SetTextNr)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool ShowCaption READ ShowCaption WRITE SetShowCaption)

public:
    explicit TQorStandardPanel(QWidget* parent = nullptr);

    int TextNr() const { return m_caption.TextNr(); }
    // A positive number also switches the caption on.
    void SetTextNr(int value);
    QString Caption() const { return m_text; }
    void SetCaption(const QString& caption);
    bool ShowCaption() const { return m_showCaption; }
    void SetShowCaption(bool on);
    // ShowCaption is written only when on.
    bool IsPropertyStored(const char* property) const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TTextNrCaption m_caption;
    QString m_text;
    bool m_showCaption = false;
};

class BREVANT280_EXPORT TQorPanel : public TEdgeGroupBox, public IStoredCondition
{
    Q_OBJECT
    Q_PROPERTY(bool MenuPanel READ MenuPanel WRITE SetMenuPanel)
    Q_PROPERTY(bool _FixedWidth READ FixedWidth WRITE SetFixedWidth)
    Q_PROPERTY(bool _StyleEdgeLeft READ StyleEdgeLeft WRITE SetStyleEdgeLeft)
    Q_PROPERTY(bool _StyleEdgeTop READ StyleEdgeTop WRITE SetStyleEdgeTop)
    Q_PROPERTY(bool _StyleEdgeRight READ StyleEdgeRight WRITE SetStyleEdgeRight)
    Q_PROPERTY(bool _StyleEdgeBottom READ StyleEdgeBottom WRITE SetStyleEdgeBottom)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TQorPanel(QWidget* parent = nullptr);

    bool MenuPanel() const { return m_menuPanel; }
    // Applies the look of the mode (also run by the _FixedWidth setter and the first paint).
    void SetMenuPanel(bool value);
    bool FixedWidth() const { return m_fixedWidth; }
    void SetFixedWidth(bool value);
    bool StyleEdgeLeft() const { return Edge(EdgeLeft); }
    void SetStyleEdgeLeft(bool on) { SetEdge(EdgeLeft, on); }
    bool StyleEdgeTop() const { return Edge(EdgeTop); }
    void SetStyleEdgeTop(bool on) { SetEdge(EdgeTop, on); }
    bool StyleEdgeRight() const { return Edge(EdgeRight); }
    void SetStyleEdgeRight(bool on) { SetEdge(EdgeRight, on); }
    bool StyleEdgeBottom() const { return Edge(EdgeBottom); }
    void SetStyleEdgeBottom(bool on) { SetEdge(EdgeBottom, on); }

    // The skin name the kit would draw with ("" for none); kept as a value.
    QString SkinName() const { return m_skinName; }
    bool NativeStyle() const { return false; }

    // The width a menu panel takes.
    static constexpr int MenuPanelWidth = 220;

    // _StyleEdgeLeft and _FixedWidth only in menu-panel mode, _StyleEdgeRight only in
    // normal mode.
    bool IsPropertyStored(const char* property) const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool isNormalPanel() const { return !m_menuPanel; }
    void applySkin();

    bool m_menuPanel = false;
    bool m_fixedWidth = true;
    bool m_styled = false;
    QString m_skinName;
};

class BREVANT280_EXPORT TQorGroupBox : public TEdgeGroupBox
{
    Q_OBJECT
    Q_PROPERTY(int TextNr READ TextNr WRITE SetTextNr)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TQorGroupBox(QWidget* parent = nullptr);
    int TextNr() const { return m_caption.TextNr(); }
    void SetTextNr(int value) { m_caption.SetTextNr(value); }
    QString SkinName() const { return m_skinName; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TTextNrCaption m_caption;
    QString m_skinName;
};

class BREVANT280_EXPORT TQorScrollBox : public QScrollArea
{
    Q_OBJECT

public:
    explicit TQorScrollBox(QWidget* parent = nullptr);
    static constexpr int HorzRange = 810;
    static constexpr int VertRange = 590;
    // The scrolled area that the controls of the box are placed on.
    QWidget* Content() const { return widget(); }
};
