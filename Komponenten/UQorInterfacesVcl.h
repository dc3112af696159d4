#pragma once
// Interfaces that forms, frames and grids implement so that other parts can talk to them
// without knowing their classes. Ask an object with qobject_cast<IQorFindPanel*>(obj).
#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

class IQorFindPanel
{
public:
    virtual ~IQorFindPanel() = default;
    virtual void FindPanelShow(bool setFocus) = 0;
    virtual void FindPanelHide() = 0;
    virtual bool FindPanelVisible() = 0;
    virtual bool FindPanelFocused() = 0;
    virtual void SetFullTextFilter(const QString& value) = 0;
    virtual QString GetFullTextFilter() = 0;
};

class IQorFindData
{
public:
    virtual ~IQorFindData() = default;
    // The next node holding the text, starting after startNode (nullptr: the focused one).
    virtual QObject* FindNextData(const QString& searchText, bool matchCase, bool searchDown,
                                  bool onlyVisibleCols, bool doFocusNode, QObject* startNode) = 0;
    // Searches from the cell at a position of posComp.
    virtual void FindNextData(QWidget* posComp, int posX, int posY, bool onlyVisibleCols) = 0;
    virtual void FindExit() = 0;
};

class IStartDMS
{
public:
    virtual ~IStartDMS() = default;
    // Opens the document shown by that preview control in the document store.
    virtual void StartDMSFromPreview(QWidget* control) = 0;
};

class IReportForm
{
public:
    virtual ~IReportForm() = default;
    virtual void Report_Refresh() = 0;
    virtual bool hasPreviewForm() = 0;
};

class IQorAssistFrame
{
public:
    virtual ~IQorAssistFrame() = default;
    virtual QObject* GetDataSource() = 0;
    virtual QObject* GetGrid() = 0;
    virtual void Refresh_NoticeIfResult() = 0;
    virtual void Refresh_NoticeIfResult_UpdateVCL() = 0;
    virtual void InitializeGrids() = 0;
};

// Only recognised, never called: dashboard frames implement it.
class IQorDashboardFrame
{
public:
    virtual ~IQorDashboardFrame() = default;
};

class IQorLayoutFrame
{
public:
    virtual ~IQorLayoutFrame() = default;
    // The frame's field names.
    virtual QStringList LoadData() = 0;
    // The SQL that the frame shows.
    virtual QString GetVirtualSQL() = 0;
    // Whether that SQL must not be edited.
    virtual bool AsReadOnly() = 0;
};

Q_DECLARE_INTERFACE(IQorFindPanel, "{B8C6D925-4E95-40D9-9E99-BAE5085B626B}")
Q_DECLARE_INTERFACE(IQorFindData, "{2CCC4769-7CF8-419A-8239-36643104B427}")
Q_DECLARE_INTERFACE(IStartDMS, "{20E4C158-A934-45F1-977E-7F16404EB7A5}")
Q_DECLARE_INTERFACE(IReportForm, "{677EA951-60D3-405A-990F-730141FCB716}")
Q_DECLARE_INTERFACE(IQorAssistFrame, "{3947EE97-EB8D-4866-A65B-57458C351596}")
Q_DECLARE_INTERFACE(IQorDashboardFrame, "{D4FA30BE-BD11-457C-9F2D-B1A54C22010D}")
Q_DECLARE_INTERFACE(IQorLayoutFrame, "{68B00A60-9A28-4BDD-A4DD-BB1F0D9ADE0A}")
