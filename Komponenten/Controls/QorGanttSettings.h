#pragma once
#include "Brevant280Export.h"
// The Gantt frame's settings dialog.
#include "platform/ui/Form.h"

class TGanttFrame;

// The settings dialog of the Gantt frame. Its view buttons switch the frame's view at
// once; the custom timescale group is shown but not editable.
class BREVANT280_EXPORT TGanttSettings : public TForm
{
    Q_OBJECT
public:
    // owner must be a TGanttFrame.
    explicit TGanttSettings(QObject* owner);
    ~TGanttSettings() override;

    TGanttFrame* Frame() const { return FFrame; }
    QString RememberedSettings() const { return FSettings; }
    // Checks the view buttons after the frame's view.
    void UpdateViewButtons();

private:
    void ViewButtonClicked(const QString& viewName);

    TGanttFrame* FFrame;
    QString FSettings;
    int FChangeCount = 0;
};
