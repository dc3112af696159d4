#pragma once
#include "QorPlatformWidgetsExport.h"
// The one registry of edit properties: grids (column editors) and filter dialogs (value
// editors) choose an editor by its properties' name. Each entry has a description and a
// factory that creates the editor widget.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

struct TEditPropertiesEntry
{
    QString Name;        // the properties class name, e.g. "TQorTimeEditProperties"
    QString Description; // "QorTimeEdit|Represents an editor displaying timespan values"
    std::function<QWidget*(QWidget* parent)> Factory;
};

class QORPLATFORMWIDGETS_EXPORT TEditRepository
{
public:
    TEditRepository() = delete;
    // Registers or replaces the entry of that name.
    static void Register(TEditPropertiesEntry entry);
    static void Unregister(const QString& name);
    // nullptr when not registered (name compared ignoring case).
    static const TEditPropertiesEntry* Find(const QString& name);
    static QStringList Names();
    // Creates the editor; raises when the name is not registered.
    static QWidget* Create(const QString& name, QWidget* parent);

    // Editors that filter dialogs use for columns of a properties class (the filter helper).
    static void RegisterFilterEditor(const QString& name, std::function<QWidget*(QWidget* parent)> factory);
    static void UnregisterFilterEditor(const QString& name);
    static bool HasFilterEditor(const QString& name);
    static QWidget* CreateFilterEditor(const QString& name, QWidget* parent);
};
