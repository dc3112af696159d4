/*
 * Implements the single-line text edits: a shared base, an unbound edit with a numeric mode and an
 * edit bound to a data field. The base routes keys through KeyDown and KeyUp, where typing starts
 * a timer whose tick runs the search query and shows a popup of matches. On focus out the kit's
 * handling comes first, then pending input is checked and the controller's exit runs. Three pieces
 * of shared state hold this together: m_selfChange mutes change events for text set internally,
 * m_oldFastF2Filter holds the text last searched or accepted, and m_showing separates reading a
 * field from writing it.
 */
#include "Komponenten/Controls/QorDBControls.Edit.h"

#include "Komponenten/Controls/QorControls.Timer.h"
#include "Komponenten/Controls/QorDBControls.h"
#include "Komponenten/TavrinUtils.Dialogs.h"
#include "Komponenten/TavrinUtils.FormValues.h"
#include "Komponenten/TavrinUtils.GrundForm.h"
#include "outside/Fendril280/UTavrinClasses.h"
#include "outside/Gorvath280/DM1.h"
#include "outside/Gorvath280/QorQuery.h"
#include "outside/Gorvath280/TavrinCommon.Settings.h"
#include "platform/core/Exception.h"
#include "platform/core/VirtualKeys.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/Component.h"
#include "platform/ui/EventBoundary.h"
#include "rtl/ULogHelper.h"
#include "rtl/UQorRtl.Exception.h"
#include "rtl/UQorRtl.Utils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QTableView>
#include <cmath>

using namespace QorDBControls;

namespace {
enum : int { vkBack = 8, vkReturn = 13, vkSpace = 32, vkEnd = 35, vkUp = 38, vkRight = 39, vkDown = 40,
             vkDelete = 46, vkQ = 81, vkF5 = 116 };

bool isSearchKey(int vk)
{
    // The range 48 to 105 covers the digits, the letters and the digits of the number pad. Arrows,
    // End and F5 fall outside it, so KeyUp has to ask for F5 separately.
    return vk == vkBack || vk == vkSpace || vk == vkDelete || (vk >= 48 && vk <= 105);
}

// Character by character, so the text keeps its length and the caret its place: "ß" stays
// (its upper case is two letters) and the micro sign stays a micro sign, not a Greek letter.
QString withCharCase(const QString& text, bool upper)
{
    QString out = text;
    for (QChar& c : out) {
        const QChar cased = upper ? c.toUpper() : c.toLower();
        if (cased != c && cased.script() == c.script())
            c = cased;
    }
    return out;
}
} // namespace

// ---------------------------------------------------------------- TQorCustomTextEdit

TQorCustomTextEdit::TQorCustomTextEdit(QWidget* parent)
    : TKitEdit(parent)
    , m_link(this)
{
    QFont f(QStringLiteral("Arial"), 9);
    setFont(f);
    setFixedHeight(21);
    SetDisabledStyle(Qt::black, DisabledQColor());
    // Unlike textEdited, textChanged also fires for setText, so DoChange runs for text set by code
    // too, unless m_selfChange mutes it.
    connect(this, &QLineEdit::textChanged, this, [this] { EventBoundary::Run([this] { DoChange(); }); });
    // Only typed text is converted; a value set by code keeps its case.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (m_charCase == ecNormal)
            return;
        const QString cased = withCharCase(t, m_charCase == ecUpperCase);
        if (cased != t) {
            // setText moves the caret to the end. The converted text has the same length, so the
            // old position still fits, even for a letter typed in the middle.
            const int pos = cursorPosition();
            setText(cased);
            setCursorPosition(pos);
        }
    });
}

TQorCustomTextEdit::~TQorCustomTextEdit() = default;

void TQorCustomTextEdit::SetCharCase(int value)
{
    // Takes effect with the next typed character; text already in the edit is not converted.
    m_charCase = value;
}

void TQorCustomTextEdit::SetFontSize(int value)
{
    m_fontSize = value;
    // Zero means no size of its own: the number is stored and the font stays as it is.
    if (value != 0) {
        QFont f = font();
        f.setPointSize(value);
        setFont(f);
    }
}

void TQorCustomTextEdit::SetFontBold(bool value)
{
    m_fontBold = value;
    if (value) {
        QFont f = font();
        f.setBold(true);
        setFont(f);
    }
}

void TQorCustomTextEdit::SetDisabled()
{
    TAVRIN_SetDisabled(this);
}

bool TQorCustomTextEdit::GetDisabled()
{
    return TAVRIN_GetDisabled(this);
}

void TQorCustomTextEdit::SetTextCurrent(const QString& value)
{
    // Equal text returns early, so the caret does not move either.
    if (text() == value)
        return;
    setText(value);
    setCursorPosition(qMin(99, int(text().size())));
}

void TQorCustomTextEdit::SetFocusSelectAll_Error(int errorTxtNr, bool doException)
{
    TAVRIN_SetFocusSelectAll_Error(this, errorTxtNr, doException);
}

void TQorCustomTextEdit::SetFocus()
{
    GuardedSetFocus(this, ClassLabel());
}

void TQorCustomTextEdit::DoChange()
{
    // Leaving here mutes both TavrinChange and OnChange for text the edit sets itself.
    if (m_selfChange)
        return;
    TavrinChange(this);
    if (OnChange)
        OnChange(this);
}

void TQorCustomTextEdit::FastSearchPicked(const QString& value)
{
    SetTextCurrent(value);
    // Recorded as already searched, so releasing a key afterwards does not start a new search for
    // the picked value.
    m_oldFastF2Filter = value;
    HideFastSearch();
}

bool TQorCustomTextEdit::FastSearchVisible() const
{
    return FastSearchForm && FastSearchForm->isVisible();
}

void TQorCustomTextEdit::HideFastSearch()
{
    // The timer stops first; a tick still pending would otherwise open the popup again.
    if (m_timer)
        m_timer->SetEnabled(false);
    if (FastSearchForm)
        FastSearchForm->hide();
}

void TQorCustomTextEdit::InitFastSearch()
{
    // Can be called repeatedly: DoEnter and KeyUp both do so. The timer is created once, and only
    // if a popup form exists.
    InitPubFastSearchForm(this, FastSearchForm, FastSearchQuery);
    if (!m_timer && FastSearchForm) {
        m_timer = new TQorTimer(this, QStringLiteral("FFastF2Timer"));
        const int interval = TavrinCommon::GetIntegerSetting(QStringLiteral("FastSearchForm_TimerInterval"));
        // A setting of 0 counts as not set and gives 500.
        m_timer->SetInterval(interval == 0 ? 500 : interval);
        m_timer->SetOnTimer([this](QObject*) { DoFastF2Timer(); });
        m_timer->SetEnabled(false);
    }
}

void TQorCustomTextEdit::restartTimer()
{
    if (!m_timer)
        return;
    // Switching off and on starts the waiting time anew, so the query runs after a pause in typing
    // and not for each letter.
    m_timer->SetEnabled(false);
    m_timer->SetEnabled(true);
}

void TQorCustomTextEdit::DoFastF2Timer()
{
    // Makes the timer fire once per restart; KeyDown also calls this method directly while the
    // timer is still running.
    if (m_timer)
        m_timer->SetEnabled(false);
    if (!FastSearchQuery || !FastSearchForm)
        return;
    TDataSet* ds = FastSearchQuery->DataSetOf();
    // Closed before SQL, parameters and filter change, so the new ones apply to the next open.
    FastSearchQuery->Close();
    auto* query = qobject_cast<TQorQuery2*>(ds);
    if (query) {
        // The statement is set again at each refresh, with a row limit that keeps a short search
        // text from fetching a huge result.
        query->SetSQL(WithRowLimit(FastSearchSQL));
        // Each refresh fills the parameters anew from the form (the text changed since).
        for (TPgParam& p : query->Params())
            p.Clear();
        query->SetFilter(FastSearchFilter);
        query->SetFiltered(!FastSearchFilter.isEmpty());
        TavrinUtils::FillQueryParamsWithFormValues(query, this, QStringLiteral("OwnerForm"), true, false);
        if (TTavrinLog::FCurrentLogLevel >= pllInfo) {
            QStringList lines{QStringLiteral("FillQueryParamsWithFormValues %1.DoFastF2Timer:").arg(ClassLabel()),
                              QStringLiteral("Self: ") + Components::FullName(this), QStringLiteral("=")};
            for (const QString& p : query->ParamNames()) {
                // Parameter values may hold secrets: only their names are logged here.
                lines << p;
            }
            TTavrinLog::LogMessage(pllInfo, lines.join(u'\n'));
        }
    }
    // Remembered before the open, so KeyUp does not search for the same text again, even if the
    // query fails.
    m_oldFastF2Filter = text();
    try {
        FastSearchQuery->OpenTable(TQorQuery2::QueryInThreads);
    } catch (...) {
        // A popup with the rows of an earlier search must not stay visible after a failed one; the
        // error itself goes on to the caller.
        FastSearchForm->hide();
        throw;
    }
    // After a threaded open the popup shows only while the edit still has the focus.
    if (!ds || ds->IsEmpty() || !hasFocus()) {
        FastSearchForm->hide();
        return;
    }
    // Only the unbound edit fits the column widths to the rows found.
    if (auto* grid = FastSearchForm->FastSearchGrid(); grid && inherits("TQorEdit"))
        grid->resizeColumnsToContents();
    FastSearchForm->show();
    FastSearchForm->raise();
}

void TQorCustomTextEdit::navigate(int vk)
{
    TDataSet* ds = FastSearchQuery ? FastSearchQuery->DataSetOf() : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    TField* first = ds->Fields().Count() > 0 ? ds->Fields().Field(0) : nullptr;
    // The row moves only if its value is already in the edit. With rows ADAM and ADLER and the
    // typed text ADA, the first Down takes over ADAM from the current row and the second moves on
    // to ADLER.
    if (first && text() == first->AsString()) {
        if (vk == vkUp)
            ds->Prior();
        else
            ds->Next();
    }
    const QString value = first ? first->AsString() : QString();
    // Browsing through the matches is muted, so the handlers do not run for each row passed.
    m_selfChange = true;
    setText(value);
    m_selfChange = false;
    // Marks the shown row as searched; otherwise a later key release would narrow the list to this
    // value.
    m_oldFastF2Filter = value;
    selectAll();
}

// Setting key to 0 consumes the key. Branches that return with the key unchanged leave it to the
// kit's normal handling.
void TQorCustomTextEdit::KeyDown(quint16& key, Qt::KeyboardModifiers shift)
{
    // Masks the three modifiers that matter, so an additional flag such as the number pad's does
    // not prevent Ctrl+End from being recognised.
    const bool ctrlOnly = (shift & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) == Qt::ControlModifier;
    switch (key) {
    case vkReturn:
        // Closes the popup but leaves the key as it is, so Return keeps its usual effect.
        if (FastSearchVisible())
            FastSearchForm->hide();
        return;
    case vkEnd:
        if (ctrlOnly && !IsPassword()) {
            // Padding to the field's size: password edits never pad.
            const int len = PadLength();
            if (len > 0) {
                // The unbound edit stops one short of its maximum: with a maximum length of 10 the
                // target is 9. The bound edit uses the full field size.
                const int target = inherits("TQorEdit") ? len - 1 : len;
                setText(UQorRtl::Utils::MacheStellig(text(), target));
                setCursorPosition(qMin(len, int(text().size())));
                key = 0;
            }
        }
        return;
    case vkUp:
    case vkDown:
        // A search still waiting is run at once, so the arrow moves through matches for the
        // current text and not through older rows.
        if (FastSearchForm && (m_timer && m_timer->Enabled()))
            DoFastF2Timer();
        if (FastSearchVisible()) {
            navigate(key);
            key = 0;
        }
        return;
    case vkRight:
        return; // the blank padding of password edits is left out: they never pad
    case vkF5:
        if (!IsPassword() && !isReadOnly()) {
            LoadLastValue();
            selectAll();
        }
        return;
    default:
        if (!isReadOnly() && !IsPassword()) {
            bool found = false;
            const QString t = ShortcutTextFor(key, shift, &found);
            if (found) {
                // The dataset must be in edit state before the text changes. Returning without
                // consuming the key lets it continue as an ordinary key.
                if (auto* db = qobject_cast<TQorDBEdit*>(this); db && !db->DataLink().EditField())
                    return; // a read-only dataset takes no shortcut text
                InsertShortcutText(this, key, shift);
                key = 0;
            }
        }
    }
}

void TQorCustomTextEdit::KeyUp(quint16& key, Qt::KeyboardModifiers shift)
{
    // Ctrl+Q is excluded because Q lies within the range of search keys.
    const bool ctrlQ = key == vkQ && (shift & Qt::ControlModifier);
    if ((isSearchKey(key) || key == vkF5) && !ctrlQ && !FastSearchSQL.isEmpty()) {
        if (text().isEmpty()) {
            if (FastSearchForm)
                FastSearchForm->hide();
        } else if (text() != m_oldFastF2Filter && text().size() > 2) {
            if (!FastSearchForm)
                InitFastSearch();
            restartTimer();
        }
    }
    // Runs for every key that gets here, with or without a search; the bound edit uses it to move
    // on to the next control.
    AfterKeyUp(key);
}

void TQorCustomTextEdit::keyPressEvent(QKeyEvent* e)
{
    // An ignored key event is offered to the parent widget by Qt.
    if (!KeyHandlingActive()) {
        e->ignore();
        return;
    }
    if (!RunKeyDown(e, [this](quint16& key, Qt::KeyboardModifiers shift) { KeyDown(key, shift); })) {
        // KeyDown has consumed the key; accepting the event keeps it from the parent and from the
        // kit's own editing.
        e->accept();
        return;
    }
    TKitEdit::keyPressEvent(e);
}

void TQorCustomTextEdit::keyReleaseEvent(QKeyEvent* e)
{
    TKitEdit::keyReleaseEvent(e);
    // The repeats of a held key are skipped, so the search reacts to the real release.
    if (!KeyUpActive() || e->isAutoRepeat())
        return;
    quint16 key = quint16(VirtualKeys::VirtualKeyFromQtKey(e->key(), e->modifiers()));
    EventBoundary::Run([&] { KeyUp(key, e->modifiers()); });
}

void TQorCustomTextEdit::DoEnter()
{
    try {
        // The text already in a bound edit comes from its field, so entering the edit and pressing
        // a search key without changing it starts no search.
        if (inherits("TQorDBEdit"))
            m_oldFastF2Filter = text();
        if (!FastSearchSQL.isEmpty())
            InitFastSearch();
        TavrinEnter(this);
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(Components::FullName(this) + QStringLiteral(".DoEnter"));
    }
}

void TQorCustomTextEdit::DoExit()
{
    try {
        try {
            if (FastSearchForm) {
                // Moving into the popup is not an exit: nothing is checked and the controller is
                // not told.
                QWidget* f = QApplication::focusWidget();
                if (f && FastSearchForm->isAncestorOf(f))
                    return; // the focus went into the popup: it stays
                HideFastSearch();
            }
            m_oldFastF2Filter = text();
            // Before TavrinExit, because it throws for text that is no number; the controller's
            // exit then does not run with an invalid value.
            PostPending();
            TavrinExit(this);
        } catch (const EAbort&) {
            // Logged here and thrown again, so the outer handler still adds the control's name.
            TDM1::LogEvent(QStringLiteral("EAbort IN TQorEdit.DoExit: ") + objectName());
            throw;
        }
    } catch (...) {
        TQorExceptionHelper::InsertStackInfo(Components::FullName(this) + QStringLiteral(".DoExit"));
    }
}

void TQorCustomTextEdit::focusInEvent(QFocusEvent* e)
{
    // Stored before DoEnter, so a text changed by the enter handler differs from it.
    m_textAtEnter = text();
    m_inside = true;
    EventBoundary::Run([this] { DoEnter(); });
    TKitEdit::focusInEvent(e);
}

void TQorCustomTextEdit::focusOutEvent(QFocusEvent* e)
{
    // Leaving posts what was typed; a text the field refuses reports its error here (no
    // exception may cross Qt's event dispatch) and stays as typed, and is not posted twice.
    const bool posted = EventBoundary::Run([&] { TKitEdit::focusOutEvent(e); });
    // DoExit can move the focus itself, for example back to this edit after a wrong number. The
    // flag stops a focus loss during that time from starting a second exit.
    if (!m_inside || m_exiting)
        return;
    m_inside = false;
    // After a refused text neither PostPending nor the controller's exit runs; only the popup is
    // closed.
    if (!posted) {
        HideFastSearch();
        return;
    }
    m_exiting = true;
    EventBoundary::Run([this] { DoExit(); });
    m_exiting = false;
}

void TQorCustomTextEdit::WriteLoadedValue(const QString& value)
{
    setText(value);
}

void TQorCustomTextEdit::LoadLastValue()
{
    // Passwords are kept out of the remembered values, here when loading and in SaveLastValue when
    // storing.
    if (IsPassword())
        return;
    const QString key = Tavrin_LastValueName_Get(this, false);
    if (key.isEmpty() || !TavrinCommon::ExistsLastVal(key))
        return;
    const QString value = TavrinCommon::LoadLastVal(key);
    // Compared before the text is written; afterwards both would be equal and the change would go
    // unnoticed.
    if (value != text())
        SetModifiedAfterEnter(true);
    WriteLoadedValue(value);
}

void TQorCustomTextEdit::SaveLastValue()
{
    if (IsPassword())
        return;
    const QString key = Tavrin_LastValueName_Get(this, false);
    if (!key.isEmpty())
        TavrinCommon::SaveLastValIfNotEmpty(key, text());
}

// ---------------------------------------------------------------- TQorEdit

TQorEdit::TQorEdit(QWidget* parent)
    : TQorCustomTextEdit(parent)
{
    SetCharCase(ecUpperCase);
}

int TQorEdit::PadLength() const
{
    // QLineEdit's "no maximum" is 32767.
    return maxLength() >= 32767 ? 0 : maxLength();
}

void TQorEdit::SetPasswordChar(const QString& value)
{
    m_passwordChar = value.left(1);
    // An empty value or a null character as the first one means plain text; any other character
    // hides the input.
    setEchoMode(m_passwordChar.isEmpty() || m_passwordChar[0].isNull() ? QLineEdit::Normal : QLineEdit::Password);
}

// Accepts comma or point regardless of the locale, but just one of them and no thousands
// separator: "1.234,5" has two and gives no value. A minus sign is allowed only in front.
std::optional<TDecimal> TQorEdit::ParseDecimal(const QString& raw)
{
    QString t = raw.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const int start = t[0] == u'-' ? 1 : 0;
    int seps = 0, digits = 0;
    for (int k = start; k < t.size(); ++k) {
        if (t[k] >= u'0' && t[k] <= u'9')
            ++digits;
        else if (t[k] == u',' || t[k] == u'.')
            ++seps;
        else
            return std::nullopt;
    }
    // Requires a digit, so a lone "-" or "," is not taken for zero.
    if (seps > 1 || digits == 0)
        return std::nullopt;
    t.replace(u',', u'.');
    // "3." and ",5" are numbers as typed.
    if (t.endsWith(u'.'))
        t += u'0';
    // With a minus sign, start is 1, so "-,5" became "-.5" above and turns into "-0.5" here.
    if (t[start] == u'.')
        t.insert(start, u'0');
    return TDecimal::Parse(QStringView(t));
}

double TQorEdit::ParseNumber(const QString& raw, bool& ok)
{
    const std::optional<TDecimal> d = ParseDecimal(raw);
    // Tells a typed zero from text that is no number, since both return 0.
    ok = d.has_value();
    return d ? d->ToDouble() : 0;
}

TDecimal TQorEdit::NumericDecimal() const
{
    // Empty or invalid text reads as zero; use ParseDecimal where that difference matters.
    return ParseDecimal(text()).value_or(TDecimal());
}

void TQorEdit::SetNumericDecimal(const TDecimal& value)
{
    // Checked before the text is touched, so a refused value leaves the edit as it was.
    if (!value.IsFinite())
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(value.ToString()));
    QString s;
    if (m_numDigits <= 0) {
        s = value.ToString();
        // The shortest text of the number: no trailing zeros after the point.
        if (s.contains(u'.')) {
            while (s.endsWith(u'0'))
                s.chop(1);
            if (s.endsWith(u'.'))
                s.chop(1);
        }
        // Cutting the zeros of a small negative result such as -0.0 leaves "-0", which is shown as
        // plain zero.
        if (s == QLatin1String("-0"))
            s = QStringLiteral("0");
    } else {
        s = value.Rounded(m_numDigits).ToString();
    }
    s.replace(u'.', QLocale().decimalPoint());
    // Reformatting is not a user change, so it stays muted.
    m_selfChange = true;
    setText(s);
    m_selfChange = false;
}

double TQorEdit::NumericValue() const
{
    return NumericDecimal().ToDouble();
}

void TQorEdit::SetNumericValue(double value)
{
    SetNumericDecimal(TDecimal::FromDouble(value));
}

qint64 TQorEdit::NumericValueInt() const
{
    // Rounded to a whole number first; a result that has no 64-bit form gives 0.
    return NumericDecimal().Rounded(0).ToInt64().value_or(0);
}

void TQorEdit::SetNumericValueInt(qint64 value)
{
    // Not muted, unlike SetNumericDecimal: OnChange runs if the text differs.
    setText(QString::number(value));
}

bool TQorEdit::IsEmpty(bool numericZeroIsEmpty) const
{
    // Only the exact text "0" counts as a numeric zero; "0,00" is not empty.
    return text().isEmpty() || (numericZeroIsEmpty && m_numeric && text() == QLatin1String("0"));
}

void TQorEdit::SetNumeric(bool value)
{
    if (value == m_numeric)
        return;
    m_numeric = value;
    // While the form is loading only the flag is stored, because the text and the number of digits
    // may still follow.
    if (Loading)
        return;
    // During typing only foreign characters are removed; the full formatting would rewrite a
    // number that is still being entered.
    if (hasFocus())
        DoChange();
    else
        normaliseNumber();
}

void TQorEdit::SetNumDigits(int value)
{
    m_numDigits = value;
    // Any number of decimals above zero aligns right, so the separators of edits below each other
    // line up.
    setAlignment(value < 1 ? Qt::AlignLeft : Qt::AlignRight);
    if (m_numeric && !text().isEmpty()) {
        if (const std::optional<TDecimal> v = ParseDecimal(text()))
            SetNumericDecimal(*v);
    }
}

void TQorEdit::SetTextCurrent(const QString& value)
{
    if (text() == value)
        return;
    setText(value);
    setCursorPosition(qMin(99, int(text().size())));
}

void TQorEdit::DoChange()
{
    if (m_selfChange)
        return;
    // Typing "12a3" gives "123". Only characters are filtered here, so "1-2" passes; whether the
    // text is a number is decided by normaliseNumber on leaving.
    if (m_numeric && !text().trimmed().isEmpty()) {
        QString cleaned;
        for (QChar c : text().trimmed())
            if (c.isDigit() || c == u',' || c == u'-' || c == u'.')
                cleaned += c;
        if (cleaned != text()) {
            // The controller sees the change this assignment causes.
            setText(cleaned);
            setCursorPosition(int(cleaned.size()));
            if (OnChange)
                OnChange(this);
            // The base must not run for the outer call: the nested change signal has already taken
            // the cleaned text there.
            return;
        }
    }
    TQorCustomTextEdit::DoChange();
}

bool TQorEdit::normaliseNumber()
{
    if (!m_numeric)
        return true;
    QString s = text().trimmed();
    // A separator alone counts as no input and empties the edit instead of raising an error.
    if (s == QLatin1String(",") || s == QLatin1String("."))
        s.clear();
    if (s.endsWith(u',') || s.endsWith(u'.'))
        s += u'0';
    if (s.isEmpty()) {
        if (!text().isEmpty())
            clear();
        return true;
    }
    // On failure the text is still exactly as typed, which PostPending needs for its message. On
    // success, "7,50" without fixed digits becomes "7,5" in a locale with a decimal comma.
    const std::optional<TDecimal> v = ParseDecimal(s);
    if (!v)
        return false;
    SetNumericDecimal(*v);
    return true;
}

void TQorEdit::PostPending()
{
    if (normaliseNumber())
        return;
    // Not a number: the text stays as typed, nothing is posted or stored, the focus returns.
    const QString typed = text();
    TavrinUtils::RaiseError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(typed));
    // A hidden or disabled edit cannot take the focus, so it is not tried there.
    if (isVisible() && isEnabled())
        setFocus(Qt::OtherFocusReason);
    // Leaves DoExit before TavrinExit; the message is empty because the error has already been
    // reported.
    throw EAbort(QString());
}

void TQorEdit::WriteLoadedValue(const QString& value)
{
    setText(value);
    setCursorPosition(qMin(1000, int(text().size())));
    selectAll();
}

// ---------------------------------------------------------------- TQorDBEdit

TQorDBEdit::TQorDBEdit(QWidget* parent)
    : TQorCustomTextEdit(parent)
{
    // The two directions of the binding: the dataset reports a change and the edit shows it, or
    // the dataset asks for pending input and the edit posts it.
    m_dataLink.OnDataChange = [this] { showField(); };
    m_dataLink.OnUpdateData = [this] { PostEditValue(); };
}

TQorDBEdit::~TQorDBEdit()
{
    // Removed before the source is detached, so that detaching cannot call into an edit under
    // destruction.
    m_dataLink.OnDataChange = nullptr;
    m_dataLink.OnUpdateData = nullptr;
    m_dataLink.SetDataSource(nullptr);
}

void TQorDBEdit::SetDataSource(TDataSource* source)
{
    m_dataLink.SetDataSource(source);
    // Without a field name the object name is used, so a control named like its column needs no
    // DataField. The object name must be set before the source for this.
    if (m_dataLink.FieldName().isEmpty())
        m_dataLink.SetFieldName(objectName());
    showField();
}

namespace {
// Fields whose text has a decimal separator: shown in the locale's form, right-aligned,
// as the numeric unbound edit shows its numbers.
bool isDecimalField(const TField* f)
{
    switch (f ? f->DataType() : ftUnknown) {
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBCD:
        return true;
    default:
        return false;
    }
}
} // namespace

QString TQorDBEdit::FieldText(const TField* f)
{
    if (!f)
        return {};
    QString t = f->DisplayText();
    // PostEditValue compares the typed text with this same form; if the two differed, merely
    // leaving the edit would look like a change.
    if (isDecimalField(f))
        t.replace(u'.', QLocale().decimalPoint());
    return t;
}

void TQorDBEdit::showField()
{
    if (m_showing)
        return;
    m_showing = true;
    // Moving to another record changes the text but is no user input, so the change handlers stay
    // silent.
    m_selfChange = true;
    TField* f = m_dataLink.Field();
    setAlignment(isDecimalField(f) ? Qt::AlignRight : Qt::AlignLeft);
    setText(FieldText(f));
    m_selfChange = false;
    setReadOnly(isReadOnly());
    m_showing = false;
}

int TQorDBEdit::PadLength() const
{
    TField* f = m_dataLink.Field();
    // Without a field the length is 0, and KeyDown then does not pad.
    return f ? f->Size() : 0;
}

bool TQorDBEdit::PostEditValue()
{
    TField* f = m_dataLink.Field();
    if (!f || m_showing)
        return true;
    const QString typed = text();
    // A null field corresponds to an empty edit, so leaving an untouched null value does not put
    // the dataset into edit state.
    if (typed == (f->IsNull() ? QString() : FieldText(f)))
        return true;
    // A number typed in the locale's form goes to the field exactly; the same number in
    // another form ("1,50" for 1.5) is no change. Anything else goes as typed, so that the
    // field's own conversion error reports it.
    std::optional<TDecimal> number;
    if (isDecimalField(f)) {
        number = TQorEdit::ParseDecimal(typed);
        if (number && !f->IsNull() && f->AsDecimal() == *number)
            return true;
    }
    // Starting the edit state reports a data change; the typed text must survive it.
    m_showing = true;
    try {
        if (m_dataLink.EditField()) {
            // An empty edit stores null, not an empty string.
            if (typed.isEmpty())
                f->Clear();
            else if (number)
                f->SetAsString(number->ToString());
            else
                f->SetAsString(typed);
        }
    } catch (...) {
        m_showing = false;
        throw;
    }
    m_showing = false;
    // False if the dataset did not go into edit state; the typed text then stands in the edit
    // without having been posted.
    return m_dataLink.Editing();
}

void TQorDBEdit::SetTextCurrent(const QString& value)
{
    // With a field present the value goes into the field rather than the text, so the dataset
    // knows of it at once.
    if (m_dataLink.Active() && m_dataLink.Field()) {
        m_dataLink.EditField();
        m_dataLink.Field()->SetAsString(value);
        setCursorPosition(qMin(99, int(text().size())));
        return;
    }
    TQorCustomTextEdit::SetTextCurrent(value);
}

void TQorDBEdit::AfterKeyUp(int vk)
{
    if (!isSearchKey(vk))
        return;
    try {
        TField* f = m_dataLink.Field();
        // Moves on when the text fills the field exactly: with size 5, the key release after the
        // fifth character goes to the next control. Tab and the arrows are no search keys, so they
        // do not trigger it.
        if (f && f->Size() > 0 && !text().isEmpty() && text().size() == f->Size()) {
            QWidget* form = TavrinUtils::TavrinGetForm(this, true, false);
            // The search can come back to this edit when there is no other control; the focus then
            // stays.
            if (QWidget* next = TavrinUtils::FindNextControlIn(form, this, true, true, true); next && next != this)
                next->setFocus(Qt::TabFocusReason);
        }
    } catch (const std::exception& e) {
        // Moving on is a convenience, so a failure is logged and does not disturb the typing.
        TDM1::LogEvent(QStringLiteral("Exception in TQorEdit.KeyUp: "), e);
    }
}

void TQorDBEdit::WriteLoadedValue(const QString& value)
{
    setText(value);
    // Posted at once and not only on leaving, so the field already holds the loaded value.
    PostEditValue();
}

void TQorDBEdit::mousePressEvent(QMouseEvent* e)
{
    // The kit handles the click first, since it places the caret and would drop a selection made
    // before it.
    TQorCustomTextEdit::mousePressEvent(e);
    TField* f = m_dataLink.Field();
    TDataSet* ds = m_dataLink.DataSet();
    if (f && ds && !ds->IsEmpty()) {
        // In number fields a click selects the whole value, so the next digit replaces it; in
        // other fields the caret stays where the click put it.
        switch (f->DataType()) {
        case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftFloat: case ftCurrency: case ftBCD:
        case ftFMTBCD: case ftAutoInc:
            setCursorPosition(qMin(100, int(text().size())));
            selectAll();
            break;
        default:
            break;
        }
    }
}
