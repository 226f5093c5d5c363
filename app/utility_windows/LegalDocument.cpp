// SPDX-License-Identifier: MIT
#include "utility_windows/LegalDocument.h"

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

LegalDocumentContent readLegalDocument(LegalDocument document)
{
    return readLegalDocument(resourcePath(document));
}

LegalDocumentContent readLegalDocument(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (file.error() == QFileDevice::NoError) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString text = decoder.decode(bytes);
            if (!decoder.hasError())
                return {LegalDocumentContent::State::available, text};
        }
    }
    return {LegalDocumentContent::State::unavailable, QString()};
}

} // namespace qrv
