/*
 * Implements one key of an on-screen keyboard as a child widget of its TVirtKeyboard. The key
 * holds an identifier, two mappings and two sets of strings (a normal and a num set); its setters
 * hand changes to the keyboard's Change calls, while ApplyDef writes most members directly. For
 * painting, Captions picks the texts for a shift state, CaptionPlaces turns them into fonts and
 * boxes, and paintEvent draws these over the key's body. Mouse events are passed on to the
 * keyboard, which decides what a touch does. The keyboard is found through the parent widget, so a
 * key must be created with one and stay its child.
 */
#include "Komponenten/VirtKeyButton.h"

#include "Komponenten/VirtKeyErrors.h"
#include "Komponenten/VirtKeyLayout.h"
#include "Komponenten/VirtKeyboard.h"
#include "platform/ui/EventBoundary.h"

#include <QFontInfo>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Red sits in the lowest byte, the reverse of Qt's own 0xRRGGBB notation: 0xFF0000 gives QColor(0,
// 0, 255), which is blue.
QColor FromBgr(int bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Without a reason the message ends after the quoted identifier; with one it reads, for example:
// Duplicate or invalid key identifier "Q": the name is taken.
QString DuplicateMessage(const QString& keyId, const QString& why = {})
{
    const QString message = QStringLiteral("Duplicate or invalid key identifier \"%1\"").arg(VirtKeyErrorText::Excerpt(keyId));
    return why.isEmpty() ? message : message + QStringLiteral(": ") + why;
}

// Why a keyboard cannot take the identifier: one a layout text could not hold, or one
// taken (without regard to case; a key finds itself). Empty when it can.
QString IdProblem(const TVirtKeyboard* keyboard, const QString& keyId)
{
    if (QString why = VirtKeyLayout::KeyIdProblem(keyId); !why.isEmpty())
        return why;
    if (keyboard && keyboard->FindKey(keyId))
        return QStringLiteral("the name is taken");
    return {};
}

// Checks the identifier before the widget exists, so a refused key never joins the keyboard.
TVirtKeyboard* CheckedKeyboard(TVirtKeyboard* keyboard, const QString& keyId)
{
    if (!keyboard)
        throw EVirtKeyError(QStringLiteral("A key needs its keyboard"));
    if (const QString why = IdProblem(keyboard, keyId); !why.isEmpty())
        throw EVirtKeyError(DuplicateMessage(keyId, why));
    return keyboard;
}

// A negative size means pixels, a positive one points: -12 gives 12 pixels on every screen, while
// 12 gives 12 points, whose pixel height follows the screen's resolution.
void SetFontSize(QFont& font, int size)
{
    if (size < 0)
        font.setPixelSize(-size);
    else
        font.setPointSize(size);
}

} // namespace

TVirtKeyButton::TVirtKeyButton(TVirtKeyboard* keyboard, const QString& keyId)
    : QWidget(CheckedKeyboard(keyboard, keyId))
    , m_keyId(keyId)
{
    setFocusPolicy(Qt::NoFocus); // touching a key must leave the focus in the edit
    setAttribute(Qt::WA_Hover);
    resize(40, 40);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    show();
    // Joining comes last, so the keyboard receives a key that already has its identifier and its
    // size.
    keyboard->KeyJoined(this);
}

// While the keyboard's QWidget base destructor deletes its children, the parent is no longer a
// TVirtKeyboard; the cast in Keyboard() then yields null and KeyLeft is skipped.
TVirtKeyButton::~TVirtKeyButton()
{
    if (TVirtKeyboard* keyboard = Keyboard())
        keyboard->KeyLeft(this);
}

TVirtKeyboard* TVirtKeyButton::Keyboard() const
{
    return qobject_cast<TVirtKeyboard*>(parentWidget());
}

// The position in the keyboard's key list, or -1 without a keyboard or when the list does not hold
// the key. The cast is needed because the list stores non-const pointers.
int TVirtKeyButton::Index() const
{
    const TVirtKeyboard* keyboard = Keyboard();
    return keyboard ? int(keyboard->Keys().indexOf(const_cast<TVirtKeyButton*>(this))) : -1;
}

void TVirtKeyButton::SetKeyID(const QString& value)
{
    // An unchanged identifier must leave here, because the lookup in IdProblem would find this
    // very key and report the name as taken.
    if (value == m_keyId)
        return;
    TVirtKeyboard* keyboard = Keyboard();
    // A value differing only in case is taken too: the key finds itself.
    if (const QString why = IdProblem(keyboard, value); !why.isEmpty()) {
        // The error state is recorded before the exception leaves, so the keyboard still shows it
        // when a caller catches the exception.
        if (keyboard)
            keyboard->m_loadState = klsError;
        throw EVirtKeyError(DuplicateMessage(value, why));
    }
    keyboard->ChangeString(m_keyId, value, true);
}

// Passes -1 and 255 as the limits of the mapping. ApplyDef does not come through here.
void TVirtKeyButton::SetMapping(int value)
{
    Keyboard()->ChangeInt(m_mapping, value, true, -1, 255);
}

void TVirtKeyButton::SetNumMapping(int value)
{
    Keyboard()->ChangeInt(m_numMapping, value, true, -1, 255);
}

int TVirtKeyButton::AutoMapping() const
{
    return VirtKeyLayout::AutoMapping(m_mapping, m_strings);
}

bool TVirtKeyButton::IsAutoMapping() const
{
    return VirtKeyLayout::IsAutoMapping(m_mapping, m_strings);
}

int TVirtKeyButton::NumAutoMapping() const
{
    return VirtKeyLayout::AutoMapping(m_numMapping, m_numStrings);
}

bool TVirtKeyButton::NumIsAutoMapping() const
{
    return VirtKeyLayout::IsAutoMapping(m_numMapping, m_numStrings);
}

void TVirtKeyButton::SetString(int slot, const QString& value)
{
    Keyboard()->ChangeString(m_strings[slot], value, true);
}

void TVirtKeyButton::SetNumString(int slot, const QString& value)
{
    Keyboard()->ChangeString(m_numStrings[slot], value, true);
}

// Packs which slots are filled into one word: the low byte stands for the normal strings, the high
// byte for the num strings. With normal slots 0 and 1 and num slot 0 filled, the result is 1 + 2 +
// 0x100 = 0x0103.
quint16 TVirtKeyButton::Allocation() const
{
    quint16 bits = 0;
    for (int slot = 0; slot < cVirtKeySlotCount; ++slot) {
        if (!m_strings[slot].isEmpty())
            bits |= quint16(1u << slot);
        if (!m_numStrings[slot].isEmpty())
            bits |= quint16(1u << (slot + 8));
    }
    return bits;
}

// True when the high byte of Allocation has a bit set or the num mapping is above zero; a num
// mapping of 0 or -1 does not count.
bool TVirtKeyButton::NumOffExists() const
{
    return (Allocation() & 0xFF00) != 0 || m_numMapping > 0;
}

// A key without a num set of its own counts as a num key whatever the keyboard's num state is.
// Without a keyboard the answer is false.
bool TVirtKeyButton::IsNumKey() const
{
    const TVirtKeyboard* keyboard = Keyboard();
    return keyboard && (keyboard->NumOn() || !NumOffExists());
}

bool TVirtKeyButton::HasSystemMapping() const
{
    TVirtKeyboard* keyboard = Keyboard();
    if (!keyboard)
        return false;
    // Bit 3 of the counter chooses the string set and bits 0 to 2 the shift state, so 16 rounds
    // cover both sets in all eight states. Round 9, for example, tests the normal set in the state
    // with value 1; rounds 0 to 7 test the num set.
    for (int s = 0; s < 16; ++s) {
        const bool normal = (s & 8) != 0;
        const TVirtShiftState state = TVirtShiftState::fromInt(s & 7);
        const QString& keyStr = (normal ? m_strings : m_numStrings)[VirtKeySlotForState(state)];
        // Both parts are needed: the keyboard must know a system mapping for this state, and the
        // key's own string there must contain a key code. The first such pair ends the search.
        if (keyboard->SystemMappingExists(normal ? m_mapping : m_numMapping, state) && HasKeyCode(keyStr))
            return true;
    }
    return false;
}

void TVirtKeyButton::SetCanClick(bool value)
{
    Keyboard()->ChangeBool(m_canClick, value, true);
}

void TVirtKeyButton::SetDown(bool value)
{
    if (m_down == value)
        return;
    Keyboard()->ChangeBool(m_down, value, true);
    update();
}

// The whole int range is passed as limits, so no colour value is out of range, cNoColor included.
void TVirtKeyButton::SetHighlightColor(int bgr)
{
    Keyboard()->ChangeInt(m_highlightColor, bgr, true, INT_MIN, INT_MAX);
    update();
}

// Switching on keeps the colour of a key that is already highlighted; otherwise it becomes green,
// which is 0x00FF00 in BGR as well as in RGB.
void TVirtKeyButton::SetHighlight(bool value)
{
    if (value)
        SetHighlightColor(Highlight() ? m_highlightColor : 0x00FF00);
    else
        SetHighlightColor(cNoColor);
}

// A snapshot of identifier, mappings, strings and geometry. The pressed state, the highlight and
// the click permission are not part of it.
TVirtKeyDef TVirtKeyButton::Def() const
{
    TVirtKeyDef def;
    def.KeyID = m_keyId;
    def.Mapping = m_mapping;
    def.NumMapping = m_numMapping;
    def.Strings = m_strings;
    def.NumStrings = m_numStrings;
    def.PosX = x();
    def.PosY = y();
    def.Width = width();
    def.Height = height();
    return def;
}

void TVirtKeyButton::ApplyDef(const TVirtKeyDef& def)
{
    // The identifier goes first because it is the step that can be refused: if SetKeyID raises,
    // the mappings, strings and geometry are still the old ones. Applying a key's own Def again
    // passes, as an equal identifier returns early.
    SetKeyID(def.KeyID);
    m_mapping = def.Mapping; // taken as stored, with no range check
    m_numMapping = def.NumMapping;
    m_strings = def.Strings;
    m_numStrings = def.NumStrings;
    // Sets the position without CheckPos and the size without the test in SetKeySize, unlike the
    // single setters.
    setGeometry(def.PosX, def.PosY, def.Width, def.Height);
    update();
}

bool TVirtKeyButton::PressKey(bool bePressed)
{
    return Keyboard()->PressKey(this, bePressed);
}

void TVirtKeyButton::SetPosX(int value)
{
    CheckPos(value);
    move(value, y());
}

void TVirtKeyButton::SetPosY(int value)
{
    CheckPos(value);
    move(x(), value);
}

// Both values are tested before the resize, so a bad height does not leave the key with a new
// width and its old height.
void TVirtKeyButton::SetKeySize(int width, int height)
{
    for (const int value : {width, height})
        if (!VirtKeyLayout::SizeProblem(value).isEmpty())
            throw EVirtKeyError(QStringLiteral("Value must be between %1 and %2").arg(VirtKeyLayout::cSizeMin).arg(VirtKeyLayout::cSizeMax));
    resize(width, height);
    // A hidden keyboard gets no resize event from its keys: it sizes itself now.
    if (TVirtKeyboard* keyboard = Keyboard())
        keyboard->DoResize();
}

// Raises before the caller moves the widget, so a refused position leaves the key where it was.
void TVirtKeyButton::CheckPos(int value)
{
    if (!VirtKeyLayout::PosProblem(value).isEmpty())
        throw EVirtKeyError(QStringLiteral("Value must be between %1 and %2").arg(VirtKeyLayout::cPosMin).arg(VirtKeyLayout::cPosMax));
}

// Only the empty name passes, and it changes nothing; any other raises.
void TVirtKeyButton::SetName(const QString& name)
{
    if (!name.isEmpty())
        throw EVirtKeyError(QStringLiteral("\"%1\" is not a valid component name").arg(name));
}

// ---- captions -------------------------------------------------------------------------

bool TVirtKeyButton::MayStandIn(const QString& keyStr) const
{
    return HasCaption(keyStr) && !HasLink(keyStr) && (!HasKeyCode(keyStr) || _IsAutoMapping());
}

// Tries the explicit caption first, then the key code as text, then the name of the mapping. The
// last is used only if the base string has no key code or the mapping is automatic; otherwise the
// caption stays empty.
QString TVirtKeyButton::CaptionOf(const QString& keyStr) const
{
    if (HasCaption(keyStr))
        return GetCaptionFromKeyStr(keyStr);
    const QString code = GetKeyCodeFromKeyStr(keyStr);
    if (!code.isEmpty())
        return code;
    if (!HasKeyCode(_String(vksNone)) || _IsAutoMapping())
        return GetCaptionForMapping(_Mapping());
    return {};
}

TVirtKeyCaptions TVirtKeyButton::Captions(TVirtShiftState state) const
{
    TVirtKeyCaptions captions;
    const TVirtKeyboard* keyboard = Keyboard();
    if (!keyboard)
        return captions;
    const QString base = _String(vksNone);
    QString k = KeyStrForState(state);

    // A link without a caption borrows one from another link: first from the same state without
    // Shift, then from the base state. For Ctrl+Shift that means Ctrl, then base, and at last the
    // word "Link".
    if (HasLink(k)) {
        if (!HasCaption(k) && state.testFlag(ssShift)) {
            const QString unshifted = KeyStrForState(state & ~TVirtShiftState(ssShift));
            if (HasCaption(unshifted) && HasLink(unshifted))
                k = unshifted;
        }
        if (!HasCaption(k) && state && HasCaption(base) && HasLink(base))
            k = base;
        captions.Main = HasCaption(k) ? GetCaptionFromKeyStr(k) : QStringLiteral("Link");
        return captions;
    }

    if (keyboard->ShowExtKey() && !VirtKeyIsSpecialCode(_AutoMapping())) {
        // Ctrl and Alt held together are AltGr, which has its own caption in this display; both
        // are dropped so that the main and Shift captions stay those of the plain key.
        if (state.testFlag(ssCtrl) && state.testFlag(ssAlt))
            state &= ~TVirtShiftState(ssCtrl | ssAlt);
        k = KeyStrForState(state & ~TVirtShiftState(ssShift));
        QString ks = KeyStrForState(state | ssShift);
        const QString ka = KeyStrForState(state | ssAlt | ssCtrl);
        if (k.isEmpty() && state && MayStandIn(base))
            k = base;
        // If the base string stands in for both captions, they are equal and the comparison below
        // merges them into one.
        if (ks.isEmpty() && MayStandIn(base))
            ks = base;
        captions.Main = CaptionOf(k);
        captions.Shift = CaptionOf(ks);
        // Equal but for case ('a' and 'A'): one caption, as a key cap shows it, the
        // Shift one (the letter in upper case).
        if (captions.Main.compare(captions.Shift, Qt::CaseInsensitive) == 0) {
            captions.Main = captions.Shift;
            captions.Shift.clear();
        }
        // Taken straight from the slot, without the fallbacks of CaptionOf, so an empty AltGr slot
        // gives no third caption. A key with q, Q and @ ends with Main "Q", an empty Shift and
        // AltGr "@".
        captions.AltGr = ka;
        return captions;
    }

    // An empty state falls back step by step: Ctrl+Shift tries Ctrl, then the base string. Shift
    // alone goes directly to the base, because the state left without Shift is empty.
    if (k.isEmpty()) {
        const TVirtShiftState unshifted = state & ~TVirtShiftState(ssShift);
        if (unshifted && MayStandIn(KeyStrForState(unshifted)))
            k = KeyStrForState(unshifted);
    }
    if (k.isEmpty() && MayStandIn(base))
        k = base;
    captions.Main = CaptionOf(k);
    return captions;
}

// ---- painting -------------------------------------------------------------------------

void TVirtKeyButton::paintEvent(QPaintEvent*)
{
    const TVirtKeyboard* keyboard = Keyboard();
    if (!keyboard)
        return;
    QPainter p(this);
    const int w = width();
    const int h = height();
    const int map = _AutoMapping();

    // Kept as a BGR number rather than a QColor, because the edge tones further down are computed
    // from it by ColorLighten and ColorDarken.
    int fill;
    if (m_down) {
        p.setPen(Qt::black);
        fill = Highlight() ? TVirtKeyboard::ColorDarken(m_highlightColor) : 0x808080;
    } else {
        p.setPen(FromBgr(0x808080));
        // Codes in these ranges get the darker grey: 112 gives 0xA0A0A0, while 65 lies in none of
        // them and gives 0xC0C0C0. A highlight takes precedence over both.
        const bool functionKey = (map >= 8 && map <= 31) || (map >= 33 && map <= 47) || (map >= 91 && map <= 95)
            || (map >= 112 && map <= 135) || map == 144 || map == 145 || (map >= 160 && map <= 183) || (map >= 231 && map <= 253);
        fill = Highlight() ? m_highlightColor : functionKey ? 0xA0A0A0 : 0xC0C0C0;
    }
    p.setBrush(FromBgr(fill));
    // One pixel less than the widget in each direction, since the outline of a one-pixel pen adds
    // a pixel at the right and bottom; at 40 pixels it ends in column 39.
    p.drawRoundedRect(QRect(0, 0, w - 1, h - 1), 5, 5);

    // Light edges at the left and top and dark ones at the right and bottom make the key look
    // raised. A pressed key goes without them, and its captions move by one pixel.
    if (!m_down) {
        p.setPen(FromBgr(TVirtKeyboard::ColorLighten(fill)));
        p.drawLine(1, 4, 1, h - 4);
        p.drawLine(4, 1, w - 4, 1);
        p.drawPoint(2, 2);
        p.drawPoint(3, 2);
        p.drawPoint(2, 3);
        p.setPen(FromBgr(TVirtKeyboard::ColorDarken(fill)));
        p.drawLine(4, h - 2, w - 4, h - 2);
        p.drawLine(w - 2, 4, w - 2, h - 4);
        p.drawPoint(w - 3, h - 3);
        p.drawPoint(w - 3, h - 4);
        p.drawPoint(w - 4, h - 3);
    }

    // A green lamp in the top right corner marks a lock key that is switched on; on a key 40
    // pixels wide its box starts at x = 29.
    if (VirtKeyIsLockCode(map) && keyboard->ToggleOn(map)) {
        p.setPen(Qt::black);
        p.setBrush(QColor(0, 255, 0));
        p.drawEllipse(QRect(w - 11, 4, 6, 6));
    }

    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    for (const TVirtKeyCaptionPlace& place : CaptionPlaces(keyboard->ShiftState())) {
        p.setFont(place.Font);
        p.drawText(place.Box, Qt::AlignLeft | Qt::AlignTop, place.Text);
    }
}

// Computes the places without drawing, so that the layout can be obtained for any shift state. The
// result is empty without a keyboard, and empty captions get no entry.
std::vector<TVirtKeyCaptionPlace> TVirtKeyButton::CaptionPlaces(TVirtShiftState state) const
{
    std::vector<TVirtKeyCaptionPlace> places;
    const TVirtKeyboard* keyboard = Keyboard();
    if (!keyboard)
        return places;
    const int w = width();
    const int h = height();
    const TVirtKeyCaptions captions = Captions(state);
    // A key whose only second caption is an AltGr one (Q @, E €, M µ on the German layout)
    // keeps its main caption like every other letter: large and centred, the AltGr caption small
    // in the bottom right corner.
    const bool altGrOnly = captions.Shift.isEmpty() && !captions.AltGr.isEmpty() && captions.Main.size() == 1;
    // The main caption shrinks when it has several characters or shares the key with a Shift
    // caption. "Q" with only "@" beside it stays large.
    const bool small = captions.Main.size() > 1 || !captions.Shift.isEmpty() || (!captions.AltGr.isEmpty() && !altGrOnly);
    QFont layoutFont = keyboard->font();
    if (!keyboard->FontName().isEmpty())
        layoutFont.setFamily(keyboard->FontName());
    QFont smallFont = layoutFont;
    SetFontSize(layoutFont, small ? keyboard->FontSmall() : keyboard->FontSize());
    SetFontSize(smallFont, keyboard->FontSmall());
    // Copied after the size is set, so it differs from the main caption's font in its family only.
    QFont plainFont = layoutFont; // for captions with the font marker
    plainFont.setFamily(keyboard->FontName().isEmpty() && keyboard->parentWidget() ? keyboard->parentWidget()->font().family()
                                                                                   : keyboard->font().family());

    const int o = m_down ? 1 : 0;
    const auto placeIn = [&](const QFont& font, const QString& caption, auto position) {
        if (caption.isEmpty())
            return;
        TVirtKeyCaptionPlace placed;
        placed.Font = HasFontMarker(caption) ? plainFont : font;
        placed.Text = StripFontMarker(caption);
        const QFontMetrics fm(placed.Font, this);
        placed.Box = QRect(position(fm, placed.Text), fm.size(Qt::TextSingleLine, placed.Text));
        // The tight rectangle is measured from the baseline, so it is moved down by the ascent to
        // match the box, whose top is the top of the line.
        placed.Ink = fm.tightBoundingRect(placed.Text).translated(placed.Box.left(), placed.Box.top() + fm.ascent());
        places.push_back(placed);
    };
    const auto place = [&](const QString& caption, auto position) { placeIn(layoutFont, caption, position); };
    // A key with a second caption shows the main one in its bottom left corner: centred,
    // it would run into an AltGr caption in the bottom right corner of a 40-pixel key.
    if (altGrOnly) {
        place(captions.Main, [&](const QFontMetrics& fm, const QString& text) {
            return QPoint(w / 2 - fm.horizontalAdvance(text) / 2 + o, h / 2 - fm.height() / 2 + o);
        });
        // Placed by its ink, so that the glyph ends 4 pixels inside the corner whatever its shape;
        // a wide character (@) that would still touch the letter's ink (the tail of Q) is drawn a
        // pixel smaller at a time until it stands clear.
        const auto corner = [&](const QFontMetrics& fm, const QString& text) {
            const QRect ink = fm.tightBoundingRect(text);
            // On an unpressed key 40 pixels wide the ink's last column is 40 - 4 - 1 = 35, which
            // leaves columns 36 to 39 free; the same holds for the rows below it.
            return QPoint(w - 4 - ink.right() - 1 + o, h - 4 - fm.ascent() - ink.bottom() - 1 + o);
        };
        placeIn(smallFont, captions.AltGr, corner);
        if (places.size() == 2) {
            const QRect letter = places[0].Ink;
            QFont font = places[1].Font;
            // Starts from QFontInfo because a font set in points reports -1 as its own pixel size.
            // The test widens the ink by one pixel to keep a gap, and the search ends at 6 pixels
            // even if the two still touch.
            for (int pixels = QFontInfo(font).pixelSize() - 1;
                 pixels >= 6 && places[1].Ink.adjusted(-1, -1, 1, 1).intersects(letter); --pixels) {
                font.setPixelSize(pixels);
                places.pop_back();
                placeIn(font, captions.AltGr, corner);
            }
        }
        return places;
    }
    // With a height of 40 and a line height of 14, the main caption starts at y = 40 - 5 - 14 = 21
    // and the Shift caption at y = 5, both 10 pixels from the left.
    if (!captions.Shift.isEmpty() || !captions.AltGr.isEmpty()) {
        place(captions.Main, [&](const QFontMetrics& fm, const QString&) { return QPoint(10 + o, h - 5 - fm.height() + o); });
        place(captions.Shift, [&](const QFontMetrics&, const QString&) { return QPoint(10 + o, 5 + o); });
    } else {
        place(captions.Main, [&](const QFontMetrics& fm, const QString& text) {
            return QPoint(w / 2 - fm.horizontalAdvance(text) / 2 + o, h / 2 - fm.height() / 2 + o);
        });
    }
    place(captions.AltGr, [&](const QFontMetrics& fm, const QString&) {
        // Measured with a "Z" instead of the caption itself, so AltGr captions in the same font
        // start at the same x on keys of equal width; a longer text runs on to the right.
        return QPoint(w - fm.horizontalAdvance(QLatin1Char('Z')) - 10 + o, h - fm.height() - 5 + o);
    });
    return places;
}

// ---- touches --------------------------------------------------------------------------

void TVirtKeyButton::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (TVirtKeyboard* keyboard = Keyboard())
        EventBoundary::Run([&] { keyboard->DoResize(); });
}

void TVirtKeyButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (TVirtKeyboard* keyboard = Keyboard())
        EventBoundary::Run([&] { keyboard->DoButtonCanClick(this); });
}

void TVirtKeyButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    if (TVirtKeyboard* keyboard = Keyboard())
        EventBoundary::Run([&] { keyboard->DoButtonDown(this, event->modifiers()); });
}

// Qt sends the release to the key that was pressed, even when the pointer has left it. DoButtonUp
// therefore runs in either case, but DoButtonPress follows only if the press began here and the
// pointer is still inside.
void TVirtKeyButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool click = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    TVirtKeyboard* keyboard = Keyboard();
    if (!keyboard)
        return;
    EventBoundary::Run([&] { keyboard->DoButtonUp(this, event->modifiers()); });
    if (click)
        EventBoundary::Run([&] { keyboard->DoButtonPress(this); });
}

void TVirtKeyButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (TVirtKeyboard* keyboard = Keyboard())
        EventBoundary::Run([&] {
            keyboard->DoButtonDblClick(this);
            // The second press of a double click still types the key once more.
            mousePressEvent(event);
        });
}

// The position is in the key's own coordinates. The constructor does not turn on mouse tracking,
// and without it Qt sends moves only while a button is held.
void TVirtKeyButton::mouseMoveEvent(QMouseEvent* event)
{
    if (TVirtKeyboard* keyboard = Keyboard())
        EventBoundary::Run([&] { keyboard->DoButtonMouseMove(this, event->modifiers(), event->position().toPoint()); });
}

// ---- accessors by index ---------------------------------------------------------------

bool TVirtKeyButton::GetBoolProp(int index) const
{
    switch (index) {
    case 42: return NumOffExists();
    case 43: return IsNumKey();
    case 44: return HasSystemMapping();
    case 45: return m_canClick;
    case 46: return m_down;
    case 47: return Highlight();
    case 52: return IsAutoMapping();
    case 55: return NumIsAutoMapping();
    case 58: return _IsAutoMapping();
    default: return false;
    }
}

int TVirtKeyButton::GetIntProp(int index) const
{
    switch (index) {
    case 48: return m_highlightColor;
    case 50: return m_mapping;
    case 51: return AutoMapping();
    case 53: return m_numMapping;
    case 54: return NumAutoMapping();
    case 56: return _Mapping();
    case 57: return _AutoMapping();
    case 90: return PosX();
    case 91: return PosY();
    default: return 0;
    }
}

// The tens choose the set and the units the slot: 72 is slot 2 of the num strings. 80 to 87 read
// through _String.
QString TVirtKeyButton::GetStrProp(int index) const
{
    if (index == 40)
        return m_keyId;
    if (index >= 60 && index <= 67)
        return m_strings[index - 60];
    if (index >= 70 && index <= 77)
        return m_numStrings[index - 70];
    if (index >= 80 && index <= 87)
        return _String(index - 80);
    return {};
}

void TVirtKeyButton::SetBoolProp(int index, bool value)
{
    switch (index) {
    case 45: SetCanClick(value); break;
    case 46: SetDown(value); break;
    case 47: SetHighlight(value); break;
    default: break;
    }
}

// Goes through the named setters, so their range checks apply here as well. The derived values 51,
// 54, 56 and 57 are silently ignored.
void TVirtKeyButton::SetIntProp(int index, int value)
{
    switch (index) {
    case 48: SetHighlightColor(value); break;
    case 50: SetMapping(value); break;
    case 53: SetNumMapping(value); break;
    case 90: SetPosX(value); break;
    case 91: SetPosY(value); break;
    default: break;
    }
}

// Index 40 can raise like SetKeyID itself; 80 to 87 can be read but not written, and writing them
// does nothing.
void TVirtKeyButton::SetStrProp(int index, const QString& value)
{
    if (index == 40)
        SetKeyID(value);
    else if (index >= 60 && index <= 67)
        SetString(index - 60, value);
    else if (index >= 70 && index <= 77)
        SetNumString(index - 70, value);
}
