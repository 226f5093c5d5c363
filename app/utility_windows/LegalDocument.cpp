// SPDX-License-Identifier: MIT
#include "utility_windows/LegalDocument.h"

#include "core/Localizer.h"

#include <QFile>
#include <QStringDecoder>

namespace qrv {

QString rawValue(LegalDocument document)
{
    switch (document) {
    case LegalDocument::licenseAgreement:
        return QStringLiteral("licenseAgreement");
    case LegalDocument::thirdPartyNotices:
        return QStringLiteral("thirdPartyNotices");
    }
    return {};
}

QString resourcePath(LegalDocument document)
{
    switch (document) {
    case LegalDocument::licenseAgreement:
        return QStringLiteral(":/legal/LICENSE");
    case LegalDocument::thirdPartyNotices:
        return QStringLiteral(":/legal/THIRD_PARTY_NOTICES");
    }
    return {};
}

QString titleKey(LegalDocument document)
{
    switch (document) {
    case LegalDocument::licenseAgreement:
        return QStringLiteral("legal.license_agreement");
    case LegalDocument::thirdPartyNotices:
        return QStringLiteral("legal.third_party_notices");
    }
    return {};
}

QString legalDocumentText(LegalDocument document, InterfaceLanguage language)
{
    return legalDocumentText(resourcePath(document), language);
}

QString legalDocumentText(const QString& path, InterfaceLanguage language)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (file.error() == QFileDevice::NoError) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString text = decoder.decode(bytes);
            if (!decoder.hasError())
                return text;
        }
    }
    return localizedString(QStringLiteral("legal.document_unavailable"), language);
}

} // namespace qrv
