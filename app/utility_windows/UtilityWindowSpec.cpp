// SPDX-License-Identifier: MIT
#include "utility_windows/UtilityWindowSpec.h"

namespace qrv {

std::optional<UtilityWindowSpec> utilityWindowSpec(const QString& id)
{
    if (id == UtilityWindowId::permissions)
        return UtilityWindowSpec{QStringLiteral("permissions_title"), QSize(460, 340), QSize(500, 390)};
    if (id == UtilityWindowId::help)
        return UtilityWindowSpec{QStringLiteral("help_title"), QSize(500, 420), QSize(540, 560)};
    if (id == UtilityWindowId::openAIKeyHelp)
        return UtilityWindowSpec{QStringLiteral("openai_key_help.title"), QSize(500, 320), QSize(540, 380)};
    if (id == UtilityWindowId::licenseAgreement)
        return UtilityWindowSpec{QStringLiteral("legal.license_agreement"), QSize(520, 360), QSize(640, 520)};
    if (id == UtilityWindowId::thirdPartyNotices)
        return UtilityWindowSpec{QStringLiteral("legal.third_party_notices"), QSize(520, 360), QSize(640, 520)};
    return std::nullopt;
}

} // namespace qrv
