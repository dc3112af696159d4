#pragma once
#include "Brevant280Export.h"
// Tidying of XML: pruning empty nodes from a document in memory, and rewriting an XML file
// with one tag per line and three blanks of indentation per level. Offered to the modules.
#include <QDomDocument>
#include <QDomNode>
#include <QString>
#include <QStringList>

namespace UQorRtl::XMLUtils {

// Removes every empty node below the document's top level and every empty top-level node.
BREVANT280_EXPORT void RemoveEmptyNodes(QDomDocument& aDok);

// Removes, recursively, every empty node below aNode; aNode itself stays. A null node is ignored.
BREVANT280_EXPORT void RemoveIfEmpty(QDomNode aNode);

// Levels deeper than this are indented like this one.
inline constexpr int RedesignMaxIndentLevel = 32;

// Rewrites the file in place: every tag starts a line (an element whose closing tag follows
// its content or opening tag directly stays on one line), blank lines go, each string of
// aKillStrings is cut out, lines are CR LF. The file keeps the encoding it was read with
// (and its byte-order mark). False when the name is empty, the file does not exist, cannot
// be decoded or encoded without loss, or any step fails; a failed write leaves the file as it was.
BREVANT280_EXPORT bool RedesignXMLStruktur(const QString& aFileName, const QStringList* aKillStrings = nullptr);

} // namespace UQorRtl::XMLUtils
