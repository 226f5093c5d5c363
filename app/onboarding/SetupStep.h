// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qrv {

// The pages of the first-run setup, in their fixed order. Which of them a
// user walks through depends on the chosen mode, the machine and the offers
// taken (setupSteps()).
enum class SetupStep {
    welcome,
    license,
    permissions,
    mode,
    localModel,
    localDownload,
    offerCloud,
    offerLocal,
    translation,
    cloudKey,
    finish,
};

// How the user means to use the app: an on-device model or the cloud.
enum class SetupMode { local, cloud };

// What a step needs before the setup moves on from it; the page marks the
// control that satisfies it while it is highlighted.
enum class SetupRequirement { licenseAgreement, permissions, usageMode, localModelInstalled, openAIKey };

// The sidebar title of a step (a localisation key).
QString setupStepTitleKey(SetupStep step);

// What a step requires before the setup moves on, if anything.
std::optional<SetupRequirement> setupStepRequirement(SetupStep step);

// The title of the footer's primary button on a step (a localisation key).
QString setupPrimaryActionTitleKey(SetupStep step);

// Whether the machine runs local models.
enum class LocalModelSupport { unsupported, supported };

// Whether an offer of the other engine was taken.
enum class OfferTaken { no, yes };

// The steps, in order, for the deciding mode (the mode in force when the mode
// step was last left, else the current choice):
// - always welcome, license, permissions, mode;
// - cloud: the key, then (with local support) the local offer, and after a
//   taken offer the local model, its download and translation;
// - local with support: the model, its download, the cloud offer, the key
//   when that offer was taken, then translation; local without support: the key;
// - always finish last.
QList<SetupStep> setupSteps(std::optional<SetupMode> decidingMode, LocalModelSupport support, OfferTaken cloudOffer,
                            OfferTaken localOffer);

} // namespace qrv
