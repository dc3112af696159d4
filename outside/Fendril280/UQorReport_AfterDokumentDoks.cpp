/*
 * Gives the two static hooks of this never-instantiated class their single definition.
 */
#include "outside/Fendril280/UQorReport_AfterDokumentDoks.h"

Hook<void(TQorQuery2*, QObject*, const QString&, bool, bool)> TQorReport_AfterDokumentDoks::_FillQueryParamsWithFormValues;
Hook<QString(QObject*, const QString&)> TQorReport_AfterDokumentDoks::_FillQuery_GetFullNameAndSubSources;
