// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace qrv {

// The kind of a feedback report. The raw value is what the request's "type"
// member carries.
enum class FeedbackType { bugReport, featureRequest };

inline constexpr std::array<FeedbackType, 2> kAllFeedbackTypes{FeedbackType::bugReport, FeedbackType::featureRequest};

// "bug_report" or "feature_request".
QString feedbackTypeRawValue(FeedbackType type);
// Only the two raw values exactly as written; any other text gives nothing.
std::optional<FeedbackType> feedbackTypeFromRawValue(QStringView raw);
// The display title: the text of "feedback.type.<raw value>".
QString feedbackTypeTitle(FeedbackType type, InterfaceLanguage language);

} // namespace qrv
