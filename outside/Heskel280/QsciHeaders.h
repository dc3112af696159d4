#pragma once
// The editor widget's headers use Qt's bare keywords (slots, signals), which this project
// switches off; they are lent for these headers only.
#pragma push_macro("slots")
#pragma push_macro("signals")
#undef slots
#undef signals
#define slots Q_SLOTS
#define signals Q_SIGNALS
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qscilexerproperties.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>
#pragma pop_macro("signals")
#pragma pop_macro("slots")
