/*
 * Writes what a banded grid view shows into an .xlsx workbook through libxlsxwriter: a caption
 * row, then either the filtered records or the group rows with their records. The entry point for
 * a grid first asks for the export right, then the view export fixes the column order and sends
 * each cell through one sheet writer. Values that a spreadsheet number or date would alter are
 * written as text instead. Library errors become exceptions, and a guard object removes the file
 * when the export is left early.
 */
#include "Komponenten/Controls/QorGridExport.h"

#include "outside/Fendril280/UUserRights.h"
#include "platform/core/Decimal.h"
#include "platform/core/Timestamp.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/grid/GridBandedView.h"
#include "platform/ui/Component.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <memory>
#include <xlsxwriter.h>

namespace {

// A spreadsheet cell holds at most this many characters.
constexpr int kMaxCellText = 32767;
// Spreadsheet numbers are shown with 15 significant digits: more would be changed on screen.
constexpr int kMaxDigits = 15;

// workbook_close both writes the file and frees the workbook. Its error code is lost here, so the
// successful path releases the pointer and closes the workbook itself.
struct TWorkbookCloser
{
    void operator()(lxw_workbook* workbook) const
    {
        if (workbook)
            workbook_close(workbook);
    }
};

[[noreturn]] void Fail(const QString& fileName, const QString& what)
{
    // The two-argument form of arg replaces both places in one pass, so a file name that contains
    // "%2" is not expanded again.
    throw Exception(QStringLiteral("Export to \"%1\" failed: %2").arg(fileName, what));
}

void Check(lxw_error error, const QString& fileName)
{
    if (error != LXW_NO_ERROR)
        Fail(fileName, QString::fromUtf8(lxw_strerror(error)));
}

// The visible columns in the order the view shows them: bands by position, then rows of
// the band, then left to right.
QList<int> ShownColumns(const TGridBandedView& view)
{
    // The cast only gives access to the band and option getters; nothing is changed through it.
    auto& v = const_cast<TGridBandedView&>(view);
    QList<int> columns;
    for (int i = 0; i < view.ColumnCount(); ++i) {
        const TGridColumn& c = view.Column(i);
        // The index is checked before Band is called, so a column without a valid band, such as
        // BandIndex -1, is left out.
        const bool bandVisible = c.BandIndex >= 0 && c.BandIndex < v.BandCount() && v.Band(c.BandIndex).Visible;
        // A column used for grouping (GroupIndex 0 or higher) drops out only if the view hides
        // grouped columns.
        if (c.Visible && bandVisible && (c.GroupIndex < 0 || !v.Options().ColumnHidingOnGrouping))
            columns.append(i);
    }
    // Row 1 of the band at position 0 comes before row 0 of the band at position 1. The band index
    // separates bands of equal position, so their columns do not mix, and the stable sort keeps
    // full ties in column index order.
    std::stable_sort(columns.begin(), columns.end(), [&](int a, int b) {
        const TGridColumn& x = view.Column(a);
        const TGridColumn& y = view.Column(b);
        const int px = v.Band(x.BandIndex).Position, py = v.Band(y.BandIndex).Position;
        if (px != py)
            return px < py;
        if (x.BandIndex != y.BandIndex)
            return x.BandIndex < y.BandIndex;
        if (x.RowIndex != y.RowIndex)
            return x.RowIndex < y.RowIndex;
        return x.ColIndex < y.ColIndex;
    });
    return columns;
}

// Writes typed values into cells of one sheet, with rows and columns counted from 0. The formats
// belong to the workbook, which frees them on closing, so the writer must not be used after that.
class TSheetWriter
{
public:
    TSheetWriter(lxw_workbook* workbook, lxw_worksheet* sheet, const QString& fileName)
        : m_workbook(workbook), m_sheet(sheet), m_fileName(fileName)
    {
        m_dateFormat = workbook_add_format(workbook);
        format_set_num_format(m_dateFormat, "yyyy-mm-dd");
        m_dateTimeFormat = workbook_add_format(workbook);
        format_set_num_format(m_dateTimeFormat, "yyyy-mm-dd hh:mm:ss");
        m_timeFormat = workbook_add_format(workbook);
        format_set_num_format(m_timeFormat, "hh:mm:ss");
        m_groupFormat = workbook_add_format(workbook);
        format_set_bold(m_groupFormat);
    }

    void Text(int row, int col, const QString& text, lxw_format* format = nullptr)
    {
        // Too long a text stops the export rather than being cut. The message counts from 1, so
        // cell (0, 0) is reported as row 1, column 1.
        if (text.size() > kMaxCellText)
            Fail(m_fileName, QStringLiteral("the text in row %1, column %2 has %3 characters, more than a cell holds (%4)")
                                 .arg(row + 1)
                                 .arg(col + 1)
                                 .arg(text.size())
                                 .arg(kMaxCellText));
        Check(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(col), text.toUtf8().constData(), format), m_fileName);
    }

    // Picks the cell type from the value itself; the field type matters only for byte arrays. The
    // decimal, timestamp and time-of-day classes are compared by meta type first, because the
    // switch below knows only Qt's built-in type constants. A null leaves the cell empty.
    void Value(int row, int col, const QVariant& value, TFieldType type)
    {
        const lxw_row_t r = lxw_row_t(row);
        const lxw_col_t c = lxw_col_t(col);
        if (value.isNull())
            return;
        double number = 0;
        if (value.metaType() == QMetaType::fromType<TDecimal>()) {
            const TDecimal d = value.value<TDecimal>();
            const QString text = d.ToString();
            // The number loses its trailing zeros and the format brings them back: 12.50 with
            // scale 2 is stored as 12.5 and shown with "0.00".
            if (QorGridExport::FitsSpreadsheetNumber(text, &number))
                Check(worksheet_write_number(m_sheet, r, c, number, DecimalFormat(d.Scale())), m_fileName);
            else
                Text(row, col, text);
            return;
        }
        if (value.metaType() == QMetaType::fromType<TTimestamp>()) {
            const TTimestamp ts = value.value<TTimestamp>();
            // A date cell gets only finite timestamps that are no instants, lie in the years 1900
            // to 9999 and have whole milliseconds. With 1500 microseconds of the day the remainder
            // is 500, so the exact text is written.
            if (!ts.IsInstant() && ts.IsFinite() && ts.Year() >= 1900 && ts.Year() <= 9999 && ts.MicrosOfDay() % 1000 == 0) {
                DateTime(row, col, ts.Year(), ts.Month(), ts.Day(), ts.MicrosOfDay() / 1000, m_dateTimeFormat);
                return;
            }
            Text(row, col, ts.ToString());
            return;
        }
        if (value.metaType() == QMetaType::fromType<TTimeOfDay>()) {
            // A spreadsheet time holds milliseconds of one day; anything finer, 24:00:00 and
            // an offset go as the exact text.
            const TTimeOfDay t = value.value<TTimeOfDay>();
            const qint64 micros = t.MicrosOfDay();
            if (!t.HasOffset() && micros % 1000 == 0 && micros < TTimeOfDay::kMicrosPerDay) {
                const qint64 ms = micros / 1000;
                // For 12:34:56.5, ms is 45296500: 12 hours, 754 % 60 = 34 minutes and 56500 / 1000
                // = 56.5 seconds.
                lxw_datetime dt{0, 0, 0, int(ms / 3600000), int(ms / 60000 % 60), double(ms % 60000) / 1000.0};
                Check(worksheet_write_datetime(m_sheet, r, c, &dt, m_timeFormat), m_fileName);
            } else {
                Text(row, col, t.ToString());
            }
            return;
        }
        switch (value.typeId()) {
        case QMetaType::Bool:
            Check(worksheet_write_boolean(m_sheet, r, c, value.toBool(), nullptr), m_fileName);
            return;
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::Short: case QMetaType::UShort:
        case QMetaType::LongLong: case QMetaType::ULongLong: {
            const QString text = value.toString();
            // Integers take the same test as decimals: 1234567890123456 has 16 significant digits
            // and becomes text, while 1234567890123450 counts as 15 and stays a number.
            if (QorGridExport::FitsSpreadsheetNumber(text, &number))
                Check(worksheet_write_number(m_sheet, r, c, number, nullptr), m_fileName);
            else
                Text(row, col, text);
            return;
        }
        case QMetaType::Double: case QMetaType::Float: {
            const double d = value.toDouble();
            // A number cell cannot hold NaN or an infinity, so these are written as words.
            if (std::isfinite(d))
                Check(worksheet_write_number(m_sheet, r, c, d, nullptr), m_fileName);
            else
                Text(row, col, std::isnan(d) ? QStringLiteral("NaN") : (d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity")));
            return;
        }
        case QMetaType::QDate: {
            const QDate d = value.toDate();
            if (d.year() >= 1900 && d.year() <= 9999)
                DateTime(row, col, d.year(), d.month(), d.day(), -1, m_dateFormat);
            else
                Text(row, col, d.toString(Qt::ISODate));
            return;
        }
        case QMetaType::QTime: {
            const QTime t = value.toTime();
            lxw_datetime dt{0, 0, 0, t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
            Check(worksheet_write_datetime(m_sheet, r, c, &dt, m_timeFormat), m_fileName);
            return;
        }
        case QMetaType::QDateTime: {
            const QDateTime dt = value.toDateTime();
            if (dt.date().year() >= 1900 && dt.date().year() <= 9999)
                DateTime(row, col, dt.date().year(), dt.date().month(), dt.date().day(), dt.time().msecsSinceStartOfDay(),
                         m_dateTimeFormat);
            else
                Text(row, col, dt.toString(Qt::ISODateWithMs));
            return;
        }
        case QMetaType::QByteArray:
            // Binary fields show only their size, for example "(2048 bytes)"; byte arrays of other
            // field types are read as UTF-8 text.
            Text(row, col, type == ftBlob || type == ftBytes || type == ftVarBytes
                               ? QStringLiteral("(%1 bytes)").arg(value.toByteArray().size())
                               : QString::fromUtf8(value.toByteArray()));
            return;
        default: Text(row, col, value.toString());
        }
    }

    lxw_format* GroupFormat() const { return m_groupFormat; }

private:
    // A negative msecsOfDay leaves the time at midnight. The callers check the year range
    // beforehand.
    void DateTime(int row, int col, int year, int month, int day, qint64 msecsOfDay, lxw_format* format)
    {
        lxw_datetime dt{year, month, day, 0, 0, 0};
        if (msecsOfDay >= 0) {
            dt.hour = int(msecsOfDay / 3600000);
            dt.min = int(msecsOfDay / 60000 % 60);
            dt.sec = double(msecsOfDay % 60000) / 1000.0;
        }
        Check(worksheet_write_datetime(m_sheet, lxw_row_t(row), lxw_col_t(col), &dt, format), m_fileName);
    }

    // Returns a format with as many decimals as the scale, "0.000" for 3, or null for the default
    // format if the scale is 0 or less. Each format is created once per sheet writer and kept in
    // the slot of its scale, so cells share it instead of adding a new one to the workbook. Scales
    // above 30 share slot 30, the last of the array.
    lxw_format* DecimalFormat(int scale)
    {
        if (scale <= 0)
            return nullptr;
        lxw_format*& format = m_decimalFormats[std::min(scale, 30)];
        if (!format) {
            format = workbook_add_format(m_workbook);
            const QByteArray pattern = "0." + QByteArray(std::min(scale, 30), '0');
            format_set_num_format(format, pattern.constData());
        }
        return format;
    }

    lxw_workbook* m_workbook;
    lxw_worksheet* m_sheet;
    QString m_fileName;
    lxw_format* m_dateFormat = nullptr;
    lxw_format* m_dateTimeFormat = nullptr;
    lxw_format* m_timeFormat = nullptr;
    lxw_format* m_groupFormat = nullptr;
    lxw_format* m_decimalFormats[31] = {};
};

} // namespace

namespace QorGridExport {

// Tells whether a decimal text survives as a spreadsheet number, and stores that number if value
// is not null. Signs, the decimal point and the zeros at both ends do not count: "0.00120" leaves
// "12", two digits, while the inner zero of "1.05" does count. Zero leaves no digits and passes.
// On false, value is not touched.
bool FitsSpreadsheetNumber(const QString& decimalText, double* value)
{
    const std::optional<TDecimal> d = TDecimal::Parse(QStringView(decimalText));
    if (!d || !d->IsFinite())
        return false;
    bool leading = true;
    const QString plain = d->ToString();
    QString significant;
    for (QChar ch : plain) {
        if (!ch.isDigit())
            continue;
        if (leading && ch == u'0')
            continue;
        leading = false;
        significant.append(ch);
    }
    while (significant.endsWith(u'0'))
        significant.chop(1); // trailing zeros of an integer part or of the scale carry no digits of their own
    if (significant.size() > kMaxDigits)
        return false;
    // Few digits do not mean that a double can hold the number: a 1 followed by 400 zeros has one
    // significant digit but exceeds the range. Converting back and comparing also catches a
    // changed value.
    const double number = d->ToDouble();
    if (!std::isfinite(number) || !(TDecimal::FromDouble(number) == *d))
        return false;
    if (value)
        *value = number;
    return true;
}

QString ExportViewToXlsx(const TGridBandedView& view, const QString& fileName)
{
    const QFileInfo info(fileName);
    // The last suffix is replaced and earlier dots stay: "out/list.v2.csv" becomes
    // "out/list.v2.xlsx". Callers need the returned path, since it can differ from the one they
    // passed.
    const QString target = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".xlsx");
    const TGridDataController& dc = view.DataController();
    const TDataSet* ds = dc.DataSet();
    if (!ds)
        Fail(target, QStringLiteral("the grid shows no data"));

    std::unique_ptr<lxw_workbook, TWorkbookCloser> workbook(workbook_new(target.toUtf8().constData()));
    if (!workbook)
        Fail(target, QStringLiteral("the file cannot be created"));
    struct TPartialFile // a failed export leaves no half-written file behind
    {
        // Held by reference, and the guard is declared after the workbook so that it is destroyed
        // first. It must close the workbook before removing the file, because closing writes the
        // file and would bring it back.
        std::unique_ptr<lxw_workbook, TWorkbookCloser>& workbook;
        QString name;
        bool done = false;
        ~TPartialFile()
        {
            if (!done) {
                workbook.reset();
                QFile::remove(name);
            }
        }
    } partial{workbook, target};
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), nullptr);
    TSheetWriter writer(workbook.get(), sheet, target);

    const QList<int> columns = ShownColumns(view);
    std::vector<const TField*> fields;
    for (int c = 0; c < columns.size(); ++c) {
        const TGridColumn& column = view.Column(columns[c]);
        writer.Text(0, c, view.ColumnCaption(column));
        // A null field is stored too, so that fields and columns keep the same index; such a
        // column gets its caption but no values.
        fields.push_back(dc.Field(column.FieldName));
        // The library measures widths in characters: a grid width of 140 gives 20, and 35 would
        // give 5 but is raised to 8.
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::max(8.0, column.Width / 7.0), nullptr);
    }
    int row = 1;
    // Writes one record into the current row and moves on by one; group rows advance the same
    // counter.
    auto writeRecord = [&](int recordIndex) {
        for (int c = 0; c < columns.size(); ++c)
            if (fields[size_t(c)])
                writer.Value(row, c, dc.RecordValue(recordIndex, *fields[size_t(c)]), fields[size_t(c)]->DataType());
        ++row;
    };
    const int levels = dc.GroupLevelCount();
    if (levels == 0) {
        for (int i = 0; i < dc.FilteredRecordCount(); ++i)
            writeRecord(dc.FilteredRecordIndex(i));
    } else {
        // Groups come in display order, each parent before its children: every group row
        // is written, and the records under each group of the last level.
        const QStringList grouping = dc.Grouping();
        for (int g = 0; g < dc.GroupCount(); ++g) {
            const int level = dc.GroupLevel(g);
            const TField* field = dc.Field(grouping.value(level));
            const QVariant value = dc.GroupValue(g);
            const QString caption = field ? field->DisplayLabel() : grouping.value(level);
            const QString text = value.isNull() ? QString() : (field ? dc.DisplayText(*field, value) : value.toString());
            // The group text stands in the first column, indented by two spaces per level: level 1
            // with caption "Ort" and value "Bonn" gives "  Ort: Bonn". A null value leaves nothing
            // after the colon.
            writer.Text(row, 0, QString(level * 2, u' ') + caption + QStringLiteral(": ") + text, writer.GroupFormat());
            ++row;
            if (level == levels - 1)
                for (int recordIndex : dc.GroupRecordIndexes(g))
                    writeRecord(recordIndex);
        }
    }
    // release keeps the deleter from closing the workbook a second time. The file is written in
    // this call, so errors such as a full disk show up here.
    const lxw_error closed = workbook_close(workbook.release());
    if (closed != LXW_NO_ERROR)
        QFile::remove(target);
    // Set before Check, which may throw: the workbook is closed and a failed file already removed,
    // so the guard has nothing left to do.
    partial.done = true;
    Check(closed, target);
    return target;
}

// Returns an empty string and writes nothing if the user lacks the export right; otherwise returns
// the path of the written file. The right is looked up by the class name of the owning form and
// the grid's object name, and the class name is empty if the owner is not a TForm.
QString ExportGridToExcel(const QWidget& grid, const TGridBandedView& view, const QString& fileName)
{
    const QObject* owner = Components::Owner(&grid);
    const QString formClass = owner && owner->inherits("TForm") ? QString::fromLatin1(owner->metaObject()->className()) : QString();
    if (!CurrentRights().CanDoGUIAction(formClass, grid.objectName(), atExport, true))
        return {};
    return ExportViewToXlsx(view, fileName);
}

} // namespace QorGridExport
