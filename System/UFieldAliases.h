#pragma once
// Field aliases: the window TFormFieldAlias over the table fieldalias (captions, hints,
// formats, constraints and link modules per field name), with the sync state of each row
// and the reload of the session's alias cache after a change.
#include "outside/Heskel280/UModulForm.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QAction;
class TDataSet;
class TFrameDBNav;
class TQorGridView;
class TServSQL2;
struct TGridCellDrawInfo;

namespace UFieldAliases {

inline constexpr char kDeleted[] = "*DELETED*";
inline constexpr char kServerStateSetting[] = "TFormSyncro.ServerState.fieldalias";
// Names longer than this are drawn yellow (too long for most column headers).
inline constexpr int kMaxNameLength = 40;

// The statement of ServSql1: every column, the sync state against the server state text
// (bound as :ServerState), the caption and hint in the user's language, the grey marker.
QString ServSql1Statement();
// The display format choices of fa_displayformat.
QStringList DisplayFormats();
// The help text of the link modules.
QString LinkModulesHelp();
// Trims every text field of the current record; empty texts become Null. Only fields
// whose value changes are written.
void TrimTextFields(TDataSet& ds);
bool NameTooLong(const QString& fieldName);
// The image of a sync state in ImageListHot (-1: none).
int SyncStateImage(const QVariant& state);

} // namespace UFieldAliases

class TFormFieldAlias : public TFormTavrinGundForm
{
    Q_OBJECT

public:
    explicit TFormFieldAlias(QObject* owner);
    ~TFormFieldAlias() override;

    TServSQL2* ServSql1 = nullptr;
    TQorGridView* GridAliasesCX = nullptr;
    TFrameDBNav* FrameDBNav = nullptr;
    QAction* ReloadFieldAlias = nullptr;
    QAction* miPreviewText = nullptr;
    QAction* miPreviewLinks = nullptr;
    QAction* miHelp = nullptr;
    QAction* miWiki = nullptr;
    QAction* miAEnderLogbuch = nullptr;

    QString FSavedValue;

    // Loads the list (what showing the window does).
    void LoadList();
    void ReloadFieldAliasClick();
    // The field the preview row shows ("fa_textnoLang" or "fa_linkmodules").
    QString PreviewField() const;
    void SetPreview(bool text);
    void HelpClick();
    void WikiClick();
    void AEnderLogbuchClick();

protected:
    void DoShow() override;
    void DoClose(TCloseAction& action) override;

private:
    void BeforePost();
    void AfterPost();
    void BeforeDelete();
    void DrawCell(TGridCellDrawInfo& info, bool& done);
    bool m_loaded = false;
};
