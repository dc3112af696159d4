#pragma once
#include "QorPlatformGridExport.h"
// The layout store of the banded grid view: its bands, columns, sorting, grouping and
// summaries as versioned JSON, and back. Reading adds the items the bytes name that are
// missing and deletes none; bytes it cannot read completely raise EGridStoreError and
// change nothing.
#include <QByteArray>

class TGridBandedView;

class QORPLATFORMGRID_EXPORT TGridLayoutStore
{
public:
    static QByteArray Write(const TGridBandedView& view);
    static void Read(TGridBandedView& view, const QByteArray& bytes);
};
