#pragma once
// Recurring executions: what the cycle list and the single-cycle editor share (the
// defaults of a new cycle, the both-or-neither rule before a post, the row colours of the
// list) and the run of all due cycles.
#include <QRgb>
#include <QVariant>
#include <optional>

class TDataSet;
class TQorDatabase;
class TUserRights;

namespace UFormCycles {

// After an insert: active, every month, once per interval, 14 days lead time.
void SetNewCycleDefaults(TDataSet& cycles);
// Before a post: when exactly one of cyc_multi (as text) and cyc_interval is empty, both
// are cleared, so that a cycle has both or neither.
void BothOrNeither(TDataSet& cycles);

// The background of a row of the list as RGB: the source not found (deleted NULL)
// 252/199/124, the source deleted 247/182/166, an inactive cycle 200/200/200; none else.
std::optional<QRgb> RowColour(const QVariant& deleted, bool active);

// Runs all due cycles now ("SELECT autoVertrag();" then "SELECT exeCycles();"), for an
// administrator only: anyone else gets the access error and nothing runs.
void RunAllCycles(TQorDatabase& db, const TUserRights& rights);

} // namespace UFormCycles
