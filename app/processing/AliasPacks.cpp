// SPDX-License-Identifier: MIT
#include "processing/AliasPacks.h"

namespace qrv::aliaspacks {

QList<DictionaryAlias> build(std::initializer_list<Row> rows)
{
    QList<DictionaryAlias> pack;
    pack.reserve(static_cast<qsizetype>(rows.size()));
    for (const Row& row : rows) {
        DictionaryAlias alias{QString::fromUtf8(row.canonical), {}};
        alias.aliases.reserve(static_cast<qsizetype>(row.aliases.size()));
        for (const char* text : row.aliases)
            alias.aliases.append(QString::fromUtf8(text));
        pack.append(std::move(alias));
    }
    return pack;
}

} // namespace qrv::aliaspacks
