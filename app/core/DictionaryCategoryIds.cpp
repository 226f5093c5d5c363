// SPDX-License-Identifier: MIT
#include "core/DictionaryCategoryIds.h"

namespace qrv {

const QStringList& dictionaryCategoryIds()
{
    static const QStringList ids = {
        QStringLiteral("development"),    QStringLiteral("ai-llm"),    QStringLiteral("product"),
        QStringLiteral("design"),         QStringLiteral("marketing"), QStringLiteral("security"),
        QStringLiteral("infrastructure"),
    };
    return ids;
}

QString canonicalDictionaryCategoryId(const QString& id)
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
