#pragma once
// Payment types (zahlart) with their texts per language (zahlart_lang) below them.
#include "outside/Heskel280/UModulForm.h"

class TFrameDBNav;
class TQorGridView;
class TServSQL2;

class TFormZahlungsArten : public TModulForm
{
    Q_OBJECT

public:
    explicit TFormZahlungsArten(QObject* owner);
    ~TFormZahlungsArten() override;

    TServSQL2* ServSqlZahlArt = nullptr;
    // The child of ServSqlZahlArt: the texts of the current payment type.
    TServSQL2* zahlart_lang = nullptr;
    TQorGridView* QorDBGridZahlArtCX = nullptr;
    TQorGridView* QorDBGridZahlArtLangCX = nullptr;
    TFrameDBNav* FrameDBNavLang = nullptr;

    // Opens the payment types (and with them the texts).
    void OpenTable();

private:
    // The child follows its parent: disabled while the parent has no row (or a new one),
    // cancelled with it, read again after the parent's post; the parent is read again after
    // the child's post and delete.
    void LinkChild();
    void UpdateChildEnabled();
};
