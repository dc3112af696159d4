#pragma once
#include "Brevant280Export.h"
// The column handler: configures the columns of one grid view from its dataset and the
// field-alias catalogue each time the view's dataset opens, and switches on the extras a
// result set asks for through specially named columns (key-value links for the context
// menu, a document preview beside the grid, the repository button, a preview line per row,
// row colours from marker columns, read-only looks for joined and calculated fields and
// companion "_sort" columns). Because the same console can show any result, every extra is
// re-examined on each InitColumns and switched on only when its columns are present.
//
// Column editors are described by their properties class name in the editor description
// (Properties["Class"], absent: the kit's default for the field type) with these settings:
// "Buttons" (list of maps Kind/Visible/HasAction), "OnButtonClick" (handler name),
// "OnButtonClickCode"/"OnButtonClickObject" (a code address with its object, for the F2
// look-up), "OnInitPopup", "OnEditValueChanged" (handler names), "DropDownWhenActivated",
// "BlobEditKind", "CharCase", "ShowWeekNumbers", "DateButtons", "DateOnly",
// "DisplayFormat", "EditFormat".
//
// PostgreSQL types and the kit's text type (106): no column of this data layer opens with
// that type. `text`, `json`, `jsonb` and `xml` open as wide memo fields (blob editor of
// memo kind on real table columns), every type without a native field type as a wide
// string (button edit), so SetPropertiesClass never hands out the plain text editor.
#include "Komponenten/Controls/QorRowStyle.h"
#include "platform/core/Exception.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Component.h"

#include <QFlags>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>
#include <functional>

class TField;
class TGridBandedView;
class TQorGridView;
class TQorPopupMenu;
class TQorTimer;
struct TGridColumn;

// An operation that this class does not offer (the settings object cannot be replaced).
class BREVANT280_EXPORT ENotImplemented : public Exception
{
    QOR_EXCEPTION(ENotImplemented, Exception)
};

// What the handler needs of the splitter between grid and preview: opening and closing
// (the splitter control implements it on its widget; showing and hiding is the widget's).
class IQorSplitter
{
public:
    virtual ~IQorSplitter() = default;
    virtual void OpenSplitter() = 0;
    virtual void CloseSplitter() = 0;
    virtual bool State_Closed() const = 0;
};
Q_DECLARE_INTERFACE(IQorSplitter, "{4F1C6A2B-9D3E-4B71-8E52-0C7A19D4E6F3}")

class BREVANT280_EXPORT TQorColumnHandlerSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool EnableKeyValueLinks MEMBER FEnableKeyValueLinks)
    Q_PROPERTY(bool EnableDokID MEMBER FEnableDokID)
    Q_PROPERTY(bool EnableDokuTable MEMBER FEnableDokuTable)
    Q_PROPERTY(bool EnableDokuFromArt MEMBER FEnableDokuFromArt)
    Q_PROPERTY(bool HideDokuIfEmpty MEMBER FHideDokuIfEmpty)
    Q_PROPERTY(bool DelayedLoading MEMBER FDelayedLoading)
    Q_PROPERTY(bool EnableRepository MEMBER FEnableRepository)
    Q_PROPERTY(bool EnablePreviewText MEMBER FEnablePreviewText)
    Q_PROPERTY(bool EnableColor MEMBER FEnableColor)
    Q_PROPERTY(bool EnableSort MEMBER FEnableSort)
    Q_PROPERTY(bool DisableAutoWidth MEMBER FDisableAutoWidth)
    Q_PROPERTY(bool GrayOutOnExit MEMBER FGrayOutOnExit)
    Q_PROPERTY(bool ReadOnlyJoinedFields MEMBER FReadOnlyJoinedFields)
    Q_PROPERTY(bool ReadOnlyCalcFields MEMBER FReadOnlyCalcFields)
    Q_PROPERTY(bool AlwaysCustomize MEMBER FAlwaysCustomize)

public:
    // The members of the set "Options" that forms of earlier versions stored.
    enum TOption {
        EnableKeyValueLinks,
        EnableDokID,
        EnableDokuTable,
        EnableArt,
        EnableRepository,
        EnablePreviewText,
        EnableColor,
        EnableSort,
        NotGrayOutOnExit,
        ReadOnlyJoinedFields,
        ReadOnlyCalcFields,
        DelayedLoading,
        AlwaysOpen,
        AlwaysCustomize,
    };
    Q_ENUM(TOption)

    Q_INVOKABLE explicit TQorColumnHandlerSettings(QObject* parent = nullptr);

    // Working copies of seven switches: set from the published values by
    // ResetRuntimeSettings, switched off by InitColumns when their columns are missing.
    bool _EnableKeyValueLinks = false;
    bool _EnableDokID = false;
    bool _EnableDokuTable = false;
    bool _EnableDokuFromArt = false;
    bool _EnableRepository = false;
    bool _EnablePreviewText = false;
    bool _EnableColor = false;

    bool FEnableKeyValueLinks = false;
    bool FEnableDokID = false;
    bool FEnableDokuTable = false;
    bool FEnableDokuFromArt = false;
    bool FHideDokuIfEmpty = true;
    bool FDelayedLoading = true;
    bool FEnableRepository = false;
    bool FEnablePreviewText = false;
    bool FEnableColor = true;
    bool FEnableSort = true;
    bool FDisableAutoWidth = true; // read by nothing that changes what is shown
    bool FGrayOutOnExit = false;
    bool FReadOnlyJoinedFields = true;
    bool FReadOnlyCalcFields = true;
    bool FAlwaysCustomize = false;

    void ResetRuntimeSettings();
    void DisableRuntimeSettings();
    // Maps a stored "Options" set onto the switches (member names, letter case ignored);
    // raises EConvertError for a name that is no member.
    void ApplyOldOptions(const QStringList& members);
};

class BREVANT280_EXPORT TQorColumnHandlerSettings_Assistent : public TQorColumnHandlerSettings
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit TQorColumnHandlerSettings_Assistent(QObject* parent = nullptr);
};

class BREVANT280_EXPORT TQorColumnHandler : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(TQorColumnHandlerSettings* Settings READ Settings)

public:
    using TNotifyEvent = std::function<void(QObject* sender)>;
    // The code of a column's button handler, called with its object (Self), the sender and
    // the button's index.
    using TButtonClickCode = void (*)(QObject* self, QObject* sender, int buttonIndex);

    enum TDisplayMode {
        dmVisible_ReloadFromField = 0x001,
        dmVisible_ShowAll = 0x002,
        dmVisible_ShowControl = 0x004,
        dmVisible_ResetAccess = 0x008,
        dmProperties_NoBlobs = 0x010,
        dmCaption_Auto = 0x020,
        dmCaption_FieldName = 0x040,
        dmCaption_DisplayName = 0x080,
        dmCaption_Mixed = 0x100,
        dmCaption_DisplayNameQC = 0x200,
        dmCaption_MixedQC = 0x400,
    };
    Q_DECLARE_FLAGS(TDisplayModes, TDisplayMode)

    Q_INVOKABLE explicit TQorColumnHandler(QObject* owner = nullptr);
    ~TQorColumnHandler() override;

    bool Active() const { return m_active; }
    void SetActive(bool value);

    TDataSource* Query() const { return m_query; }
    void SetQuery(TDataSource* query) { m_query = query; }
    TQorGridView* GridView() const;
    void SetGridView(TQorGridView* view);
    TQorPopupMenu* GridPopup() const;
    void SetGridPopup(TQorPopupMenu* popup);
    // The document preview: a widget that implements IQorDocumentViewer (else ignored).
    QWidget* DocuPreview() const { return m_docuPreview; }
    void SetDocuPreview(QWidget* preview) { m_docuPreview = preview; }
    // The splitter beside the preview: a widget, opened and closed through IQorSplitter.
    QWidget* DocuSplitter() const { return m_docuSplitter; }
    void SetDocuSplitter(QWidget* splitter) { m_docuSplitter = splitter; }
    TQorColumnHandlerSettings* Settings() const { return m_settings; }
    // Raises ENotImplemented: the settings object belongs to the handler.
    void SetSettings(TQorColumnHandlerSettings* settings);

    // Called for each cell styled from the marker columns; may take over the styling.
    TQorRowStyle::TRowEvent OnRowStyle;
    // Styles one painted cell of the grid view from the marker columns; true when the
    // cell's colours are settled.
    bool RowStyle(TGridCellDrawInfo& cell);

    TNotifyEvent OnInitColumns;
    TNotifyEvent OnLoadRecord;
    TNotifyEvent OnUnloadRecord;
    TNotifyEvent OnDisable;

    void InitColumns();
    void LoadRecord(bool notDelayed);
    void UnloadRecord(bool allowClose);
    void Disable();

    TGridColumn* FindColumn(const QString& fieldName) const;
    QList<TGridColumn*> FindColumns(const QString& fieldMask) const;
    QList<TGridColumn*> FindColumns(const QRegularExpression& fieldMask) const;
    TField* FindField(const QString& fieldName) const;
    QList<TField*> FindFields(const QString& fieldMask) const;
    QList<TField*> FindFields(const QRegularExpression& fieldMask) const;
    void HideField(const QString& fieldName, bool checkLayout, bool readOnly);
    void HideFields(const QString& fieldMask, bool checkLayout, bool readOnly);
    void HideFields(const QRegularExpression& fieldMask, bool checkLayout, bool readOnly);

    // State of the extras, for forms and diagnostics.
    TQorTimer* DelayTimer() const { return m_delayTimer; }
    QString LastLoadedDBRID() const { return m_lastLoadedDBRID; }
    QString AknrField() const { return m_aknrField; }
    QString LastAknr() const { return m_lastAknr; }

    // --- column set-up from the field aliases (QorColumnHandler.FieldAlias.cpp)
    static void InternalLoadFieldAlias(TGridBandedView* grid, const QString& fieldAliasTableName, TDisplayModes mode);
    static void SetPropertiesClass(TGridColumn* column, TField* field, TGridBandedView* grid);
    static void InitPropertiesClass(TGridColumn* column, TField* field, TGridBandedView* grid);
    // Fresh editor properties of the named class (e.g. "TcxButtonEditProperties").
    static void AssignPropertiesClass(TGridColumn* column, const QString& className);
    // The view is needed besides the column: it ends the in-place editing and holds the styles.
    static void SetColumnReadOnly(TGridBandedView* grid, TGridColumn* column, TField* field, bool value);
    // True when the column's button handler is F2ButtonCode (the look-up button).
    static bool HasF2ButtonCode(const TGridColumn& column);

    // The look-up button handler of module forms; filled by the module-forms package.
    static TButtonClickCode F2ButtonCode;
    // Marker columns of row styling (replaceable; null: no column is one).
    static std::function<bool(const QString& fieldName)> IsMarkerColumn;
    // Control columns (preview_*, repository_*, Ident*FieldName ...) and marker columns.
    static bool IsControlColumn(const QString& fieldName);

    // The name of the content style of read-only columns.
    static const QString StyleInfoBkName;

protected:
    TQorColumnHandler(QObject* owner, bool activeByDefault, TQorColumnHandlerSettings* settings);

private:
    void ShowPreview(bool show);
    void OpenSplitter(bool open);
    bool PreviewVisible() const;
    void DoSortingChanged();
    QString ModuleKeyName() const;
    void Fire(const TNotifyEvent& event);

    QPointer<TDataSource> m_query;
    QPointer<QObject> m_gridView;
    QPointer<QObject> m_gridPopup;
    QPointer<QWidget> m_docuPreview;
    QPointer<QWidget> m_docuSplitter;
    TQorTimer* m_delayTimer = nullptr;
    QString m_lastLoadedDBRID;
    QString m_aknrField;
    QString m_lastAknr;
    bool m_active = true;
    TQorColumnHandlerSettings* m_settings = nullptr;
    bool m_sortGuard = false;
    bool m_sortHooked = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TQorColumnHandler::TDisplayModes)

// The sub-component of a grid view: inactive until the form it is read from (or code)
// switches it on; created active at run time.
class BREVANT280_EXPORT TQorGridViewColumnHandler : public TQorColumnHandler
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit TQorGridViewColumnHandler(QObject* owner = nullptr);

protected:
    TQorGridViewColumnHandler(QObject* owner, bool activeByDefault, TQorColumnHandlerSettings* settings);
};

// The variant used on assistant-part forms: joined and calculated fields stay editable.
class BREVANT280_EXPORT TQorGridViewColumnHandler_Assistent : public TQorGridViewColumnHandler
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit TQorGridViewColumnHandler_Assistent(QObject* owner = nullptr);
};

// The article-number fields the article-document preview looks for, in order.
BREVANT280_EXPORT const QStringList& FieldList_AknrFields();
