/*
 * Keeps named values per tab and stores per user whether the filter tabs are shown. The values sit
 * in one list, created on the first SetData, under keys made from tab index and name, so they
 * belong to a position and do not move with a tab. The visibility option is addressed by a group
 * taken from the owning form and an item taken from the owner path; loading and saving must build
 * both the same way to find the same entry.
 */
#include "Komponenten/Controls/QorControls.Tabs.h"

#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/TavrinUtils.GrundForm.h"
#include "outside/Fendril280/UUserRights.h"
#include "outside/Gorvath280/QorDM_Gorvath.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"

#include <QEvent>

TQorTabControl::TQorTabControl(QWidget* parent)
    : TTabBar(parent)
{
    // The bar stays hidden until other code shows it.
    setHidden(true);
}

TQorTabControl::~TQorTabControl() = default;

QString TQorTabControl::DataKey(int idx, const QString& name) const
{
    // Example: with three tabs, index 2 and name "Filter" give "2_Filter", while index 3 gives the
    // empty key.
    if (idx < 0 || idx > count() - 1 || name.isEmpty())
        return {};
    return QStringLiteral("%1_%2").arg(idx).arg(name);
}

QString TQorTabControl::GetData(int idx, const QString& name) const
{
    if (!m_data)
        return {};
    const QString key = DataKey(idx, name);
    for (const auto& line : *m_data)
        if (line.first.compare(key, Qt::CaseInsensitive) == 0)
            return line.second;
    return {};
}

void TQorTabControl::SetData(int idx, const QString& name, const QString& value)
{
    // The list is created even when the value is empty and nothing gets added, so HasDataList() is
    // true after any call.
    if (!m_data)
        m_data = std::make_unique<TDataList>();
    const QString key = DataKey(idx, name);
    for (qsizetype i = 0; i < m_data->size(); ++i) {
        if ((*m_data)[i].first.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        if (value.isEmpty())
            m_data->removeAt(i);
        else
            (*m_data)[i].second = value;
        return;
    }
    if (!value.isEmpty())
        m_data->append({key, value});
}

int TQorTabControl::GetTabIndexByData(const QString& name, const QString& value) const
{
    if (!m_data)
        return -1;
    // GetData returns an empty string for a missing entry, so searching for an empty value finds
    // the first tab without one. Names ignore case here, but values must match exactly.
    for (int i = 0; i < count(); ++i)
        if (GetData(i, name) == value)
            return i;
    return -1;
}

namespace {

QWidget* owningForm(const QObject* control)
{
    return TavrinUtils::TavrinGetForm(control, true, false);
}

int currentMitNr()
{
    return CurrentUser().GetMitNr();
}

} // namespace

QString TQorTabControl::FilterTab_SaveGroup(QObject*) const
{
    QWidget* form = owningForm(this);
    if (!form)
        return {};
    if (auto* named = qobject_cast<IFindModuleName*>(form))
        return named->GetModulName();
    return QString::fromLatin1(form->metaObject()->className());
}

QString TQorTabControl::FilterTab_SaveName() const
{
    QString path = Components::FullName(Components::Owner(this));
    QWidget* form = owningForm(this);
    const QMetaObject* formClass = form ? form->metaObject() : nullptr;
    static const QString assistPrefix = QStringLiteral("HauptForm.FormAssistentMain.ScrollBox1");
    // Must run before the cut at the first dot. "HauptForm.FormAssistentMain.ScrollBox1.Part.Grid"
    // becomes "Part.Grid" here and "Grid" below; the + 1 skips the dot after the prefix.
    if (formClass && formClass->superClass()
        && qstrcmp(formClass->superClass()->className(), "TFormAssistPart") == 0 && path.startsWith(assistPrefix))
        path = path.mid(assistPrefix.size() + 1);
    // Drops the leading form name, so "Form1.Grid1" becomes "Grid1". A path without a dot stays
    // whole.
    const qsizetype dot = path.indexOf(u'.');
    if (dot >= 0)
        path = path.mid(dot + 1);
    // The dashboard's name replaces the page control's, keeping items of different dashboards
    // apart: with DashName "Sales", "DashboardPages3.Grid" becomes "Sales3.Grid".
    if (formClass && qstrcmp(formClass->className(), "TDashboardModul") == 0) {
        static const QString pages = QStringLiteral("DashboardPages");
        if (path.startsWith(pages))
            path = path.mid(pages.size());
        path.prepend(TZ48GrundForm::GetParameterStr(form, QStringLiteral("DashName")));
    }
    return path;
}

bool TQorTabControl::Visibility_Load(QObject* responsible)
{
    // Only the flag is set; showing or hiding the bar is left to the caller.
    isActive = QorDM_Gorvath()->GetCompOptionB(FilterTab_SaveGroup(responsible), FilterTab_SaveName(), OptionName,
                                               false, currentMitNr());
    return isActive;
}

void TQorTabControl::Visibility_Save(QObject* responsible, bool state)
{
    const QString group = FilterTab_SaveGroup(responsible);
    const QString item = FilterTab_SaveName();
    TQorDM_Gorvath* dm = QorDM_Gorvath();
    // Deleting is enough for "off", because Visibility_Load defaults to false. For "on", "~" is
    // passed as the default, so getting it back means that no option exists yet.
    if (!state) {
        dm->DeleteCompOption(group, item, OptionName, currentMitNr());
        return;
    }
    // An option already there is left as the user set it.
    if (dm->GetCompOption(group, item, OptionName, QStringLiteral("~"), currentMitNr()) == QLatin1String("~"))
        dm->SetCompOption(group, item, OptionName, true, currentMitNr());
}

void TQorTabControl::DoVisibleChange()
{
    if (OnVisibleChange)
        OnVisibleChange(this);
}

bool TQorTabControl::event(QEvent* e)
{
    const bool result = TTabBar::event(e);
    // Qt sends these two events when this widget itself is shown or hidden, not when its form is,
    // so the handler does not fire each time the form opens or closes.
    if (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent)
        EventBoundary::Run([this] { DoVisibleChange(); });
    return result;
}
