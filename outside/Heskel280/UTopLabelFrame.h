#pragma once
#include "Heskel280Export.h"
// The header frame of module windows: the window's caption and short help (by text
// number), a caption area that can turn into a warning (colour and text), and the command
// buttons that act on the frame's data source: insert, post, delete, refresh, automatic
// refresh, print, info and search. Each button can be switched off; a switched-off button
// is not shown. An optional menu gets a button of its own.
#include "platform/data/DataSource.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"

#include <QColor>
#include <QPointer>

#include <functional>

class QLabel;
class QTimer;
class QToolButton;
class QWidget;
class TDataSource;
class TDataSet;
class TPopupMenu;

class HESKEL280_EXPORT TTopLabelFrame : public TFrame
{
    Q_OBJECT
    Q_PROPERTY(int TextNr READ TextNr WRITE SetTextNr)
    Q_PROPERTY(int HintTextNr READ HintTextNr WRITE SetHintTextNr)
    Q_PROPERTY(bool _BtInsert READ BtInsertOn WRITE SetBtInsertOn)
    Q_PROPERTY(bool _BtPost READ BtPostOn WRITE SetBtPostOn)
    Q_PROPERTY(bool _BtDelete READ BtDeleteOn WRITE SetBtDeleteOn)
    Q_PROPERTY(bool _BtRefresh READ BtRefreshOn WRITE SetBtRefreshOn)
    Q_PROPERTY(bool _BtAutoRefresh READ BtAutoRefreshOn WRITE SetBtAutoRefreshOn)
    Q_PROPERTY(bool _BtPrint READ BtPrintOn WRITE SetBtPrintOn)
    Q_PROPERTY(bool _BtInfo READ BtInfoOn WRITE SetBtInfoOn)
    Q_PROPERTY(bool _BtSearch READ BtSearchOn WRITE SetBtSearchOn)
    Q_PROPERTY(bool _ManualLayoutLoading MEMBER _ManualLayoutLoading)
    Q_PROPERTY(bool _WriteMode READ WriteMode WRITE SetWriteMode)
    Q_PROPERTY(bool _NoQuestions MEMBER _NoQuestions)
    Q_PROPERTY(QObject* _QorDBGrid READ QorDBGrid WRITE SetQorDBGrid)
    Q_PROPERTY(QObject* _DokumentClass READ DokumentClass WRITE SetDokumentClass)

public:
    // The buttons in the order they stand.
    enum TButtonKind { tbInsert, tbPost, tbDelete, tbRefresh, tbAutoRefresh, tbPrint, tbInfo, tbSearch, tbMenu };
    static constexpr int ButtonKinds = 9;

    explicit TTopLabelFrame(QObject* owner = nullptr, QWidget* parent = nullptr);
    ~TTopLabelFrame() override;

    // Caption and short help: the texts of the numbers; a number without text shows
    // "xtt" and the number. 0 leaves the text set by SetCaption / SetHint.
    int TextNr() const { return m_textNr; }
    void SetTextNr(int number);
    int HintTextNr() const { return m_hintTextNr; }
    void SetHintTextNr(int number);
    void SetCaption(const QString& text);
    QString Caption() const;
    void SetHintText(const QString& text);
    QString HintText() const;
    // Reads the texts of the numbers again (after a language change).
    void ReloadTexts();

    // The caption area as a warning: the text beside the caption on the colour; an empty
    // text ends the warning and restores the normal look.
    void SetWarning(const QString& text, const QColor& colour = QColor(255, 200, 200));
    QString WarningText() const;
    QColor CaptionColour() const;
    bool WarningShown() const { return !m_warning.isEmpty(); }

    // Buttons.
    QToolButton* Button(TButtonKind kind) const { return m_buttons[kind]; }
    bool ButtonOn(TButtonKind kind) const { return m_on[kind]; }
    void SetButtonOn(TButtonKind kind, bool on);
    bool BtInsertOn() const { return ButtonOn(tbInsert); }
    void SetBtInsertOn(bool on) { SetButtonOn(tbInsert, on); }
    bool BtPostOn() const { return ButtonOn(tbPost); }
    void SetBtPostOn(bool on) { SetButtonOn(tbPost, on); }
    bool BtDeleteOn() const { return ButtonOn(tbDelete); }
    void SetBtDeleteOn(bool on) { SetButtonOn(tbDelete, on); }
    bool BtRefreshOn() const { return ButtonOn(tbRefresh); }
    void SetBtRefreshOn(bool on) { SetButtonOn(tbRefresh, on); }
    bool BtAutoRefreshOn() const { return ButtonOn(tbAutoRefresh); }
    void SetBtAutoRefreshOn(bool on) { SetButtonOn(tbAutoRefresh, on); }
    bool BtPrintOn() const { return ButtonOn(tbPrint); }
    void SetBtPrintOn(bool on) { SetButtonOn(tbPrint, on); }
    bool BtInfoOn() const { return ButtonOn(tbInfo); }
    void SetBtInfoOn(bool on) { SetButtonOn(tbInfo, on); }
    bool BtSearchOn() const { return ButtonOn(tbSearch); }
    void SetBtSearchOn(bool on) { SetButtonOn(tbSearch, on); }

    // What the buttons act on.
    TDataSource* DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    QObject* QorDBGrid() const { return m_grid; }
    void SetQorDBGrid(QObject* grid) { m_grid = grid; }
    QObject* DokumentClass() const { return m_dokumentClass; }
    void SetDokumentClass(QObject* dataSet) { m_dokumentClass = dataSet; }
    bool _ManualLayoutLoading = false;
    // No question before deleting.
    bool _NoQuestions = false;

    // The write flag: the window edits (shown in the caption area).
    bool WriteMode() const { return m_writeMode; }
    void SetWriteMode(bool on);

    // The optional menu: its button is shown while one is set.
    TPopupMenu* PopupMenu() const;
    void SetPopupMenu(TPopupMenu* menu);

    // Automatic refresh: while the button is down the data source is refreshed every
    // AutoRefreshSeconds.
    int AutoRefreshSeconds() const { return m_autoRefreshSeconds; }
    void SetAutoRefreshSeconds(int seconds);
    bool AutoRefreshActive() const;
    void SetAutoRefreshActive(bool on);

    // The button actions, as the buttons run them (errors reach the caller).
    void Insert();
    void Post();
    void Delete();
    void Refresh();
    void Print();
    void Info();
    void Search();

    // Runs before the insert; raising (an abort) stops the insert.
    std::function<void(QObject* sender)> OnBeforeInsert;
    std::function<void(QObject* sender)> OnPrintClick;
    std::function<void(QObject* sender)> OnInfoClick;
    std::function<void(QObject* sender)> OnSearchClick;
    std::function<void(QObject* sender)> OnAfterRefresh;

private:
    TDataSet* RequireDataSet(const char* action) const;
    void UpdateCaptionArea();
    void AutoRefreshTick();

    int m_textNr = 0;
    int m_hintTextNr = 0;
    QLabel* m_caption = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_warningLabel = nullptr;
    QWidget* m_captionArea = nullptr;
    QString m_warning;
    QColor m_warningColour;
    QToolButton* m_buttons[ButtonKinds] = {};
    bool m_on[ButtonKinds] = {};
    QPointer<TDataSource> m_dataSource;
    QPointer<QObject> m_grid;
    QPointer<QObject> m_dokumentClass;
    QPointer<TPopupMenu> m_menu;
    bool m_writeMode = false;
    int m_autoRefreshSeconds = 60;
    QTimer* m_autoRefreshTimer = nullptr;
};
