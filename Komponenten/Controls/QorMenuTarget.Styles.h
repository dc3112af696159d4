#pragma once
// What the grid view and the tree lists share as context-menu targets: a package style put
// on a column as a named content style of the control, and the key fields by which the
// selected records are told.
#include "Komponenten/Controls/QorColumnHandler.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "platform/data/DataSource.h"
#include "platform/grid/GridBandedView.h"
#include "platform/grid/GridItems.h"
#include "platform/query/PgQuery.h"
#include "platform/ui/Graphics.h"

#include <QHash>
#include <QPointer>
#include <QString>

namespace QorMenuTargetStyles {

// The styles put on columns, by the name they are registered under in the control.
using TRegisteredStyles = QHash<QString, QPointer<TcxStyle>>;

inline TGridStyle ToGridStyle(const TcxStyle& style)
{
    TGridStyle out;
    if (style.ColorAssigned())
        out.Color = Graphics::ToQColor(style.Color());
    if (style.TextColorAssigned())
        out.TextColor = Graphics::ToQColor(style.TextColor());
    out.HasFont = style.FontAssigned();
    out.Font = style.Font();
    return out;
}

// The name a style is registered under in a control: its own name, else one made from its address.
inline QString StyleKey(const TcxStyle& style)
{
    if (!style.objectName().isEmpty())
        return QStringLiteral("cxStyle:") + style.objectName();
    return QStringLiteral("cxStyle@%1").arg(quintptr(&style), 0, 16);
}

// The package style a column's style name stands for (null: none, or a style of the control's own).
inline TcxStyle* ContentStyle(const TGridColumn& column, const TRegisteredStyles& registered)
{
    const QString& name = column.StyleName;
    if (name.isEmpty())
        return nullptr;
    if (const auto it = registered.constFind(name); it != registered.constEnd())
        return it->data();
    // The column handler's read-only style is the package's info style.
    return name == TQorColumnHandler::StyleInfoBkName ? QorDBControls::StyleInfoBk : nullptr;
}

// Puts a package style on a column (null: the column's style is taken off).
inline void SetContentStyle(TGridColumn& column, TcxStyle* style, QHash<QString, TGridStyle>& styles, TRegisteredStyles& registered)
{
    if (!style) {
        column.StyleName.clear();
    } else if (style == QorDBControls::StyleInfoBk && styles.contains(TQorColumnHandler::StyleInfoBkName)) {
        column.StyleName = TQorColumnHandler::StyleInfoBkName;
    } else {
        const QString key = StyleKey(*style);
        styles.insert(key, ToGridStyle(*style));
        registered.insert(key, style);
        column.StyleName = key;
    }
}

// The key fields of the data set behind a source ("a;b"), "dbrid" unless the query names others.
inline QString SelectionKeyFields(const TDataSource* source)
{
    if (const auto* query = source ? qobject_cast<const TPgQuery*>(source->DataSet()) : nullptr; query && !query->KeyFields().isEmpty())
        return query->KeyFields();
    return QStringLiteral("dbrid");
}

} // namespace QorMenuTargetStyles
