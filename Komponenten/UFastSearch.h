#pragma once
#include "Brevant280Export.h"
// The fast-search popup: the small look-up list that drops down under a text edit (or
// opens over a grid) while the user types. It remembers its size per parent and owner,
// builds its columns once, resizes only at the right and bottom edges and hands a picked
// row to its owner. Hidden on close, never freed before its owner.
#include "platform/ui/Form.h"

#include <QString>

class QFrame;
class QTableView;
class TDataSet;
class TDataSetModel;
class TWinControl;

// What an owner of the popup does with a picked text (the edit controls and grids
// implement it).
class IFastSearchTarget
{
public:
    virtual ~IFastSearchTarget() = default;
    virtual void FastSearchPicked(const QString& text) = 0;
};
Q_DECLARE_INTERFACE(IFastSearchTarget, "{5B3F0C2E-3E7A-4C55-9E0D-6D2A1F4B7C81}")

class BREVANT280_EXPORT TFormFastSearch : public TForm
{
    Q_OBJECT

public:
    explicit TFormFastSearch(QObject* owner = nullptr, QWidget* parent = nullptr);
    ~TFormFastSearch() override;

    // The look-up dataset shown in the list.
    void SetDataSet(TDataSet* dataSet);
    TDataSet* DataSet() const { return m_dataSet; }
    QTableView* FastSearchGrid() const { return m_grid; }
    QFrame* FastSearchPanel() const { return m_panel; }

    QString SaveLastValName;
    bool FResized = false;

    // Handlers, public so that the owning controls and tests can drive them.
    void FormShow();
    void SaveSize();
    void FastSearchGridClick();
    void FastSearchGridCXExit();
    // The resize edge for a hit-test code: only right, bottom and bottom-right resize.
    static int HitTest(int code);

    // Hit-test codes as the window manager reports them.
    enum : int { HTBORDER = 18, HTLEFT = 10, HTRIGHT = 11, HTTOP = 12, HTTOPLEFT = 13, HTTOPRIGHT = 14,
                 HTBOTTOM = 15, HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17 };

protected:
    void DoShow() override;
    void DoHide() override;
    void DoClose(TCloseAction& action) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildColumns();

    QFrame* m_panel;
    QTableView* m_grid;
    TDataSetModel* m_model = nullptr;
    TDataSet* m_dataSet = nullptr;
    bool m_columnsBuilt = false;
};

namespace UFastSearch {
// The component at the dotted name path, looked up from the frame or form of sender,
// then from control, then from each frame inside control; nullptr when not found.
BREVANT280_EXPORT QObject* FindF2Component(QWidget* control, QObject* sender, const QString& path);
} // namespace UFastSearch
