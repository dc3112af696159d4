#pragma once
#include "QorPlatformDataExport.h"
// Basic types of the dataset runtime: field types, dataset states, locate options,
// bookmarks and the database error every dataset operation raises.
#include "platform/core/Exception.h"

#include <QFlags>
#include <QString>
#include <QVariant>
#include <QList>

// A database or dataset operation failed (missing field, wrong state, required value ...).
class QORPLATFORMDATA_EXPORT EDatabaseError : public Exception
{
    QOR_EXCEPTION(EDatabaseError, Exception)
};

enum TFieldType {
    ftUnknown,
    ftString,
    ftWideString,
    ftFixedChar,
    ftMemo,
    ftWideMemo,
    ftSmallint,
    ftWord,
    ftInteger,
    ftAutoInc,
    ftLargeint,
    ftFloat,
    ftBCD,
    ftFMTBCD,
    ftCurrency,
    ftBoolean,
    ftDate,
    ftTime,
    ftDateTime,
    ftTimeStamp,
    ftBlob,
    ftBytes,
    ftVarBytes,
    ftGuid,
    ftVariant
};

QORPLATFORMDATA_EXPORT QString FieldTypeName(TFieldType type);

enum TFieldKind { fkData, fkCalculated, fkInternalCalc, fkLookup, fkAggregate };

enum TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue
};

enum TLocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

enum TFilterOption { foCaseInsensitive = 0x1, foNoPartialCompare = 0x2 };
Q_DECLARE_FLAGS(TFilterOptions, TFilterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFilterOptions)

// Position of a record inside its group of equal leading index keys.
enum TGroupPosInd { gbFirst = 0x1, gbMiddle = 0x2, gbLast = 0x4 };
Q_DECLARE_FLAGS(TGroupPosInds, TGroupPosInd)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGroupPosInds)

// What a dataset tells its data sources and links.
enum TDataEvent {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl,
    // DisableControls / EnableControls changed whether controls follow the dataset. info:
    // 1 they stopped following; 0 they follow again and refresh as after a whole data
    // change; 2 they follow again and the dataset was or is closed (nothing to refresh).
    deDisabledStateChange
};

// Rows are addressed by a stable id inside their row store; ids never move, so they
// serve as bookmarks and as index entries shared by clone cursors.
using TRowId = qint32;

// A record position that survives moves, inserts elsewhere and index changes.
struct TBookmark
{
    TRowId Row = -1;
    bool IsNull() const { return Row < 0; }
    bool operator==(const TBookmark&) const = default;
};

// One value per column of a row, in field-definition order; a null QVariant is SQL NULL.
using TRecordValues = QList<QVariant>;
