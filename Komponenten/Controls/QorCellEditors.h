#pragma once
#include "Brevant280Export.h"
// The system's edit controls as in-place editors of grid and tree cells, picked by the
// column's editor description: button, mask, nullable date, date-time and time, time span,
// look-up combo and memo (the text shown, its lines edited in the memo window).
#include "platform/grid/GridBandedView.h"

#include <functional>
#include <memory>

class TField;
class QWidget;

namespace QorCellEditors {

// Null for kinds the plain line edit serves (text and the rest). click runs the handler of
// the button at an index of the description's button list; memoWindow opens the memo window.
BREVANT280_EXPORT std::unique_ptr<TGridCellEditor> Create(const TGridEditorDescription& editor, TField* field,
                                                          QWidget* parent, const std::function<void(int)>& click,
                                                          const std::function<void()>& memoWindow);

} // namespace QorCellEditors
