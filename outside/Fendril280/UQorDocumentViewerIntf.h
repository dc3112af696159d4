#pragma once
// What code that shows documents needs of a document preview, so that it can drive one
// without knowing the preview panel's class (the panel implements it on its widget).
#include <QObject>
#include <QString>

class TQorClass;

class IQorDocumentViewer
{
public:
    virtual ~IQorDocumentViewer() = default;
    // The current document of a business object (a document object: its current document).
    virtual void LoadDocument(TQorClass* businessObject) = 0;
    // The document with that id.
    virtual void LoadDocument(int pdId) = 0;
    // Empties the preview.
    virtual void DisableDocument() = 0;
    // The id of the document shown (0 or below: none, or a plain file).
    virtual int DocumentID() const = 0;
    // Empties the preview and shows the text as information.
    virtual void ShowInfo(const QString& hintMessage) = 0;
};
Q_DECLARE_INTERFACE(IQorDocumentViewer, "{D4A3C012-63A9-413B-82D0-2208C8E05ED5}")
