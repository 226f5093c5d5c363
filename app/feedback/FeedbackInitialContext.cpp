// SPDX-License-Identifier: MIT
#include "feedback/FeedbackInitialContext.h"

#include "core/JsonWriting.h"

namespace qrv {

std::optional<QString> RecognitionFeedbackContext::transcript() const
{
    const QString text = item.text.trimmed();
    if (!text.isEmpty())
        return text;
    const QString raw = item.rawText.trimmed();
    if (!raw.isEmpty())
        return raw;
    return std::nullopt;
}

QString FeedbackInitialContext::id() const
{
    if (!m_recognition)
        return QStringLiteral("general");
    return QStringLiteral("recognition-") + json::uuidText(m_recognition->item.id);
}

} // namespace qrv
