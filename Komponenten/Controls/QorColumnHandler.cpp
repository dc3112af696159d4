/*
 * Connects a query to the grid, context menu, document preview and splitter around it by looking
 * for reserved field names such as preview_dokid or repository_tablename. InitColumns runs once
 * the query has its fields: it hides the control columns and leaves switched on the runtime flags
 * whose fields and controls exist. LoadRecord then uses those flags to fill the preview and the
 * repository button for the current record, and UnloadRecord empties them again. Disable undoes
 * the runtime state and also serves as the clean-up step when loading or initialising throws.
 */
#include "Komponenten/Controls/QorColumnHandler.h"
#include "Komponenten/Controls/QorControls.Units.h"

#include "Komponenten/Controls/QorControls.Timer.h"
#include "Komponenten/Controls/QorGridView.h"
#include "Komponenten/QorMainMenu.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/UMigration.h"
#include "outside/Fendril280/UDokument.h"
#include "outside/Fendril280/UQorDocumentViewerIntf.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Graphics.h"
#include "rtl/UQorRtl.Exception.h"

#include "platform/stream/StreamProperties.h"
#include "platform/ui/ClassRegistry.h"

#include <QAbstractButton>
#include <QMetaEnum>
#include <QWidget>
#include <mutex>

namespace {

// The red of the repository button when the record has documents (blue-green-red).
constexpr TColor kDocumentsColor = 327930;

// Walks from the object upwards, preferring the component owner and falling back to the Qt parent
// where there is no owner. The object itself is tested too, and a null argument gives false.
bool AnyOwnerLoading(const QObject* object)
{
    for (const QObject* o = object; o;) {
        if (Components::State(o) & (Components::csLoading | Components::csReading))
            return true;
        const QObject* owner = Components::Owner(o);
        o = owner ? owner : o->parent();
    }
    return false;
}

// Same walk as AnyOwnerLoading, but for design mode. InitColumns starts it at the handler's owner,
// so a handler placed on a form in the designer leaves the grid alone.
bool AnyOwnerDesigning(const QObject* object)
{
    for (const QObject* o = object; o;) {
        if (Components::State(o) & Components::csDesigning)
            return true;
        const QObject* owner = Components::Owner(o);
        o = owner ? owner : o->parent();
    }
    return false;
}

// A missing data module or an exception while reading the rights counts as "not an administrator",
// so HideField can call this before anyone has logged in.
bool IsAdministrator()
{
    try {
        return DM1 && CurrentRights().GetIsAdmin();
    } catch (const std::exception&) {
        return false;
    }
}

// A business dataset marked read-only.
bool ReadOnlyBusinessData(TDataSource* source)
{
    // A plain data source that is not a TQorClass gives null here and so never counts as
    // read-only.
    auto* business = qobject_cast<TQorClass*>(source);
    return business && business->DoReadOnly;
}

// Both conditions must hold: the grid's own Editing option and a business object that is not
// read-only. A null view gives false, so callers need no check of their own.
bool ViewAllowsEditing(TQorGridView* view)
{
    return view && view->Options().Editing && !ReadOnlyBusinessData(view->DataSource());
}

// The preview is stored as a plain widget; the document functions are reached through this
// interface cast. The result is null for a missing widget and for one that does not implement the
// viewer.
IQorDocumentViewer* Viewer(QWidget* preview)
{
    return preview ? qobject_cast<IQorDocumentViewer*>(preview) : nullptr;
}

// The button is looked up by component name below the query. Queries without such a component, or
// with one that is not a button, give null, and the callers then skip the button work.
QAbstractButton* DokuButton(TDataSource* query)
{
    return query ? qobject_cast<QAbstractButton*>(Components::FindComponent(query, QStringLiteral("BtDoku"))) : nullptr;
}

// Works on a copy of the palette and sets the text colour for all colour groups, so a disabled
// button takes the colour as well.
void SetButtonFontColor(QAbstractButton* button, TColor color)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, Graphics::ToQColor(color));
    button->setPalette(palette);
}

// A missing dataset, a missing field and an empty value all give an empty string. Code that must
// tell them apart asks FindField first, as LoadRecord does when it chooses between preview_dbrid
// and dbrid.
QString FieldText(TDataSet* ds, const QString& name)
{
    TField* f = ds ? ds->FindField(name) : nullptr;
    return f ? f->AsString() : QString();
}

} // namespace

TQorColumnHandler::TButtonClickCode TQorColumnHandler::F2ButtonCode = nullptr;
// Shared by all handlers and replaceable. An empty function is allowed: IsControlColumn and
// InitColumns test for it and then treat no field as a marker.
std::function<bool(const QString&)> TQorColumnHandler::IsMarkerColumn = &TQorRowStyle::IsMarkerColumn;

// Passes the runtime flag _EnableColor, not the stored FEnableColor, so the colours stay off when
// InitColumns found no marker field or after Disable.
bool TQorColumnHandler::RowStyle(TGridCellDrawInfo& cell)
{
    TQorGridView* view = GridView();
    if (!view)
        return false;
    return TQorRowStyle::RowStyle(*view, cell, m_settings->_EnableColor, m_settings->FGrayOutOnExit, OnRowStyle, this);
}
// Style name that HideField gives to read-only control columns in an editable grid.
const QString TQorColumnHandler::StyleInfoBkName = QStringLiteral("StyleInfoBk");

const QStringList& FieldList_AknrFields()
{
    // The article number first; the others are the names joined results give it.
    static const QStringList names{QStringLiteral("ak_nr"),    QStringLiteral("aknr"),      QStringLiteral("art_aknr"),
                                   QStringLiteral("ag_aknr"),  QStringLiteral("ab_ak_nr"),  QStringLiteral("ld_aknr"),
                                   QStringLiteral("bs_aknr"),  QStringLiteral("auf_aknr")};
    return names;
}

// ------------------------------------------------------------------ settings

TQorColumnHandlerSettings::TQorColumnHandlerSettings(QObject* parent) : QObject(parent)
{
}

// Differs from the base settings in the two read-only switches: joined and calculated columns are
// not locked by InitColumns unless these are set later.
TQorColumnHandlerSettings_Assistent::TQorColumnHandlerSettings_Assistent(QObject* parent) : TQorColumnHandlerSettings(parent)
{
    FReadOnlyJoinedFields = false;
    FReadOnlyCalcFields = false;
}

// The settings exist twice: the F... members hold what was configured, the _... members what is in
// effect for the current query. InitColumns copies the first into the second here and afterwards
// only clears runtime flags, so a feature that is configured off can't be turned on by the fields
// of a query.
void TQorColumnHandlerSettings::ResetRuntimeSettings()
{
    _EnableKeyValueLinks = FEnableKeyValueLinks;
    _EnableDokID = FEnableDokID;
    _EnableDokuTable = FEnableDokuTable;
    _EnableDokuFromArt = FEnableDokuFromArt;
    _EnableRepository = FEnableRepository;
    _EnablePreviewText = FEnablePreviewText;
    _EnableColor = FEnableColor;
}

// Clears the runtime copy alone. The configured values stay, so the next InitColumns can bring the
// features back.
void TQorColumnHandlerSettings::DisableRuntimeSettings()
{
    _EnableKeyValueLinks = _EnableDokID = _EnableDokuTable = _EnableDokuFromArt = false;
    _EnableRepository = _EnablePreviewText = _EnableColor = false;
}

// Translates the old set of option names into the separate switches. The set is complete: an
// option that is not listed is switched off, not left at its default.
void TQorColumnHandlerSettings::ApplyOldOptions(const QStringList& members)
{
    const QMetaEnum meta = QMetaEnum::fromType<TOption>();
    QSet<int> set;
    for (const QString& name : members) {
        // Names are compared without regard to case. An unknown name throws before any switch is
        // assigned, so a faulty set leaves the settings as they were.
        int value = -1;
        for (int i = 0; i < meta.keyCount(); ++i)
            if (name.compare(QLatin1String(meta.key(i)), Qt::CaseInsensitive) == 0)
                value = meta.value(i);
        if (value < 0)
            throw EConvertError(QStringLiteral("Options: \"%1\" ist kein Element von TQorColumnHandlerSettings.TOption").arg(name));
        set.insert(value);
    }
    FEnableKeyValueLinks = set.contains(EnableKeyValueLinks);
    FEnableDokID = set.contains(EnableDokID);
    FEnableDokuTable = set.contains(EnableDokuTable);
    FEnableDokuFromArt = set.contains(EnableArt);
    FEnableRepository = set.contains(EnableRepository);
    FEnablePreviewText = set.contains(EnablePreviewText);
    FEnableColor = set.contains(EnableColor);
    FEnableSort = set.contains(EnableSort);
    // Stored in the negative: the set names the exception, the switch the normal case. An empty
    // set therefore gives FGrayOutOnExit = true, and likewise FHideDokuIfEmpty = true through
    // AlwaysOpen below.
    FGrayOutOnExit = !set.contains(NotGrayOutOnExit);
    FReadOnlyJoinedFields = set.contains(ReadOnlyJoinedFields);
    FReadOnlyCalcFields = set.contains(ReadOnlyCalcFields);
    FDelayedLoading = set.contains(DelayedLoading);
    FHideDokuIfEmpty = !set.contains(AlwaysOpen);
    FAlwaysCustomize = set.contains(AlwaysCustomize);
}

// ------------------------------------------------------------------ handler

TQorColumnHandler::TQorColumnHandler(QObject* owner) : TQorColumnHandler(owner, true, new TQorColumnHandlerSettings)
{
}

// All other constructors end here. The settings object is passed in so that a subclass can supply
// its own type; the handler becomes its parent and deletes it. If the owner is itself a grid view
// it is taken as the grid, otherwise SetGridView must supply one.
TQorColumnHandler::TQorColumnHandler(QObject* owner, bool activeByDefault, TQorColumnHandlerSettings* settings)
    : TComponent(owner), m_active(activeByDefault), m_settings(settings)
{
    m_settings->setParent(this);
    if (auto* view = qobject_cast<TQorGridView*>(owner))
        m_gridView = view;
    // A handler made by code is active; one read from a form takes the stored value.
    if (!AnyOwnerLoading(this))
        m_active = true;
}

TQorColumnHandler::~TQorColumnHandler() = default;

// Passes false as the default, which lasts only while a form is being loaded; created by code, the
// handler is still set active by the base constructor.
TQorGridViewColumnHandler::TQorGridViewColumnHandler(QObject* owner)
    : TQorGridViewColumnHandler(owner, false, new TQorColumnHandlerSettings)
{
}

TQorGridViewColumnHandler::TQorGridViewColumnHandler(QObject* owner, bool activeByDefault, TQorColumnHandlerSettings* settings)
    : TQorColumnHandler(owner, activeByDefault, settings)
{
}

TQorGridViewColumnHandler_Assistent::TQorGridViewColumnHandler_Assistent(QObject* owner)
    : TQorGridViewColumnHandler(owner, true, new TQorColumnHandlerSettings_Assistent)
{
}

// Switching off clears the preview, button and runtime flags at once. Switching on just sets the
// flag; the columns are set up by the next InitColumns.
void TQorColumnHandler::SetActive(bool value)
{
    m_active = value;
    if (!value)
        Disable();
}

TQorGridView* TQorColumnHandler::GridView() const
{
    return qobject_cast<TQorGridView*>(m_gridView.data());
}

// Stores the view and nothing more. Hidden columns, the sort hook and the preview line are applied
// by InitColumns, so it has to run after the grid is assigned.
void TQorColumnHandler::SetGridView(TQorGridView* view)
{
    m_gridView = view;
}

TQorPopupMenu* TQorColumnHandler::GridPopup() const
{
    return qobject_cast<TQorPopupMenu*>(m_gridPopup.data());
}

void TQorColumnHandler::SetGridPopup(TQorPopupMenu* popup)
{
    m_gridPopup = popup;
}

// The settings object belongs to the handler from construction on and can't be exchanged; change
// its members through Settings() instead.
void TQorColumnHandler::SetSettings(TQorColumnHandlerSettings* settings)
{
    (void)settings;
    throw ENotImplemented(QStringLiteral("TQorColumnHandler.Settings-Setter not implemented"));
}

void TQorColumnHandler::Fire(const TNotifyEvent& event)
{
    if (event)
        event(this);
}

// Tells whether a field steers the handler instead of carrying data for the user. The comparison
// ignores case, and the marker columns are added through the replaceable predicate. A new reserved
// field name used in InitColumns has to be entered here as well.
bool TQorColumnHandler::IsControlColumn(const QString& fieldName)
{
    static const QStringList names{QStringLiteral("IdentKeyFieldName"),   QStringLiteral("IdentValueFieldName"),
                                   QStringLiteral("preview_dokid"),       QStringLiteral("preview_tablename"),
                                   QStringLiteral("preview_dbrid"),       QStringLiteral("preview_text"),
                                   QStringLiteral("repository_tablename"), QStringLiteral("repository_dbrid")};
    for (const QString& n : names)
        if (fieldName.compare(n, Qt::CaseInsensitive) == 0)
            return true;
    return IsMarkerColumn && IsMarkerColumn(fieldName);
}

// ------------------------------------------------------------------ look-ups

TGridColumn* TQorColumnHandler::FindColumn(const QString& fieldName) const
{
    TQorGridView* view = GridView();
    return view ? view->ColumnByFieldName(fieldName) : nullptr;
}

// The mask is a regular expression, not a wildcard, and it is not anchored: "dbrid" also finds
// preview_dbrid, while "^dbrid$" finds just the one column.
QList<TGridColumn*> TQorColumnHandler::FindColumns(const QString& fieldMask) const
{
    return FindColumns(QRegularExpression(fieldMask, QRegularExpression::CaseInsensitiveOption));
}

QList<TGridColumn*> TQorColumnHandler::FindColumns(const QRegularExpression& fieldMask) const
{
    QList<TGridColumn*> out;
    TQorGridView* view = GridView();
    if (!view)
        return out;
    for (int i = 0; i < view->ColumnCount(); ++i)
        if (fieldMask.match(view->Column(i).FieldName).hasMatch())
            out.append(&view->Column(i));
    return out;
}

// Null means that there is no query, no dataset or no such field. InitColumns uses this as its
// test for whether a feature applies to the query.
TField* TQorColumnHandler::FindField(const QString& fieldName) const
{
    TDataSet* ds = m_query ? m_query->DataSet() : nullptr;
    return ds ? ds->FindField(fieldName) : nullptr;
}

QList<TField*> TQorColumnHandler::FindFields(const QString& fieldMask) const
{
    return FindFields(QRegularExpression(fieldMask, QRegularExpression::CaseInsensitiveOption));
}

// Follows the same matching rules as FindColumns, but over the dataset, so it also finds fields
// for which the grid has no column.
QList<TField*> TQorColumnHandler::FindFields(const QRegularExpression& fieldMask) const
{
    QList<TField*> out;
    TDataSet* ds = m_query ? m_query->DataSet() : nullptr;
    if (!ds)
        return out;
    for (TField* f : ds->Fields())
        if (fieldMask.match(f->FieldName()).hasMatch())
            out.append(f);
    return out;
}

// Hides the field in the dataset and, if there is one, its grid column. Unknown names are
// harmless, which lets InitColumns pass optional fields such as preview_dbrid without checking.
void TQorColumnHandler::HideField(const QString& fieldName, bool checkLayout, bool readOnly)
{
    if (TField* field = FindField(fieldName))
        field->SetVisible(false);
    TQorGridView* view = GridView();
    TGridColumn* column = FindColumn(fieldName);
    if (!column)
        return;
    // Ordinary users don't find the column in the customisation list; administrators do, and so
    // does everyone when FAlwaysCustomize is set.
    column->VisibleForCustomization = IsAdministrator() || m_settings->FAlwaysCustomize;
    // With checkLayout and a loaded grid layout the column's visibility stays as the layout has
    // it. Without a layout, or with checkLayout false, the column is hidden.
    if (!(checkLayout && !view->LoadedGridLayout().isEmpty()))
        column->Visible = false;
    if (readOnly && ViewAllowsEditing(view)) {
        // An editor that is open on this very column is closed before the column takes the
        // read-only style.
        if (view->Editing() && view->FocusedColumn() == view->ColumnIndex(column))
            view->HideEditor(false);
        column->StyleName = StyleInfoBkName;
    }
    view->ItemsChanged();
}

void TQorColumnHandler::HideFields(const QString& fieldMask, bool checkLayout, bool readOnly)
{
    HideFields(QRegularExpression(fieldMask, QRegularExpression::CaseInsensitiveOption), checkLayout, readOnly);
}

// Collects the names first and hides afterwards. Names from the dataset and the grid are merged
// without regard to case, so a field with a column is handled once and a column without a field is
// still covered.
void TQorColumnHandler::HideFields(const QRegularExpression& fieldMask, bool checkLayout, bool readOnly)
{
    QStringList names;
    for (TField* f : FindFields(fieldMask))
        names.append(f->FieldName());
    for (TGridColumn* c : FindColumns(fieldMask))
        if (!names.contains(c->FieldName, Qt::CaseInsensitive))
            names.append(c->FieldName);
    for (const QString& n : names)
        HideField(n, checkLayout, readOnly);
}

// ------------------------------------------------------------------ preview and splitter

bool TQorColumnHandler::PreviewVisible() const
{
    // Uses isHidden, not isVisible: a preview on a form or tab that is not on screen yet still
    // counts, as long as it was not hidden itself. A true result also guarantees a viewer, which
    // LoadRecord relies on when it uses the pointer unchecked.
    return m_docuPreview && !m_docuPreview->isHidden() && Viewer(m_docuPreview);
}

// Preview and splitter are switched together so that no splitter remains beside a hidden preview.
void TQorColumnHandler::ShowPreview(bool show)
{
    if (m_docuPreview)
        m_docuPreview->setVisible(show);
    if (m_docuSplitter)
        m_docuSplitter->setVisible(show);
}

// Opens or closes the preview area without changing the visibility set by ShowPreview. A splitter
// that lacks the interface is ignored.
void TQorColumnHandler::OpenSplitter(bool open)
{
    auto* splitter = m_docuSplitter ? qobject_cast<IQorSplitter*>(m_docuSplitter.data()) : nullptr;
    if (!splitter)
        return;
    if (open)
        splitter->OpenSplitter();
    else
        splitter->CloseSplitter();
}

// Key under which the state of the preview line is remembered, separate for module, grid and user.
// Module "Order", grid "grid1" and user "user1" give "Order_grid1_ShowPreviewText_user1".
// _LayoutSaveName takes precedence over the object name; changing any part loses the remembered
// value.
QString TQorColumnHandler::ModuleKeyName() const
{
    TQorGridView* view = GridView();
    QWidget* form = TavrinUtils::TavrinGetForm(this, true);
    const QString module = form ? TFormClassTranslate::TranslateModulNames(QLatin1String(form->metaObject()->className())) : QString();
    const QString layoutName = view && !view->_LayoutSaveName.isEmpty() ? view->_LayoutSaveName : view ? view->objectName() : QString();
    return module + u'_' + layoutName + QStringLiteral("_ShowPreviewText_") + (DM1 ? DM1->FGetUsername() : QString());
}

// ------------------------------------------------------------------ InitColumns

void TQorColumnHandler::InitColumns()
{
    // The runtime flags stay untouched for an inactive handler and in the designer.
    if (AnyOwnerDesigning(Owner()) || !m_active)
        return;
    TQorGridView* view = GridView();
    TQorColumnHandlerSettings& s = *m_settings;
    try {
        // Must come before the reset: Disable uses the runtime flags of the previous query to
        // decide what to undo, then clears them. With the order reversed it would work on the new
        // flags and also leave them all off.
        Disable();
        s.ResetRuntimeSettings();
        if (view)
            view->BeginUpdate();
        // Ends the update on every way out, including an exception; the guard runs before the
        // catch block below, so the clean-up there no longer works on a locked grid.
        const auto endUpdate = qScopeGuard([view] {
            if (view)
                view->EndUpdate();
        });
        TDataSet* ds = m_query ? m_query->DataSet() : nullptr;

        if (view) {
            if (!ViewAllowsEditing(view))
                view->Options().ShowEditButtons = 0;
        }

        if (view)
            InternalLoadFieldAlias(view, GetFieldAliasViewTableName(m_query), dmCaption_Auto);

        // Key-value links.
        TQorPopupMenu* popup = GridPopup();
        // Needs both fields as well as grid, menu and preview; if one is missing the links are off
        // for this query.
        if (FindField(QStringLiteral("IdentKeyFieldName")) && FindField(QStringLiteral("IdentValueFieldName")) && view && popup
            && m_docuPreview) {
            HideField(QStringLiteral("IdentKeyFieldName"), true, true);
            HideField(QStringLiteral("IdentValueFieldName"), true, true);
            // The menu receives the contents of the two fields in the current record, not the
            // names of these control fields.
            popup->_IdentKeyFieldName = FieldText(ds, QStringLiteral("IdentKeyFieldName"));
            popup->_IdentValueFieldName = FieldText(ds, QStringLiteral("IdentValueFieldName"));
            TQorPopupMenu::MarkHeaderForLinkModules(view);
        } else {
            s._EnableKeyValueLinks = false;
        }

        // Document id.
        const bool hasDokId = FindField(QStringLiteral("preview_dokid")) != nullptr;
        // From here on the sections only ever show the preview; it is hidden further down, once
        // all three document sources have been ruled out.
        if (hasDokId && m_docuPreview) {
            HideField(QStringLiteral("preview_dokid"), true, true);
            ShowPreview(true);
        } else {
            s._EnableDokID = false;
        }

        // Documents of a table record.
        if (m_docuPreview && FindField(QStringLiteral("preview_tablename"))
            && (FindField(QStringLiteral("preview_dbrid")) || FindField(QStringLiteral("dbrid")))) {
            IQorDocumentViewer* viewer = Viewer(m_docuPreview);
            // If the query has preview_dokid and the viewer already holds a document, the look-up
            // by table is dropped for this query. Otherwise both sources stay on and LoadRecord
            // tries the id first.
            if (hasDokId && viewer && viewer->DocumentID() > 0) {
                s._EnableDokuTable = false;
            } else {
                HideField(QStringLiteral("preview_tablename"), true, true);
                // May be missing when dbrid serves as the key. In that case nothing is hidden
                // here, and dbrid itself keeps its column.
                HideField(QStringLiteral("preview_dbrid"), true, true);
                ShowPreview(true);
            }
        } else {
            s._EnableDokuTable = false;
        }

        // Documents of an article.
        m_aknrField.clear();
        // The order of the list is the priority: a query with both aknr and bs_aknr uses aknr. The
        // field's own spelling is kept for the later look-ups.
        for (const QString& name : FieldList_AknrFields())
            if (TField* f = FindField(name)) {
                m_aknrField = f->FieldName();
                break;
            }
        if (m_docuPreview && !m_aknrField.isEmpty())
            ShowPreview(true);
        else
            s._EnableDokuFromArt = false;

        if (!s._EnableDokID && !s._EnableDokuTable && !s._EnableDokuFromArt)
            ShowPreview(false);

        // Repository button.
        if (qobject_cast<TServSQL2*>(m_query.data()) && FindField(QStringLiteral("repository_tablename"))
            && (FindField(QStringLiteral("repository_dbrid")) || FindField(QStringLiteral("dbrid")))) {
            // As with the table documents, dbrid may stand in for repository_dbrid and is then not
            // hidden.
            HideField(QStringLiteral("repository_tablename"), true, true);
            HideField(QStringLiteral("repository_dbrid"), true, true);
        } else {
            s._EnableRepository = false;
        }

        // Preview line.
        TField* previewText = FindField(QStringLiteral("preview_text"));
        TGridColumn* previewColumn = FindColumn(QStringLiteral("preview_text"));
        if (view && previewText && previewColumn) {
            // The column itself is hidden because its text appears as the preview line of the row,
            // set up through PreviewFieldName below.
            HideField(QStringLiteral("preview_text"), true, true);
            if (previewText->DataType() == ftMemo || previewText->DataType() == ftWideMemo) {
                previewColumn->Editor.Kind = QStringLiteral("memo");
                previewColumn->Editor.Properties.insert(QStringLiteral("Class"), QStringLiteral("TcxMemoProperties"));
            }
            view->Options().PreviewFieldName = previewColumn->FieldName;
            view->Options().ShowPreview = true;
            const QString remembered = TavrinCommon::LoadLastVal(ModuleKeyName());
            // The line is on by default. A remembered "False" in any case or "0" turns it off;
            // other non-empty values leave it on.
            if (!remembered.isEmpty())
                view->Options().ShowPreview = remembered.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0
                                              && remembered != QLatin1String("0");
            view->OptionsChanged();
        } else {
            s._EnablePreviewText = false;
        }

        // Row colours from marker columns.
        bool anyMarker = false;
        if (view && IsMarkerColumn && ds)
            for (TField* f : ds->Fields())
                anyMarker = anyMarker || IsMarkerColumn(f->FieldName());
        // The marker columns are hidden whenever they exist, even if colouring is configured off:
        // they carry control values, not data. The names are collected first, so hiding doesn't
        // take place during the walk over the fields.
        if (anyMarker) {
            QStringList markers;
            for (TField* f : ds->Fields())
                if (IsMarkerColumn(f->FieldName()))
                    markers.append(f->FieldName());
            for (const QString& m : markers)
                HideField(m, true, true);
        } else {
            s._EnableColor = false;
        }

        // Read-only joined and calculated fields.
        if (view && (s.FReadOnlyJoinedFields || s.FReadOnlyCalcFields) && ViewAllowsEditing(view)) {
            for (int i = view->ColumnCount() - 1; i >= 0; --i) {
                TGridColumn& column = view->Column(i);
                TField* field = FindField(column.FieldName);
                // Columns without a field, or whose dataset is closed, are left as they are, since
                // there is nothing to decide by.
                if (!field || !field->DataSet() || !field->DataSet()->Active())
                    continue;
                bool readOnly = !column.Editable;
                auto* query = qobject_cast<TPgQuery*>(field->DataSet());
                // The first non-calculated field that comes from a table decides which table
                // counts as the query's own. If its id is 100, a column with 100 stays editable,
                // one with 200 belongs to a joined table and is locked, and one with 0 has no
                // table and is locked too. Queries of other types skip this test.
                if (!readOnly && s.FReadOnlyJoinedFields && !field->Calculated() && query) {
                    PgTypes::Oid firstTable = 0;
                    for (TField* f : field->DataSet()->Fields())
                        if (!f->Calculated() && (firstTable = query->ColumnTableOid(f->FieldName())) != 0)
                            break;
                    const PgTypes::Oid table = query->ColumnTableOid(field->FieldName());
                    readOnly = table == 0 || table != firstTable;
                }
                if (!readOnly && s.FReadOnlyCalcFields && field->Calculated())
                    readOnly = true;
                if (readOnly) {
                    SetPropertiesClass(&column, field, view);
                    SetColumnReadOnly(view, &column, field, true);
                }
            }
        }

        // Companion sort columns.
        if (view && s.FEnableSort) {
            // A field "menge_sort" beside the column "menge" is its companion: it is hidden here,
            // and DoSortingChanged sorts by it when the user sorts by "menge".
            bool any = false;
            QStringList companions;
            for (int i = 0; i < view->ColumnCount(); ++i) {
                const QString name = view->Column(i).FieldName + QStringLiteral("_sort");
                if (!view->Column(i).FieldName.isEmpty() && FindField(name)) {
                    any = true;
                    companions.append(name);
                }
            }
            for (const QString& c : companions)
                HideField(c, true, true);
            // InitColumns may run many times, but the hook goes in once; otherwise each run would
            // wrap the previous handler again and sorting would be processed repeatedly. The
            // former handler is kept and called first, and the guarded pointer covers a grid that
            // outlives this object.
            if (any && !m_sortHooked) {
                m_sortHooked = true;
                auto previous = view->DataController().OnLayoutChanged;
                QPointer<TQorColumnHandler> self(this);
                view->DataController().OnLayoutChanged = [previous, self] {
                    if (previous)
                        previous();
                    if (self)
                        self->DoSortingChanged();
                };
            }
        }

        // The context menu's own column set-up (record-parameter pivot columns).
        if (popup && view)
            popup->InitColumns(view);
        // Raised after all columns are set up and before the first record is loaded, so a form can
        // still adjust columns here.
        Fire(OnInitColumns);

        // Loads the first record of a non-empty business query. Passing false keeps delayed
        // loading in force if it is configured.
        if (auto* business = qobject_cast<TQorClass*>(m_query.data()); business && !business->IsEmpty())
            LoadRecord(false);
    } catch (const Exception& e) {
        try {
            Disable();
        } catch (const std::exception&) {
            // The first error is the one the user is shown.
        }
        UQorRtl::Exception::QorShowExceptionDialog(&e);
    }
}

// Runs after each layout change of the grid. It acts when exactly one column is sorted and that
// column has a companion, and puts the companion in front of it.
void TQorColumnHandler::DoSortingChanged()
{
    TQorGridView* view = GridView();
    // The changes below alter the sorting themselves and can bring the grid back in here; the
    // guard ends that second call.
    if (m_sortGuard || !view || !m_settings->FEnableSort)
        return;
    const QList<TGridColumn*> sorted = view->SortedColumns();
    if (sorted.size() != 1 || sorted.first()->FieldName.endsWith(QLatin1String("_sort"), Qt::CaseInsensitive))
        return;
    TGridColumn* column = sorted.first();
    TGridColumn* companion = view->ColumnByFieldName(column->FieldName + QStringLiteral("_sort"));
    if (!companion)
        return;
    TDataSet* ds = m_query ? m_query->DataSet() : nullptr;
    // Remembered before the rows are reordered, so that the same record can be found again at the
    // end.
    const QString dbrid = FieldText(ds, QStringLiteral("dbrid"));
    m_sortGuard = true;
    const auto reset = qScopeGuard([this] { m_sortGuard = false; });
    if (ds)
        ds->DisableControls();
    {
        // The inner block ends the disabled state before the refresh and the Locate. LoadRecord
        // treats disabled controls as "no record", so they must be back on when the record is
        // positioned.
        const auto enable = qScopeGuard([ds] {
            if (ds)
                ds->EnableControls();
        });
        // The companion takes over the direction and becomes the first key. The clicked column
        // stays as the second key and so keeps its sort state; two sorted columns also make a
        // later call return early.
        companion->SortOrder = column->SortOrder;
        companion->SortIndex = 0;
        column->SortIndex = 1;
        view->ItemsChanged();
    }
    view->DataController().Refresh();
    if (ds && !dbrid.isEmpty() && ds->FindField(QStringLiteral("dbrid")))
        ds->Locate(QStringLiteral("dbrid"), dbrid);
}

// ------------------------------------------------------------------ records

void TQorColumnHandler::LoadRecord(bool notDelayed)
{
    TQorColumnHandlerSettings& s = *m_settings;
    try {
        TDataSet* ds = m_query && m_query->Enabled() ? m_query->DataSet() : nullptr;
        // A closed dataset, a disabled query and disabled controls are all treated as having no
        // record: what is shown is cleared instead of left over from the previous one.
        if (!ds || !ds->Active() || ds->ControlsDisabled()) {
            UnloadRecord(s.FHideDokuIfEmpty);
            return;
        }
        const QString newId = FieldText(ds, QStringLiteral("dbrid"));
        if (s.FDelayedLoading && !notDelayed) {
            if (!m_delayTimer) {
                m_delayTimer = new TQorTimer(this, QStringLiteral("TQorColumnHandler_DelayTimer"));
                m_delayTimer->SetEnabled(false);
                m_delayTimer->SetInterval(1000);
                QPointer<TQorColumnHandler> self(this);
                m_delayTimer->SetOnTimer([self](QObject*) {
                    if (self)
                        self->LoadRecord(true);
                });
            }
            // Off and on again restarts the wait, so while the user moves quickly through the rows
            // the documents of the rows in between are not loaded.
            m_delayTimer->SetEnabled(false);
            m_delayTimer->SetEnabled(true);
            // The old document goes away immediately when the record changes, but the splitter
            // stays open because a new document may follow. The same non-empty dbrid keeps its
            // display until the timer fires.
            if (newId.isEmpty() || newId != m_lastLoadedDBRID)
                UnloadRecord(false);
            return;
        }

        // Makes the timer a single shot, and also drops a pending delayed load when this one was
        // called directly.
        if (m_delayTimer)
            m_delayTimer->SetEnabled(false);
        m_lastLoadedDBRID = newId;
        QString error;
        bool loaded = false;
        IQorDocumentViewer* viewer = Viewer(m_docuPreview);
        // One shared document object: the AssignTo... calls position it on a record, and show
        // reads from it afterwards. It must not be used elsewhere between the two steps.
        TDokument& doc = TDokument::Instance();
        // Hands the document to the viewer only if its pd_id differs from the one shown, so moving
        // between records with the same document causes no reload.
        auto show = [&] {
            const int pdId = doc.FindField(QStringLiteral("pd_id")) ? doc.AsInteger(QStringLiteral("pd_id")) : 0;
            if (pdId != viewer->DocumentID()) {
                viewer->LoadDocument(&doc);
                OpenSplitter(true);
            }
            loaded = true;
        };

        // The sources are tried in a fixed order: document id, table record, article. The first
        // that succeeds sets loaded, and the later ones are skipped.
        if (PreviewVisible()) {
            if (s._EnableDokID) {
                const int id = ds->FindField(QStringLiteral("preview_dokid")) ? ds->FieldByName(QStringLiteral("preview_dokid"))->AsInteger() : 0;
                // An id of 0 means that the record names no document; this is not an error, and
                // the next source gets its turn.
                if (id != 0) {
                    if (doc.AssignToDokId(id))
                        show();
                    else
                        error += QStringLiteral("\npreview_dokid: pd_id %1 nicht gefunden").arg(id);
                }
            }
            // In a query that also has preview_dokid this step runs only while the viewer holds no
            // document.
            if (s._EnableDokuTable && !loaded && ds->FindField(QStringLiteral("preview_tablename"))
                && (ds->FindField(QStringLiteral("preview_dbrid")) || ds->FindField(QStringLiteral("dbrid")))
                && (!ds->FindField(QStringLiteral("preview_dokid")) || viewer->DocumentID() <= 0)) {
                // The presence of the field decides, not its content: if preview_dbrid exists but
                // is empty, dbrid is not used instead and the step is skipped without a message.
                const QString keyField = ds->FindField(QStringLiteral("preview_dbrid")) ? QStringLiteral("preview_dbrid") : QStringLiteral("dbrid");
                const QString key = FieldText(ds, keyField);
                const QString table = FieldText(ds, QStringLiteral("preview_tablename"));
                if (!key.isEmpty()) {
                    if (doc.AssignToRecNo(table, key, nullptr, QString(), false, true))
                        show();
                    else
                        error += QStringLiteral("\npreview_tablename: dbrid %1 in %2 nicht gefunden").arg(key, table);
                }
            }
            // Kept before the article step so that the check below can tell whether another source
            // supplied the document.
            const bool loadedOtherwise = loaded;
            if (s._EnableDokuFromArt && !loaded && !m_aknrField.isEmpty()) {
                const QString aknr = FieldText(ds, m_aknrField);
                // Consecutive records often have the same article. Its number is compared first,
                // which saves the database query and the reload for them.
                if (aknr != m_lastAknr) {
                    m_lastAknr = aknr;
                    if (!aknr.isEmpty()) {
                        const QString id = DM1->GetQorDatabase().LoadStr(QStringLiteral("SELECT dbrid FROM art WHERE ak_nr = :aknr"), {aknr});
                        if (!id.isEmpty()) {
                            if (doc.AssignToRecNo(QStringLiteral("art"), id, nullptr, QString(), true, true))
                                show();
                        } else {
                            error += QStringLiteral("\npreview_aknr: %1 %2 nicht gefunden").arg(m_aknrField, aknr);
                        }
                    }
                } else {
                    loaded = true; // the preview keeps showing this article's document
                }
            }
            // If another source filled the viewer, the article's document is no longer on display.
            // Forgetting the number makes the next record with that article load it again instead
            // of taking it as already shown.
            if (!s._EnableDokuFromArt || loadedOtherwise)
                m_lastAknr.clear();
        }

        if (!error.isEmpty())
            TDM1::LogEvent(QStringLiteral("TQorColumnHandler.LoadRecord:\n") + error);

        // Messages appear in the viewer only if no source succeeded. If the id was not found but
        // the table record was, the message goes to the log alone and the document is shown.
        if (viewer && !loaded) {
            if (!error.isEmpty()) {
                viewer->ShowInfo(error);
            } else {
                viewer->DisableDocument();
                // Without a document or message the preview area is closed, unless it is
                // configured to stay open.
                if (m_docuSplitter && s.FHideDokuIfEmpty)
                    OpenSplitter(false);
            }
        }

        if (s._EnableRepository) {
            if (auto* serv = qobject_cast<TServSQL2*>(m_query.data());
                serv && ds->FindField(QStringLiteral("repository_tablename"))
                && (ds->FindField(QStringLiteral("repository_dbrid")) || ds->FindField(QStringLiteral("dbrid")))) {
                const QString table = FieldText(ds, QStringLiteral("repository_tablename"));
                const QString key = FieldText(ds, ds->FindField(QStringLiteral("repository_dbrid")) ? QStringLiteral("repository_dbrid")
                                                                                                    : QStringLiteral("dbrid"));
                // The query is told the table even when it is empty, so it doesn't keep the one
                // from the previous record.
                serv->FSetSqlTable(table);
                if (QAbstractButton* button = DokuButton(m_query)) {
                    // The button needs only a table name. The database is asked for documents when
                    // there is a key as well; without one the button stays usable in its normal
                    // blue.
                    button->setEnabled(!table.isEmpty());
                    const bool hasDocuments = !table.isEmpty() && !key.isEmpty()
                        && DM1->GetQorDatabase().LoadBool(
                            QStringLiteral("SELECT EXISTS(SELECT true FROM picndoku WHERE pd_tablename=:tn AND pd_dbrid=:dbrid)"),
                            {table, key.toLongLong()});
                    SetButtonFontColor(button, button->isEnabled() && hasDocuments ? kDocumentsColor : clBlue);
                }
            }
        }
        // Also raised when the record has no document; it marks the end of loading, not a success.
        Fire(OnLoadRecord);
    } catch (const Exception& e) {
        // After a failed load the handler turns itself off, so the same error doesn't return with
        // each further record. The features come back with the next InitColumns.
        try {
            Disable();
        } catch (const std::exception&) {
            // The load error is the one reported.
        }
        TavrinUtils::RaiseError(QStringLiteral("TQorColumnHandler.LoadRecord: ") + e.Message());
    }
}

// Clears what LoadRecord put in place. allowClose = false keeps the splitter open between two
// records, as delayed loading needs.
void TQorColumnHandler::UnloadRecord(bool allowClose)
{
    try {
        // Both memories must go together with the document; otherwise the next LoadRecord would
        // take the same article as still shown and leave the preview empty.
        m_lastLoadedDBRID.clear();
        m_lastAknr.clear();
        if (IQorDocumentViewer* viewer = Viewer(m_docuPreview))
            viewer->DisableDocument();
        if (m_docuSplitter && m_settings->FHideDokuIfEmpty && allowClose)
            OpenSplitter(false);
        // Reads the runtime flag, so table and button are reset only if the repository feature was
        // in use. Disable must therefore call this method before it clears the flags.
        if (m_query && m_settings->_EnableRepository) {
            if (auto* serv = qobject_cast<TServSQL2*>(m_query.data()))
                serv->FSetSqlTable(QString());
            if (QAbstractButton* button = DokuButton(m_query)) {
                button->setEnabled(false);
                SetButtonFontColor(button, clBlue);
            }
        }
        Fire(OnUnloadRecord);
    } catch (const Exception& e) {
        TavrinUtils::RaiseError(QStringLiteral("TQorColumnHandler.UnloadRecord: ") + e.Message());
    }
}

// Takes back what InitColumns set for menu, preview line, timer and flags. Hidden columns stay
// hidden, and the sort hook stays in place.
void TQorColumnHandler::Disable()
{
    TQorColumnHandlerSettings& s = *m_settings;
    try {
        UnloadRecord(s.FHideDokuIfEmpty);
        if (s._EnableKeyValueLinks)
            if (TQorPopupMenu* popup = GridPopup()) {
                popup->_IdentKeyFieldName.clear();
                popup->_IdentValueFieldName.clear();
            }
        if (s._EnablePreviewText)
            if (TQorGridView* view = GridView()) {
                view->Options().PreviewFieldName.clear();
                view->Options().ShowPreview = false;
                view->OptionsChanged();
            }
        // Stops a delayed load that is still waiting; it would otherwise run against the
        // switched-off state.
        if (m_delayTimer)
            m_delayTimer->SetEnabled(false);
        m_aknrField.clear();
        // Has to follow the checks above, because they depend on these flags to know what was in
        // use.
        s.DisableRuntimeSettings();
        Fire(OnDisable);
    } catch (const Exception& e) {
        TavrinUtils::RaiseError(QStringLiteral("TQorColumnHandler.Disable: ") + e.Message());
    }
}

// ------------------------------------------------------------------ streaming

// Called by the package start-up; later calls change nothing. Forms of earlier versions
// store the switches as the set "Options": read, never written.
void QorColumnHandler::RegisterClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ClassRegistry::Register<TQorColumnHandler>();
        ClassRegistry::Register<TQorGridViewColumnHandler>();
        ClassRegistry::Register<TQorGridViewColumnHandler_Assistent>();
        ClassRegistry::SetStreamable(&TQorColumnHandler::staticMetaObject);
        ClassRegistry::SetStreamable(&TQorGridViewColumnHandler::staticMetaObject);
        ClassRegistry::SetStreamable(&TQorGridViewColumnHandler_Assistent::staticMetaObject);
        StreamProperties::AddReadHook(&TQorColumnHandler::staticMetaObject, [](QObject* object, const FormText::TPropertyNode& p) {
            // False hands the property back as not handled, so all properties other than "Options"
            // take their normal way.
            if (p.name.compare(QLatin1String("Options"), Qt::CaseInsensitive) != 0)
                return false;
            // A value of another kind stops the reading with an error instead of silently giving
            // empty settings, which would turn the features off.
            if (p.value.kind != FormText::TValue::Set)
                throw EConvertError(QStringLiteral("Options: set expected"));
            static_cast<TQorColumnHandler*>(object)->Settings()->ApplyOldOptions(p.value.names);
            return true;
        });
    });
}
