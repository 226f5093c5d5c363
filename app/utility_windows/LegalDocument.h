// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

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

// The whole document as UTF-8 text, read from `resourcePath`; when the file
// is missing, unreadable or not valid UTF-8, the localised
// "legal.document_unavailable" text in `language`.
QString legalDocumentText(LegalDocument document, InterfaceLanguage language);

// The same for a file at `path` (the resource path above, or another file
// in tests).
QString legalDocumentText(const QString& path, InterfaceLanguage language);

} // namespace qrv
