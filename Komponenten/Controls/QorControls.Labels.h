#pragma once
#include "Brevant280Export.h"
// The label of the module forms: captioned by text number or field alias, in the shared
// label font; inside a menu panel bold and right-aligned to the panel's edge; underlined
// with a hand cursor when it can be clicked; a click can start a linked module.
#include "Komponenten/QorMainMenu.h"
#include "platform/ui/StoredCondition.h"

#include <QLabel>
#include <functional>

class BREVANT280_EXPORT TQorLabel : public QLabel, public IStoredCondition
{
    Q_OBJECT
    Q_PROPERTY(int TextNr READ TextNr WRITE SetTextNr)
    Q_PROPERTY(TLinkModulConstraints* _LinkModul READ LinkModul)
    Q_PROPERTY(bool _ParentIsMenuPanel READ ParentIsMenuPanel STORED false)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QFont Font READ font WRITE SetFont)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(int Alignment READ AlignmentValue WRITE SetAlignmentValue)
    Q_PROPERTY(int Anchors READ Anchors WRITE SetAnchors)
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(bool Transparent READ Transparent STORED false)

public:
    // Anchor bits as the form text keeps them.
    enum Anchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
    // How far the text of a menu-panel label ends before the panel's right edge.
    static constexpr int MenuPanelRightGap = 13;

    explicit TQorLabel(QWidget* parent = nullptr);

    int TextNr() const { return m_textNr; }
    // Stores the number (negative: 0), clears StyleSet and, for a positive number, sets the
    // trimmed text. While designed, a label with its default name is renamed after it.
    void SetTextNr(int value);
    TLinkModulConstraints* LinkModul() const { return m_linkModul.get(); }
    // True when the label's panel (parent or grandparent) is a menu panel.
    bool ParentIsMenuPanel() const;

    // The caption as stored ("&&" a literal "&", "&" before a letter or digit the hot key);
    // the label shows it by that rule (hot key underlined only with a buddy).
    QString Caption() const;
    void SetCaption(const QString& caption);
    void SetFont(const QFont& font);
    bool ParentFont() const { return !testAttribute(Qt::WA_SetFont); }
    void SetParentFont(bool on);
    int AlignmentValue() const { return int(alignment()); }
    void SetAlignmentValue(int value) { setAlignment(Qt::Alignment(value)); }
    int Anchors() const { return m_anchors; }
    void SetAnchors(int anchors);
    int Left() const { return x(); }
    void SetLeft(int left) { move(left, y()); }
    int Width() const { return width(); }
    void SetWidth(int w) { resize(w, height()); }
    int Height() const { return height(); }
    void SetHeight(int h) { resize(width(), h); }
    bool Transparent() const { return !autoFillBackground(); }

    // Cleared when the look must be worked out again at the next paint.
    bool StyleSet = false;

    std::function<void(QObject* sender)> OnClick;
    std::function<void(QObject* sender, Qt::MouseButton button, QPoint pos)> OnMouseDown;
    std::function<void(QObject* sender, Qt::MouseButton button, QPoint pos)> OnMouseUp;

    // The click: the handler, then the module link; a click inside the own click is
    // refused with a log line and a warning.
    void Click();
    // Works out the look now (the first paint does it otherwise).
    void ApplyStyle();

    // "lb_" and the letters, digits and "_" of the caption.
    static QString NameFromCaption(const QString& caption);

    // Caption only without a text number; inside a menu panel the panel decides font,
    // alignment, anchors and parent font, and a numbered label its bounds.
    bool IsPropertyStored(const char* property) const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QString m_caption; // as stored; text() is what Qt shows
    bool isCaptionStored() const { return m_textNr == 0; }
    bool isFontStored() const;
    bool isOutsideMenuPanel() const { return !ParentIsMenuPanel(); }
    bool isBoundsStored() const { return !(m_textNr > 0 && ParentIsMenuPanel()); }
    QWidget* panelOf() const;
    void renameAfterCaption();
    void keepRightGap();

    int m_textNr = 0;
    int m_anchors = akLeft | akTop;
    std::unique_ptr<TLinkModulConstraints> m_linkModul;
    bool m_inClick = false;
    bool m_pressed = false;
    int m_rightGap = -1;
};
