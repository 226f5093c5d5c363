// SPDX-License-Identifier: MIT
#pragma once

#include "core/MarkdownFormattingMode.h"
#include "projects/ProjectFileMarker.h"

#include <QString>

namespace qrv::InsertionText {

// A clipboard text as it goes into a dictation: set off by an empty line on
// each side; in the markdown modes code becomes a fenced block and prose a
// quotation, while lists and fenced text stay as they are.
QString clipboardInsertionText(const QString& text, MarkdownFormattingMode mode);

bool looksLikeList(const QString& text);
bool looksLikeCode(const QString& text);

// The inserted text as one line of at most 180 characters.
QString insertionPreview(const QString& text);

// Markers by time offset, ascending; equal offsets keep their order.
void sortMarkersByTime(ProjectFileMarkers& markers);

// The text of a result made of markers only: their texts in time order,
// trimmed, empty ones left out, one per line.
QString markerOnlyText(const ProjectFileMarkers& markers);

// Text cut to `count` user-perceived characters.
QString leftCharacters(const QString& text, qsizetype count);
// The number of user-perceived characters.
qsizetype characterCount(const QString& text);

} // namespace qrv::InsertionText
