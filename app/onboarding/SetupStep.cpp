// SPDX-License-Identifier: MIT
#include "onboarding/SetupStep.h"

namespace qrv {

QString setupStepTitleKey(SetupStep step)
{
    switch (step) {
    case SetupStep::welcome:
        return QStringLiteral("setup.step.welcome");
    case SetupStep::license:
        return QStringLiteral("setup.step.license");
    case SetupStep::permissions:
        return QStringLiteral("setup.step.permissions");
    case SetupStep::mode:
        return QStringLiteral("setup.step.mode");
    case SetupStep::localModel:
        return QStringLiteral("setup.step.local");
    case SetupStep::localDownload:
        return QStringLiteral("setup.step.local_download");
    case SetupStep::offerCloud:
        return QStringLiteral("setup.step.offer_cloud");
    case SetupStep::offerLocal:
        return QStringLiteral("setup.step.offer_local");
    case SetupStep::translation:
        return QStringLiteral("setup.step.translation");
    case SetupStep::cloudKey:
        return QStringLiteral("setup.step.cloud");
    case SetupStep::finish:
        return QStringLiteral("setup.step.finish");
    }
    return QString();
}

std::optional<SetupRequirement> setupStepRequirement(SetupStep step)
{
    switch (step) {
    case SetupStep::license:
        return SetupRequirement::licenseAgreement;
    case SetupStep::permissions:
        return SetupRequirement::permissions;
    case SetupStep::mode:
        return SetupRequirement::usageMode;
    case SetupStep::localDownload:
        return SetupRequirement::localModelInstalled;
    case SetupStep::cloudKey:
        return SetupRequirement::openAIKey;
    default:
        return std::nullopt;
    }
}

QString setupPrimaryActionTitleKey(SetupStep step)
{
    switch (step) {
    case SetupStep::offerCloud:
    case SetupStep::offerLocal:
        return QStringLiteral("setup.do_later");
    case SetupStep::finish:
        return QStringLiteral("setup.finish.button");
    default:
        return QStringLiteral("setup.next");
    }
}

QList<SetupStep> setupSteps(std::optional<SetupMode> decidingMode, LocalModelSupport support, OfferTaken cloudOffer,
                            OfferTaken localOffer)
{
    QList<SetupStep> steps{SetupStep::welcome, SetupStep::license, SetupStep::permissions, SetupStep::mode};
    const bool supported = support == LocalModelSupport::supported;
    if (decidingMode == SetupMode::cloud) {
        steps << SetupStep::cloudKey;
        if (supported) {
            steps << SetupStep::offerLocal;
            if (localOffer == OfferTaken::yes)
                steps << SetupStep::localModel << SetupStep::localDownload << SetupStep::translation;
        }
    } else if (decidingMode == SetupMode::local) {
        if (supported) {
            steps << SetupStep::localModel << SetupStep::localDownload << SetupStep::offerCloud;
            if (cloudOffer == OfferTaken::yes)
                steps << SetupStep::cloudKey;
            steps << SetupStep::translation;
        } else {
            steps << SetupStep::cloudKey;
        }
    }
    steps << SetupStep::finish;
    return steps;
}

} // namespace qrv
