#pragma once
#include "Brevant280Export.h"
// The system's edit controls as in-place editors of grid and tree cells, picked by the
// field's type and the column's editor kind: button, mask, nullable date, date-time and
// time, time span, look-up combo, pick combo, calculator, memo (the text shown, its lines
// edited in the memo window), and read-only picture and progress cells.
#include "platform/grid/GridBandedView.h"

#include <functional>
#include <memory>

class TField;
class QWidget;

namespace QorCellEditors {

// The editor from the one cell-editor factory (these controls register there); null for
// kinds the plain line edit serves (text and the rest). click runs the handler of the
// button at an index of the description's button list; memoWindow opens the memo window;
// log gets the line about a kind nobody knows, naming the column.
BREVANT280_EXPORT std::unique_ptr<TGridCellEditor> Create(const TGridEditorDescription& editor, TField* field,
                                                          QWidget* parent, const std::function<void(int)>& click,
                                                          const std::function<void()>& memoWindow,
                                                          const QString& columnName = {},
                                                          const std::function<void(const QString&)>& log = {});

} // namespace QorCellEditors
