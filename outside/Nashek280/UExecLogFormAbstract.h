#pragma once
#include "Nashek280Export.h"
// The base of the log window: the pages it shows, the ring of recently active controls the
// host feeds, and the switches the host reads. The log window of the system module derives
// from it and fills ActiveListAdd while its module is loaded.
#include "Komponenten/TavrinCommonVcl.h"
#include "platform/core/Hook.h"

#include <QColor>
#include <QString>

class QTabWidget;
class QTextEdit;
class QTimer;
class QWidget;

class NASHEK280_EXPORT TExecLogFormAbstract : public TQorBaseForm
{
    Q_OBJECT

public:
    explicit TExecLogFormAbstract(QObject* owner = nullptr);
    ~TExecLogFormAbstract() override;

    // Appends one line to the ring of recently active controls; empty until the log
    // window's unit fills it. The host calls it on focus changes while it is set.
    static Hook<void(const QString& line)> ActiveListAdd;
    static constexpr int ActiveListSize = 100;
    // The ring and its next slot (0..99).
    static QString ActiveList[ActiveListSize];
    static int ActivePos;
    // Switches the host reads: feed the ring, log application events.
    static bool LogActiveControls;
    static bool LogApplicationEvents;
    // The ring's lines from the oldest to the newest.
    static QStringList ActiveListInOrder();
    // Puts a line into the ring (what a filler of ActiveListAdd does).
    static void PutActiveLine(const QString& line);
    static void ClearActiveList();

    // The window's parts.
    QTabWidget* PageControl1 = nullptr;
    QWidget* tsTextLog = nullptr;
    QTextEdit* Z48Log = nullptr;
    QWidget* tsSQLLog = nullptr;
    QTextEdit* edLog = nullptr;
    QWidget* tsControls = nullptr;
    QTimer* tiAutoload = nullptr; // 2000 ms, stopped

    virtual void ActiveControlChanged(bool fullRefresh) = 0;
    virtual void Reload() = 0;
    // Colours every occurrence of keyword from startPos on (whole words only when asked);
    // markRow colours the rest of each such line as well.
    static void HighlightText(QTextEdit* edit, int startPos, const QString& keyword, const QColor& colour, bool markRow,
                              bool wholeWord);
    virtual void btReloadClick(QObject* sender) = 0;

protected:
    void DoDestroy() override;
};
