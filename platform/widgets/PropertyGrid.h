#pragma once
#include "QorPlatformWidgetsExport.h"
// The property grid: the stored properties of an object, as the form-text property layer
// sees them, in rows of name and value. Sub-objects and collection items open as nested
// rows; each row has a property path ("Font.Size", "Columns[2].Caption"). The row that has
// the focus gets an in-place editor chosen by the grid's descendants: a text edit, a
// combo box, a picture drop-down or a text with an edit button.
#include "platform/stream/StreamProperties.h"
#include "platform/ui/Graphics.h"

#include <QHash>
#include <QMetaProperty>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

// What an in-place editor offers; descendants fill it in their preparation step.
class QORPLATFORMWIDGETS_EXPORT TEditProperties
{
public:
    enum TKind { Text, ComboBox, ImageComboBox, ButtonEdit };
    explicit TEditProperties(TKind kind) : m_kind(kind) {}
    virtual ~TEditProperties() = default;
    TKind Kind() const { return m_kind; }

private:
    TKind m_kind;
};

class QORPLATFORMWIDGETS_EXPORT TTextEditProperties : public TEditProperties
{
public:
    TTextEditProperties() : TEditProperties(Text) {}
};

class QORPLATFORMWIDGETS_EXPORT TComboBoxProperties : public TEditProperties
{
public:
    TComboBoxProperties() : TEditProperties(ComboBox) {}
    QStringList Items;
};

class QORPLATFORMWIDGETS_EXPORT TImageComboBoxProperties : public TEditProperties
{
public:
    struct TItem
    {
        QString Description;
        int Value = 0;
        int ImageIndex = -1;
    };
    TImageComboBoxProperties() : TEditProperties(ImageComboBox) {}
    QList<TItem> Items;
    QPointer<TImageList> Images;
};

class QORPLATFORMWIDGETS_EXPORT TButtonEditProperties : public TEditProperties
{
public:
    TButtonEditProperties() : TEditProperties(ButtonEdit) {}
    // The edit button of the row.
    std::function<void(int row)> OnButtonClick;
};

struct QORPLATFORMWIDGETS_EXPORT TPropertyRow
{
    QString Path;           // "Font.Size", "Items[0].Caption"
    QString Name;           // the last part
    QPointer<QObject> Object; // the object that has the property (nullptr for a collection item header)
    QMetaProperty Property;
    StreamProperties::TObjectRole Role = StreamProperties::TObjectRole::NotObject;
    int Depth = 0;
    bool Header = false;    // a sub-object, collection or collection item: no value of its own
};

class QORPLATFORMWIDGETS_EXPORT TPropertyGrid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MaxNesting = 8;

    explicit TPropertyGrid(QWidget* parent = nullptr);
    ~TPropertyGrid() override;

    QObject* InspectedObject() const { return m_object.data(); }
    // Shows the object's properties (nullptr: none) and runs the data change step.
    void SetInspectedObject(QObject* object);
    // Reads the rows again from the inspected object and runs the data change step.
    void RefreshInspectedProperties();

    int RowCount() const { return int(m_rows.size()); }
    const TPropertyRow& Row(int row) const { return m_rows.at(size_t(row)); }
    QString GetRowPropertyPath(int row) const { return Row(row).Path; }
    // The row of that path, letter case ignored; -1 when there is none.
    int FindRow(const QString& path) const;

    int FocusedRow() const;
    void SetFocusedRow(int row);
    // The first row visible at the top of the grid.
    int TopRow() const;
    void SetTopRow(int row);

    // The value as the grid shows it, and setting it from text in the property's type
    // (raises EConvertError for text that does not fit).
    QString RowValueText(int row) const;
    void SetRowValueText(int row, const QString& text);

    // The row's editor properties, chosen and prepared when first asked for.
    TEditProperties* EditProperties(int row);
    // The in-place editor of the focused row (nullptr: none).
    QWidget* EditorWidget() const { return m_editor.data(); }

Q_SIGNALS:
    void RowValueChanged(int row);

protected:
    // The editor for a row; the default is a text edit.
    virtual std::unique_ptr<TEditProperties> CreateEditProperties(int row);
    // Fills the editor after it was chosen.
    virtual void PrepareEditProperties(int row, TEditProperties& properties);
    // After the rows were read for the inspected object.
    virtual void DataChanged() {}

private:
    void buildRows(QObject* object, const QString& prefix, int depth);
    void fillTree();
    void updateValues();
    void showEditor(int row);
    QTreeWidgetItem* itemOf(int row) const;

    QPointer<QObject> m_object;
    std::vector<TPropertyRow> m_rows;
    std::vector<std::unique_ptr<TEditProperties>> m_editProperties;
    QTreeWidget* m_tree = nullptr;
    QList<QTreeWidgetItem*> m_items;
    QPointer<QWidget> m_editor;
};
