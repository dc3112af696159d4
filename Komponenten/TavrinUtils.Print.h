#pragma once
#include "Brevant280Export.h"
// Printing a document file: images and PDF are printed through Qt's printer (PDF pages
// rendered by Qt Pdf) on the printer named, or on the default printer; other files are
// opened with the desktop's default program for manual printing. With checkOnly nothing
// happens and the result says whether the file could be printed directly.
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

namespace TavrinUtils {

BREVANT280_EXPORT bool PrintDocument(const QString& fileName, const QString& printerName, QObject* parentWindow = nullptr,
                   bool checkOnly = false);

// What PrintDocument uses of the system; tests replace the members, reset restores them.
struct BREVANT280_EXPORT TPrintBackend
{
    std::function<QStringList()> InstalledPrinters;
    // Print the file on the printer (empty: the default printer); raise on failure.
    std::function<void(const QString& fileName, const QString& printerName)> PrintImage;
    std::function<void(const QString& fileName, const QString& printerName)> PrintPdf;
    // Open with the desktop's default program; raise on failure.
    std::function<void(const QString& fileName)> OpenWithDefault;

    static TPrintBackend& Current();
    static void Reset();
};

} // namespace TavrinUtils
