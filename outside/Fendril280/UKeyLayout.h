#pragma once
#include "Fendril280Export.h"
// The keyboard layouts (table `Keyboard_Layouts`) as a business dataset.
#include "outside/Fendril280/UTavrinClasses.h"

class FENDRIL280_EXPORT TKeyLayout : public TQorClass2
{
    Q_OBJECT

public:
    explicit TKeyLayout(QObject* owner = nullptr);

    // Positions on the layout of that name (without regard to case): a customer's own row
    // before the template row; deleted layouts are not found. False when there is none.
    bool LoadLayout(const QString& name);
    // The layouts a user sees: every layout that is not deleted.
    void LoadVisible();
    // Every layout, deleted ones included (administrator mode).
    void LoadAll();
    // The layout text of the current row ("" when there is none).
    QString kblay_Data() const;
};
