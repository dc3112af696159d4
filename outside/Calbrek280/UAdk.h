#pragma once
#include "Calbrek280Export.h"
// The address datasets: TADK reads one address of `adk` by its short name; TADK1 is its
// child dataset (the same row's details), following it.
#include "outside/Fendril280/UTavrinClasses.h"

class CALBREK280_EXPORT TADK : public TServSQL2
{
    Q_OBJECT

public:
    explicit TADK(QObject* owner = nullptr);
    // Opens the address with that short name; false when there is none.
    bool SearchAddr(const QString& krz);
    // Appends the address (short name only) and opens it.
    void AppendAddr(const QString& krz);
};

class CALBREK280_EXPORT TADK1 : public TServSQL2
{
    Q_OBJECT

public:
    explicit TADK1(QObject* owner = nullptr);
};
