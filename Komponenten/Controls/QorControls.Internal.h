#pragma once
// Small rules the visual controls of this folder share (not exported).
#include <QObject>
#include <QString>

namespace QorControlsInternal {

// The caption of a control by its text number: the text of the number for a number above
// 0, else the field alias of the current caption (the caption itself when it is no known
// field). Bad numbers come back as the database layer's "?xtt" marker, never as an error.
QString CaptionFor(int textNr, const QString& caption);

// True when the component's owner is a module form (its class or a base class is
// "TModulForm", by name through the class registry).
bool OwnerIsModulForm(const QObject* component);

// True while the component is being loaded or read (csLoading, csReading).
bool IsLoadingOrReading(const QObject* component);
bool IsDesigning(const QObject* component);

// The full name of a component for call-path steps, fallback when it has none.
QString StepName(const QObject* component, const QString& fallback);

} // namespace QorControlsInternal
