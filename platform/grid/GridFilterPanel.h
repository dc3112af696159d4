#pragma once
// The filter panel of the banded grid view: the drop-down button in the column headers with
// its value list, the filter row under the headers with its in-place editor, the filter box
// under the rows (while there is a filter) and the filter builder.
#include <QPointer>
#include <QRect>
#include <QString>

class QLineEdit;
class QPainter;
class TGridBandedView;
class TGridFilterBox;
class TGridFilterDropDown;

class TGridFilterPanel
{
public:
    explicit TGridFilterPanel(TGridBandedView& view);

    // A new filter box over the view's (new) data controller; the old one goes.
    void AttachBox();
    TGridFilterBox* Box() const { return m_box; }
    // The box follows the filter; the view re-lays out when it appears or goes.
    void UpdateBox();
    int BoxHeight() const;
    // Places the box under the viewport (or hides it).
    void PlaceBox();

    QRect ButtonRect(int column) const;
    TGridFilterDropDown* ShowDropDown(int column);
    TGridFilterDropDown* DropDown() const;

    int RowHeight() const;
    int RowTop() const;
    QRect RowRect(int column) const;
    QString RowText(int column) const;
    void PaintRow(QPainter& painter) const;
    bool ShowRowEditor(int column);
    void HideRowEditor();
    QLineEdit* RowEditor() const { return m_rowEditor; }
    bool ApplyRowText(int column, const QString& text);
    const QString& RowError() const { return m_rowError; }

    bool ShowBuilder();

private:
    TGridBandedView& m_view;
    TGridFilterBox* m_box = nullptr;
    QPointer<TGridFilterDropDown> m_dropDown;
    QLineEdit* m_rowEditor = nullptr;
    int m_rowColumn = -1;
    QString m_rowError;
};
