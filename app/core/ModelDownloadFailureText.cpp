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
                                 InterfaceLanguage language)
{
    if (failure.isNotOnServer())
        return localizedString(QStringLiteral("model.download.not_on_server") + kindSuffix(kind), language);
    if (failure.kind == ModelDownloader::FailureKind::NoSpace)
        return notEnoughSpaceText(failure.neededBytes, failure.availableBytes, language);
    if (failure.network != NetworkFailure::none)
        return localizedString(QStringLiteral("model.download.failed_network") + kindSuffix(kind), language)
            .arg(networkFailureText(failure.network, language));
    return localizedString(QStringLiteral("model.download.failed") + kindSuffix(kind), language);
}

bool modelDownloadRetryMayHelp(const ModelDownloader::Failure& failure)
{
    return !failure.isNotOnServer() && failure.kind != ModelDownloader::FailureKind::NoSpace
           && !networkFailureLasts(failure.network);
}

QString modelDownloadFailureLine(const ModelDownloader::Failure& failure, DownloadedModelKind kind,
                                 InterfaceLanguage language)
{
    const QString what = modelDownloadFailureText(failure, kind, language);
    // A transport failure's sentence says what to do itself.
    if (!modelDownloadRetryMayHelp(failure) || failure.network != NetworkFailure::none)
        return what;
    return what + u' ' + localizedString(QStringLiteral("model.download.try_again"), language);
}

QString modelDownloadFailureTooltip(const ModelDownloader::Failure& failure, const QString& englishDetail,
                                    InterfaceLanguage language)
{
    // A transport failure is told whole by the line.
    if (failure.network != NetworkFailure::none)
        return {};
    if (failure.kind != ModelDownloader::FailureKind::HttpStatus || failure.fileName.isEmpty())
        return englishDetail;
    return localizedString(QStringLiteral("model.download.server_answered"), language)
        .arg(failure.httpStatus)
        .arg(failure.fileName);
}

} // namespace qrv
