#pragma once
// The find panel of the banded grid view: a line edit above the rows whose text the data
// controller searches for (Ctrl+F opens it, Escape closes and clears it).
#include <QString>

class QLineEdit;
class TGridBandedView;

class TGridFindPanel
{
public:
    // Creates the (hidden) line edit on the view; typing searches at once.
    explicit TGridFindPanel(TGridBandedView& view);

    QLineEdit* Edit() const { return m_edit; }
    bool Visible() const;
    void Show();
    void Hide(); // clears the text, so the search ends
    void Apply(const QString& text);
    // Room the panel takes above the viewport (0 while hidden).
    int Height() const;
    // Places the edit for the view's width.
    void Place(int viewWidth);

private:
    TGridBandedView& m_view;
    QLineEdit* m_edit = nullptr;
};
