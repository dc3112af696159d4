/*
 * Loads the main menu as a dataset, changes the picture of its current entry, and gives access to
 * the main form and its log window. Picture changes go to the table by UPDATE; the dataset is then
 * read again and the entry found by its id. The menu window creates the dataset when first asked
 * and passes locating and refreshing on to it.
 */
#include "outside/Nashek280/UMainMenuAbstract.h"

#include "outside/Gorvath280/DM1.h"
#include "outside/Nashek280/UExecLogFormAbstract.h"
#include "platform/core/Exception.h"
#include "platform/data/Field.h"
#include "platform/ui/Application.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QBuffer>

// ---- TQorMainMenuSql ----

const QString TQorMainMenuSql::MenuSQL =
    QStringLiteral("SELECT * FROM mainmenu ORDER BY mm_parent NULLS FIRST, mm_posi, mm_id");

TQorMainMenuSql::TQorMainMenuSql(QObject* owner)
    : TQorQuery2(owner)
{
    setObjectName(QStringLiteral("SqlMainMenu"));
    SetSQL(MenuSQL);
}

int TQorMainMenuSql::CurrentMenuId() const
{
    if (!Active() || IsEmpty())
        return 0;
    return FieldByName(QStringLiteral("mm_id"))->AsInteger();
}

bool TQorMainMenuSql::LocateMenuId(int mmId)
{
    if (!Active())
        Open(false);
    return Locate(QStringLiteral("mm_id"), mmId);
}

void TQorMainMenuSql::RefreshKeepingEntry()
{
    // The id is taken before closing, since CurrentMenuId gives 0 on a closed dataset and the
    // position would be lost.
    const int current = CurrentMenuId();
    if (Active())
        Close();
    Open(false);
    if (current != 0)
        Locate(QStringLiteral("mm_id"), current);
}

int TQorMainMenuSql::RequireCurrent(const char* action) const
{
    const int id = CurrentMenuId();
    if (id == 0)
        throw Exception(QStringLiteral("TQorMainMenuSql.%1: kein Menüpunkt ausgewählt").arg(QLatin1String(action)));
    return id;
}

void TQorMainMenuSql::SetIcon(const QString& fileName)
{
    const int id = RequireCurrent("SetIcon");
    const QFileInfo info(fileName);
    if (!info.exists() || !info.isFile())
        throw Exception(QStringLiteral("Bilddatei \"%1\" nicht gefunden oder keine Datei").arg(fileName));
    if (info.size() > MaxIconBytes)
        throw Exception(QStringLiteral("Bilddatei \"%1\" ist zu groß (höchstens %2 Bytes)").arg(fileName).arg(MaxIconBytes));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Bilddatei \"%1\" kann nicht gelesen werden: %2").arg(fileName, file.errorString()));
    // One byte more than allowed is requested, so that a file that grew after the size check is
    // still caught: 1048577 bytes read means too large.
    const QByteArray bytes = file.read(MaxIconBytes + 1);
    if (bytes.size() > MaxIconBytes)
        throw Exception(QStringLiteral("Bilddatei \"%1\" ist zu groß (höchstens %2 Bytes)").arg(fileName).arg(MaxIconBytes));
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // Decoding serves only as a test; the table gets the file's own bytes, not a converted image.
    if (reader.read().isNull())
        throw Exception(QStringLiteral("\"%1\" ist kein lesbares Bild: %2").arg(fileName, reader.errorString()));
    if (!DM1)
        throw Exception(QStringLiteral("TQorMainMenuSql.SetIcon: keine Sitzung"));
    // mm_noicon is reset in the same statement, so picture and mark change together.
    DM1->GetQorDatabase().ExecSql(QStringLiteral("UPDATE mainmenu SET mm_image = :image, mm_noicon = false WHERE mm_id = :id"),
                                  {bytes, id});
    RefreshKeepingEntry();
}

void TQorMainMenuSql::DeleteIcon()
{
    const int id = RequireCurrent("DeleteIcon");
    if (!DM1)
        throw Exception(QStringLiteral("TQorMainMenuSql.DeleteIcon: keine Sitzung"));
    // Here mm_noicon keeps its value, whereas SetIcon sets it to false.
    DM1->GetQorDatabase().ExecSql(QStringLiteral("UPDATE mainmenu SET mm_image = NULL WHERE mm_id = :id"), {id});
    RefreshKeepingEntry();
}

// ---- TFormMainMenuAbstract ----

TFormMainMenuAbstract::TFormMainMenuAbstract(QWidget* parent)
    : QMainWindow(parent)
{
}

TFormMainMenuAbstract::~TFormMainMenuAbstract() = default;

TQorMainMenuSql* TFormMainMenuAbstract::SqlMainMenu()
{
    // The dataset is a child of this window and goes with it. The connection is handed over only
    // at creation, so the first call belongs after the session has been set up.
    if (!m_sql) {
        m_sql = new TQorMainMenuSql(this);
        if (DM1)
            m_sql->SetQorConnection(&DM1->GetConnection());
    }
    return m_sql;
}

// Moves the dataset only; a derived window that shows a tree moves that in its override.
bool TFormMainMenuAbstract::LocateMenuId(int mmId)
{
    return SqlMainMenu()->LocateMenuId(mmId);
}

void TFormMainMenuAbstract::RefreshMenu()
{
    SqlMainMenu()->RefreshKeepingEntry();
}

// ---- HauptFormAbstract ----

HauptFormAbstract::HauptFormAbstract(QWidget* parent)
    : QMainWindow(parent)
{
}

HauptFormAbstract::~HauptFormAbstract() = default;

HauptFormAbstract* HauptFormAbstract::Instance()
{
    return qobject_cast<HauptFormAbstract*>(QorApplication::MainForm());
}

TExecLogFormAbstract* HauptFormAbstract::LogForm() const
{
    // The cast holds because m_logForm is filled only by SetLogForm, which takes no other type.
    return static_cast<TExecLogFormAbstract*>(m_logForm.data());
}

void HauptFormAbstract::SetLogForm(TExecLogFormAbstract* form)
{
    m_logForm = form;
}
