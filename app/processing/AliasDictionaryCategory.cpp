// SPDX-License-Identifier: MIT
#include "processing/AliasDictionaryCategory.h"

namespace qrv {

const QList<AliasDictionaryCategory>& AliasDictionaryCategory::all()
{
    static const QList<AliasDictionaryCategory> categories {
        { QStringLiteral("development"), QStringLiteral("dictionary.development") },
        { QStringLiteral("ai-llm"), QStringLiteral("dictionary.ai_llm") },
        { QStringLiteral("product"), QStringLiteral("dictionary.product") },
        { QStringLiteral("design"), QStringLiteral("dictionary.design") },
        { QStringLiteral("marketing"), QStringLiteral("dictionary.marketing") },
        { QStringLiteral("security"), QStringLiteral("dictionary.security") },
        { QStringLiteral("infrastructure"), QStringLiteral("dictionary.infrastructure") },
    };
    return categories;
}

QString AliasDictionaryCategory::canonicalID(const QString& id)
{
    if (id == QLatin1String("developer"))
        return QStringLiteral("development");
    if (id == QLatin1String("aiPrompting"))
        return QStringLiteral("ai-llm");
    if (id == QLatin1String("productManager"))
        return QStringLiteral("product");
    if (id == QLatin1String("designer"))
        return QStringLiteral("design");
    return id;
}

} // namespace qrv
