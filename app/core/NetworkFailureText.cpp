// SPDX-License-Identifier: MIT
#include "core/NetworkFailureText.h"

#include "core/Localizer.h"

namespace qrv {

QString networkFailureKey(NetworkFailure failure, NetworkPeer peer)
{
    const bool openAI = peer == NetworkPeer::openAI;
    switch (failure) {
    case NetworkFailure::none:
        return {};
    case NetworkFailure::certificateNotTrusted:
        return QStringLiteral("network.failure.certificate");
    case NetworkFailure::tlsFailed:
        return QStringLiteral("network.failure.tls");
    case NetworkFailure::proxyNeedsPassword:
        return QStringLiteral("network.failure.proxy_password");
    case NetworkFailure::proxyRefused:
        return QStringLiteral("network.failure.proxy_refused");
    case NetworkFailure::notHttp:
        return QStringLiteral("network.failure.not_http");
    case NetworkFailure::closedEarly:
        return openAI ? QStringLiteral("transcription.error.cut_off") : QStringLiteral("network.failure.closed_early");
    case NetworkFailure::closedWithoutAnswer:
        return QStringLiteral("network.failure.closed_without_answer");
    case NetworkFailure::timedOut:
        return openAI ? QStringLiteral("transcription.error.timeout") : QStringLiteral("network.failure.timed_out");
    case NetworkFailure::cannotConnect:
        return QStringLiteral("network.failure.cannot_connect");
    case NetworkFailure::cannotResolve:
        return QStringLiteral("network.failure.cannot_resolve");
    case NetworkFailure::proxyUnreachable:
        return QStringLiteral("network.failure.proxy_unreachable");
    case NetworkFailure::proxyUnusable:
        return QStringLiteral("network.failure.proxy_unusable");
    case NetworkFailure::tooLarge:
        return QStringLiteral("network.failure.too_large");
    case NetworkFailure::redirectRefused:
        return QStringLiteral("network.failure.redirect");
    case NetworkFailure::requestUnsendable:
    case NetworkFailure::other:
        return QStringLiteral("network.failure.other");
    }
    return QStringLiteral("network.failure.other");
}

QString networkFailureText(NetworkFailure failure, InterfaceLanguage language, NetworkPeer peer)
{
    const QString key = networkFailureKey(failure, peer);
    return key.isEmpty() ? QString() : localizedString(key, language);
}

} // namespace qrv
