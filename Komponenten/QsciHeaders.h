#pragma once
// QScintilla's headers, for the SQL editors of the packages above the shared components. They
// use Qt's bare keywords (slots, signals), which this project switches off; they are lent for
// these headers only. Only targets that link QScintilla include this file.
#pragma push_macro("slots")
#pragma push_macro("signals")
#undef slots
#undef signals
#define slots Q_SLOTS
#define signals Q_SIGNALS
#include <Qsci/qsciapis.h>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qscilexerproperties.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>
#pragma pop_macro("signals")
#pragma pop_macro("slots")
