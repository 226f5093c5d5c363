// SPDX-License-Identifier: MIT
#include "feedback/FeedbackType.h"

#include "core/Localizer.h"

namespace qrv {

QString feedbackTypeRawValue(FeedbackType type)
{
    switch (type) {
    case FeedbackType::bugReport:
        return QStringLiteral("bug_report");
    case FeedbackType::featureRequest:
        return QStringLiteral("feature_request");
    }
    return QStringLiteral("bug_report");
}

std::optional<FeedbackType> feedbackTypeFromRawValue(QStringView raw)
{
    for (FeedbackType type : kAllFeedbackTypes) {
        if (raw == feedbackTypeRawValue(type))
            return type;
    }
    return std::nullopt;
}

QString feedbackTypeTitle(FeedbackType type, InterfaceLanguage language)
{
    return localizedString(QStringLiteral("feedback.type.") + feedbackTypeRawValue(type), language);
}

} // namespace qrv
