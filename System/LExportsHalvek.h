#pragma once
// The entry points of the system module Halvek.M.
//
// The module exports exactly the 26 form entry points of kEntries and the close routine
// TavrinDLL_Close, through its table of entry points (QorModuleEntryPoints); nothing else
// can be started. Each entry point runs the protocol every entry shares:
//   - the parameter list (name=value lines) is read through TEntryCall: names without
//     regard to case, the first line of a name counts, an absent name reads "", a value
//     may hold "=" and line breaks, Booleans as TStringsHelper::GetValuesBool, integers
//     with the default 0;
//   - the window's owner is none or the application's main form, as kEntries says;
//   - TEntryCall::Show shows the window and, for the entries marked so, corrects its
//     position onto its monitor;
//   - windows kept one per class are found again through CreateOrGetModule (Heskel280);
//   - every error passes out of the entry point unchanged.
//
// How a window joins the module (its own files only, no central list to edit): the unit
// of the window registers the handler of its entry point in its .cpp,
//
//     static const LExportsHalvek::TEntryRegistration reg("DOSQL", [](const TEntryCall& call) -> QWidget* {
//         auto* form = TForm::Create<TFormSql>(call.Owner());
//         call.Show(form);
//         return form;
//     });
//
// and, when the unit fills hooks of other packages or keeps windows that must go before
// the program ends, registers its start-up and finalization:
//
//     static const LExportsHalvek::TUnitRegistration unit("UExecSql", &startUnit, &finalizeUnit);
//
// Start-ups run when the module is loaded, in registration order (a unit whose static
// registration runs after the load step starts at once); finalizations are handed to the host (TavrinCommon's module
// finalizations), which runs them once at shutdown. System/*.cpp files join the module
// by themselves. An entry point whose window is not part of the module raises an error
// naming the entry point and the window's class.
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QWidget;

namespace LExportsHalvek {

// One row of the fixed list of entry points.
struct TEntryDef
{
    const char* Name;       // the export name, case as written
    const char* FormClass;  // the class of the window it opens
    bool OwnerIsMainForm;   // else the window has no owner
    bool CorrectPosition;   // CorrectWindowPosition right after the window is shown
};

inline constexpr int kEntryCount = 26;
extern const TEntryDef kEntries[kEntryCount];
// The close routine's export name.
inline constexpr char kCloseRoutine[] = "TavrinDLL_Close";
// The windows the close routine closes (classes not part of the module are skipped).
extern const char* const kClosedByCloseRoutine[3];

// What an entry point's handler gets: the parameters and the protocol steps.
class TEntryCall
{
public:
    TEntryCall(const TEntryDef& def, const QStringList& params)
        : m_def(def)
        , m_params(params)
    {
    }

    const TEntryDef& Def() const { return m_def; }
    QString EntryName() const { return QString::fromLatin1(m_def.Name); }
    const QStringList& Params() const { return m_params; }

    bool Has(const QString& name) const;
    QString Value(const QString& name) const;
    bool ValueBool(const QString& name) const;
    int ValueInt(const QString& name) const;

    // The owner the window is created with: the main form or none.
    QObject* Owner() const;
    // Shows the window non-modal; corrects its position when the entry is marked so.
    void Show(QWidget* form) const;

private:
    const TEntryDef& m_def;
    const QStringList& m_params;
};

using TEntryHandler = std::function<QWidget*(const TEntryCall& call)>;

// Registers the handler of one entry point from the unit of its window. A name outside
// the fixed list, or a second handler for a name, is refused with a log record (the
// first handler stays).
struct TEntryRegistration
{
    TEntryRegistration(const char* entryName, TEntryHandler handler);
};

// Registers a unit's start-up (run at load) and finalization (run once at shutdown).
struct TUnitRegistration
{
    TUnitRegistration(const char* unitName, std::function<void()> startUp, std::function<void()> finalization);
};

// Runs an entry point by name: the handler of its window, or the error that its window is
// not part of the module. Unknown names raise too.
QWidget* RunEntry(const char* entryName, const QStringList& params);
// The entry points whose windows are part of the module.
QStringList RegisteredEntries();
// The close routine: closes the windows of kClosedByCloseRoutine.
void CloseModuleWindows();

// Unit start-ups and the hand-over of the finalizations; run once by the library's load.
void StartUnits(const QString& moduleName);
QStringList UnitNames();

} // namespace LExportsHalvek
