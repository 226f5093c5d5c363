// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv {

// The two legal documents that ship in the app's resources and that the
// help window opens, each in a window of its own.
enum class LegalDocument {
    licenseAgreement,  // "licenseAgreement": the app's licence, ":/legal/LICENSE"
    thirdPartyNotices, // "thirdPartyNotices": ":/legal/THIRD_PARTY_NOTICES"
};

QString rawValue(LegalDocument document);
// The resource the text is read from.
QString resourcePath(LegalDocument document);
// The localisation key of the document's title.
QString titleKey(LegalDocument document);

// A legal document as read from its file: its whole text, or unavailable
// when the file is missing, unreadable or not valid UTF-8 (the window then
// says so in its own language).
struct LegalDocumentContent {
    enum class State { available, unavailable };
    State state = State::unavailable;
    QString text; // empty unless available
};

// The document read as UTF-8 from `resourcePath`.
LegalDocumentContent readLegalDocument(LegalDocument document);

// The same for a file at `path` (the resource path above, or another file
// in tests).
LegalDocumentContent readLegalDocument(const QString& path);

} // namespace qrv
