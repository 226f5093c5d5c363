// SPDX-License-Identifier: MIT
#include "processing/AliasDictionaryCategory.h"

#include "core/DictionaryCategoryIds.h"

namespace qrv {

const QList<AliasDictionaryCategory>& AliasDictionaryCategory::all()
{
    static const QList<AliasDictionaryCategory> categories{
        {QStringLiteral("development"), QStringLiteral("dictionary.development")},
        {QStringLiteral("ai-llm"), QStringLiteral("dictionary.ai_llm")},
        {QStringLiteral("product"), QStringLiteral("dictionary.product")},
        {QStringLiteral("design"), QStringLiteral("dictionary.design")},
        {QStringLiteral("marketing"), QStringLiteral("dictionary.marketing")},
        {QStringLiteral("security"), QStringLiteral("dictionary.security")},
        {QStringLiteral("infrastructure"), QStringLiteral("dictionary.infrastructure")},
    };
    return categories;
}

QString AliasDictionaryCategory::canonicalID(const QString& id)
{
    return canonicalDictionaryCategoryId(id);
}

} // namespace qrv
