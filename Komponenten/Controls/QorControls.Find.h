#pragma once
#include "Brevant280Export.h"
// The shared find dialog of grids and tree lists: one non-modal dialog per owner, which
// calls the owner's search routine for every "find next" and beeps when nothing is found.
#include "platform/widgets/FindDialog.h"

#include <QPoint>
#include <functional>

// The search routine of a grid or tree: (search text, match case, search down, only
// visible columns, focus the found node, start node) → the found object or nullptr.
using TFindNextDataFunc = std::function<QObject*(const QString& searchText, bool matchCase, bool searchDown,
                                                 bool onlyVisibleCols, bool doFocusNode, QObject* startNode)>;

// The dialog component of an owner; it keeps the owner's search routine.
class BREVANT280_EXPORT TQorInternalFindDialog : public TFindDialog
{
    Q_OBJECT

public:
    explicit TQorInternalFindDialog(QWidget* parent = nullptr);
    TFindNextDataFunc FindNextData;
    bool OnlyVisibleCols = false;
};

class BREVANT280_EXPORT TGlobalFindNextData
{
public:
    static const QString DialogName; // "_InternalFindDialog_"

    // Opens the owner's dialog (created when missing) with the search routine. A position
    // other than (0, 0) is the dialog's screen point: left = X, top = Y. Without one the
    // dialog sits 10 pixels inside positionComp (owner when nullptr) when that is higher
    // than 100 pixels, else at its left edge 2 pixels below it. A non-empty newFindText
    // becomes the search text. Returns the shown dialog.
    static TQorInternalFindDialog* FindNext(QObject* owner, TFindNextDataFunc findNextData, bool onlyVisibleCols,
                                            QWidget* positionComp, QPoint position, const QString& newFindText);
    // Closes the owner's dialog when it has one.
    static void FindExit(QObject* owner);
    // The owner's dialog, or nullptr.
    static TQorInternalFindDialog* DialogOf(const QObject* owner);

    // The sound of a search without result (offscreen runs have none; tests count it).
    static std::function<void()> Beep;
};
