/*
 * Builds the settings form of a Gantt frame and ties its view buttons to that frame. A click asks
 * the frame to switch views and then reads the view name back, so the checked button follows the
 * frame and not the click. The same read-back ends the construction and follows a change of header
 * format. The form reaches the frame through a plain pointer, in its destructor too.
 */
#include "Komponenten/Controls/QorGanttFrame.Shared.h"

// --- settings dialog ------------------------------------------------------------------

TGanttSettings::TGanttSettings(QObject* owner)
    : TForm(owner, qobject_cast<QWidget*>(owner) ? static_cast<QWidget*>(owner)->window() : nullptr),
      FFrame(qobject_cast<TGanttFrame*>(owner))
{
    // Throwing from the constructor means the destructor does not run, so no later code meets a
    // null frame.
    if (!FFrame)
        throw EGanttError(QStringLiteral("TGanttSettings.CreateOwner <> TGanttFrame"));
    // A dialog window over the frame's form, not a child drawn inside it.
    setWindowFlags(Qt::Dialog);
    setWindowTitle(QStringLiteral("Gantt-Einstellungen"));
    FSettings = FFrame->Settings();

    auto* layout = new QVBoxLayout(this);
    auto* settings = new QGroupBox(QStringLiteral("Einstellungen"), this);
    settings->setObjectName(QStringLiteral("gbSettings"));
    auto* settingsLayout = new QGridLayout(settings);
    // The view name is captured by value because the click handler outlives this constructor. It
    // listens to clicked, which Qt does not emit for setChecked, so UpdateViewButtons can check a
    // button without switching the view.
    const auto radio = [&](const char* name, const QString& caption, int row, const QString& view) {
        auto* b = new QRadioButton(caption, settings);
        b->setObjectName(QString::fromLatin1(name));
        settingsLayout->addWidget(b, row, 0, 1, 2);
        connect(b, &QRadioButton::clicked, this, [this, view] { ViewButtonClicked(view); });
        return b;
    };
    radio("rbHourView", QStringLiteral("Stunden-Anzeige"), 0, QStringLiteral("HourView"));
    radio("rbDaysView", QStringLiteral("Tages-Anzeige"), 1, QStringLiteral("DaysView"));
    radio("rbCustomView", QStringLiteral("Benutzerdefiniert"), 2, QStringLiteral("CustomView"));
    auto* widthLabel = new QLabel(QStringLiteral("Breite der Spalten"), settings);
    widthLabel->setTextFormat(Qt::PlainText);
    auto* width = new QSpinBox(settings);
    width->setObjectName(QStringLiteral("seColumnWidth"));
    width->setRange(1, 399);
    // Set before the signal is connected, so the start value causes no repaint; a value outside 1
    // to 399 is clamped to that range.
    width->setValue(FFrame->Gantt()->UnitPixels());
    width->setEnabled(false);
    connect(width, &QSpinBox::valueChanged, this, [this](int value) {
        if (value > 0)
            FFrame->Refresh();
    });
    settingsLayout->addWidget(widthLabel, 3, 0);
    settingsLayout->addWidget(width, 3, 1);
    layout->addWidget(settings);

    // The custom timescale: column division and the format and division of each of the
    // three header rows. Not editable; a format change only re-checks the view buttons.
    auto* custom = new QGroupBox(QStringLiteral("Benutzerdefiniert"), this);
    custom->setObjectName(QStringLiteral("gbCustom"));
    auto* customLayout = new QGridLayout(custom);
    auto* divisionLabel = new QLabel(QStringLiteral("Spaltenteilung"), custom);
    divisionLabel->setTextFormat(Qt::PlainText);
    auto* division = new QSpinBox(custom);
    division->setObjectName(QStringLiteral("seColumnDivision"));
    division->setRange(1, 99);
    customLayout->addWidget(divisionLabel, 0, 0);
    customLayout->addWidget(division, 0, 1);
    const QStringList units = {QStringLiteral("Stunden"), QStringLiteral("Tage"), QStringLiteral("Wochen"),
                               QStringLiteral("Monate"), QStringLiteral("Quartale"), QStringLiteral("Jahre")};
    for (int row = 1; row <= 3; ++row) {
        auto* label = new QLabel(QStringLiteral("Kopfzeile %1").arg(row), custom);
        label->setTextFormat(Qt::PlainText);
        auto* format = new QComboBox(custom);
        format->setObjectName(QStringLiteral("cbHeaderFormat%1").arg(row));
        format->addItems(units);
        // Connected after addItems, because filling an empty combo box moves its index from -1 to
        // 0 and would already run the handler.
        connect(format, &QComboBox::currentIndexChanged, this, [this] { UpdateViewButtons(); });
        auto* rowDivision = new QSpinBox(custom);
        rowDivision->setObjectName(QStringLiteral("seHeaderDivision%1").arg(row));
        rowDivision->setRange(1, 99);
        customLayout->addWidget(label, row, 0);
        customLayout->addWidget(format, row, 1);
        customLayout->addWidget(rowDivision, row, 2);
    }
    auto* help = new QPushButton(QStringLiteral("Hilfe"), custom);
    help->setObjectName(QStringLiteral("btHelp"));
    customLayout->addWidget(help, 4, 2);
    custom->setEnabled(false);
    layout->addWidget(custom);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(UQorDialogAnswerer::ButtonName(mrOk));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(UQorDialogAnswerer::ButtonName(mrCancel));
    connect(cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    adjustSize();
    // A top-level window is placed in screen coordinates, hence the mapping: the form opens 30
    // pixels right of and 70 below the top left corner of the Gantt control.
    move(FFrame->Gantt()->mapToGlobal(QPoint(30, 70)));
    // Looks the buttons up by object name, so they must exist by now.
    UpdateViewButtons();
}

TGanttSettings::~TGanttSettings()
{
    // Cancelled: the frame gets its settings back, unless it is going away itself.
    if (ModalResult() != mrOk && !FSettings.isEmpty() && FFrame
        && !(Components::State(FFrame) & Components::csDestroying)) {
        // A destructor is noexcept by default, so an exception leaving it would end the program; a
        // failure is logged instead.
        try {
            FFrame->SetSettings(FSettings);
        } catch (const std::exception& e) {
            TDM1::LogEvent(QStringLiteral("TGanttSettings.Destroy: ") + QString::fromLocal8Bit(e.what()));
        }
    }
}

// HourView and DaysView have their own buttons; every other view name falls to rbCustomView. While
// FChangeCount is above zero, ViewButtonClicked returns at once, and being a counter it also stays
// right under nested calls.
void TGanttSettings::UpdateViewButtons()
{
    ++FChangeCount;
    const QString view = FFrame->View_Name();
    const QString checked = view == QLatin1String("HourView")   ? QStringLiteral("rbHourView")
                            : view == QLatin1String("DaysView") ? QStringLiteral("rbDaysView")
                                                                : QStringLiteral("rbCustomView");
    if (auto* b = findChild<QRadioButton*>(checked))
        b->setChecked(true);
    --FChangeCount;
}

// The result of View_Select is not used; the view is read back instead. If rbDaysView is clicked
// but the frame still reports HourView, rbHourView is checked again.
void TGanttSettings::ViewButtonClicked(const QString& viewName)
{
    if (FChangeCount > 0)
        return;
    FFrame->View_Select(viewName);
    UpdateViewButtons();
}
