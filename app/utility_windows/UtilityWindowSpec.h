// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>
#include <QString>

#include <optional>

namespace qrv {

// The auxiliary windows the app opens, each known by an id. At most one
// window exists per id (see UtilityWindowRegistry).
namespace UtilityWindowId {
inline const QString help = QStringLiteral("help");
inline const QString permissions = QStringLiteral("permissions-onboarding");
inline const QString openAIKeyHelp = QStringLiteral("openai-key-help");
inline const QString licenseAgreement = QStringLiteral("legal-licenseAgreement");
inline const QString thirdPartyNotices = QStringLiteral("legal-thirdPartyNotices");
} // namespace UtilityWindowId

// How a window is opened: the localisation key of its title, its size and
// the size it may shrink to.
struct UtilityWindowSpec {
    QString titleKey;
    QSize minimumSize;
    QSize size;
};

// The spec of one of the ids above; nothing for an unknown id.
std::optional<UtilityWindowSpec> utilityWindowSpec(const QString& id);

} // namespace qrv
