#pragma once
// The editing controller of the banded grid view: opens the editor of the focused cell (a
// cell editor the view makes, else the plain line edit filled with the value's exact text),
// writes back only what the user changed, and hands the editor's keys to the view.
#include <QString>
#include <memory>

class QKeyEvent;
class QObject;
class QEvent;
class QRect;
class QVariant;
class QWidget;
class TGridBandedView;
class TGridCellEditor;

class TGridEditController
{
public:
    explicit TGridEditController(TGridBandedView& view);
    ~TGridEditController();

    bool Editing() const { return m_editor != nullptr; }
    QWidget* Editor() const { return m_editor; }
    int Row() const { return m_row; }
    int Column() const { return m_column; }

    bool Show();
    // post: the value goes to the field first; a text that does not read raises and keeps
    // the editor open with what was typed.
    void Hide(bool post);
    // The editor's key events for the view's EditKeyDown/EditKeyUp; true when consumed.
    bool FilterKey(QObject* watched, QEvent* event);

private:
    bool ShowCell(std::unique_ptr<TGridCellEditor> cell, int row, const QRect& rect, const QVariant& value);
    void Commit();

    TGridBandedView& m_view;
    QWidget* m_editor = nullptr;
    std::unique_ptr<TGridCellEditor> m_cell; // set while the editor is not the plain line edit
    int m_row = -1;
    int m_column = -1;
};
