#pragma once
#include "Brevant280Export.h"
// The splitter that remembers per user where it stood and whether it was closed (when
// _SavePosition is on), can start closed, offers a menu to forget the position, and
// keeps a control with a minimum size at that size instead of collapsing it.
#include "Komponenten/TavrinUtils.FormLookup.h"
#include "Komponenten/QorMainMenu.h"
#include "platform/widgets/Splitter.h"

#include <QPointer>

class BREVANT280_EXPORT TQorSplitter : public TKitSplitter, public ISaveCompSettings
{
    Q_OBJECT
    Q_INTERFACES(ISaveCompSettings)
    Q_PROPERTY(bool _SavePosition READ SavePosition WRITE SetSavePosition)
    Q_PROPERTY(bool _CloseOnFirstStart MEMBER _CloseOnFirstStart)

public:
    explicit TQorSplitter(QWidget* parent = nullptr);
    ~TQorSplitter() override;

    bool SavePosition() const { return m_savePosition; }
    // Switching it on makes the reset menu (once).
    void SetSavePosition(bool value);
    bool _CloseOnFirstStart = false;
    // The hot zone's look; kept as a value.
    QString HotZoneClassName = QStringLiteral("TcxSimpleStyle");
    TQorPopupMenu* ResetMenu() const { return m_resetMenu.data(); }

    void LoadCompSettings(QObject* parent) override;
    void SaveCompSettings(QObject* parent) override;
    // Forgets the remembered values and switches _SavePosition off.
    void ResetPosition();

    // The keys of the remembered values.
    QString ClosedKey() const;
    QString PositionKey() const;

protected:
    bool BeforeClose() override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void noControl(const QString& operation);

    bool m_savePosition = false;
    QPointer<TQorPopupMenu> m_resetMenu;
};
