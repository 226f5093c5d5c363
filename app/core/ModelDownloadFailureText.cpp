// SPDX-License-Identifier: MIT
#include "core/ModelDownloadFailureText.h"

#include "core/Localizer.h"
#include "core/NetworkFailureText.h"

namespace qrv {

namespace {

QString kindSuffix(DownloadedModelKind kind)
{
    return kind == DownloadedModelKind::speech ? QStringLiteral(".speech") : QStringLiteral(".translation");
}

} // namespace

QString modelDownloadFailureText(const ModelDownloader::Failure& failure, DownloadedModelKind kind,
                                 InterfaceLanguage language, const QString& modelName)
{
    if (failure.isNotOnServer())
        return localizedString(QStringLiteral("model.download.not_on_server") + kindSuffix(kind), language);
    if (failure.kind == ModelDownloader::FailureKind::NoSpace)
        return notEnoughSpaceText(failure.neededBytes, failure.availableBytes, language);
    const QString suffix = kindSuffix(kind);
    if (failure.network != NetworkFailure::none) {
        const QString sentence = networkFailureText(failure.network, language);
        if (modelName.isEmpty())
            return localizedString(QStringLiteral("model.download.failed_network") + suffix, language).arg(sentence);
        return localizedString(QStringLiteral("model.download.failed_named_network") + suffix, language)
            .arg(modelName, sentence);
    }
    if (modelName.isEmpty())
        return localizedString(QStringLiteral("model.download.failed") + suffix, language);
    return localizedString(QStringLiteral("model.download.failed_named") + suffix, language).arg(modelName);
}

bool modelDownloadRetryMayHelp(const ModelDownloader::Failure& failure)
{
    return !failure.isNotOnServer() && failure.kind != ModelDownloader::FailureKind::NoSpace
           && !networkFailureLasts(failure.network);
}

QString modelDownloadFailureLine(const ModelDownloader::Failure& failure, DownloadedModelKind kind,
                                 InterfaceLanguage language, const QString& modelName)
{
    const QString what = modelDownloadFailureText(failure, kind, language, modelName);
    // A transport failure's sentence says what to do itself.
    if (!modelDownloadRetryMayHelp(failure) || failure.network != NetworkFailure::none)
        return what;
    return what + u' ' + localizedString(QStringLiteral("model.download.try_again"), language);
}

QString modelDownloadFailureTooltip(const ModelDownloader::Failure& failure, InterfaceLanguage language)
{
    using Kind = ModelDownloader::FailureKind;
    // A transport failure is told whole by the line.
    if (failure.network != NetworkFailure::none)
        return {};
    const auto text = [language](const char* key) { return localizedString(QString::fromLatin1(key), language); };
    switch (failure.kind) {
    case Kind::HttpStatus:
        if (failure.fileName.isEmpty())
            return {};
        return text("model.download.server_answered").arg(failure.httpStatus).arg(failure.fileName);
    case Kind::Write:
        // The system's own words say why ("Permission denied").
        return text("model.download.write_failed").arg(failure.path, failure.detail);
    case Kind::Rename:
        return text("model.download.rename_failed").arg(failure.path);
    case Kind::Remove:
        return text("whisper.status.could_not_remove").arg(failure.path);
    case Kind::Prepare:
        return text("model.download.prepare_failed").arg(failure.path);
    case Kind::Rejected:
        return text("model.download.not_a_model").arg(failure.fileName);
    case Kind::Misplaced:
        return text("model.download.resumed_wrong_place").arg(failure.fileName);
    case Kind::Oversized:
        return text("model.download.oversized").arg(failure.fileName);
    case Kind::None:
    case Kind::Network:
    case Kind::Stalled:
    case Kind::Incomplete:
    case Kind::NoSpace:
        break;
    }
    return {};
}

} // namespace qrv
