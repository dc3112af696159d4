#pragma once
#include "Gorvath280Export.h"
// Dates as eight digits YYYYMMDD (text exchange of the company calendar), and text in the
// Windows code page 1252 ("ANSI") of files and blobs from older installations.
#include <QByteArray>
#include <QDate>
#include <QString>

namespace TavrinCommon {

// "20241225" for 25 December 2024; empty for an invalid date.
GORVATH280_EXPORT QString YMDDATE(const QDate& date);
// Reads exactly eight digits that name a real day; anything else raises EConvertError
// naming the text.
GORVATH280_EXPORT QDate EncodeYMDDate(const QString& text);

// Code page 1252, every byte one character and back: the five bytes the code page leaves
// unassigned (81 8D 8F 90 9D) stand for the control characters of the same number.
GORVATH280_EXPORT QString AnsiToText(const QByteArray& bytes);
// The bytes of text in code page 1252; a character the code page cannot hold raises
// EConvertError naming it and its position (1-based), and nothing is returned.
GORVATH280_EXPORT QByteArray TextToAnsi(const QString& text);

} // namespace TavrinCommon
