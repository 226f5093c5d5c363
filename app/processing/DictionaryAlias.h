// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace qrv {

// One row of a term pack: the written form and the spoken or misrecognised
// forms that stand for it, in stored order.
struct DictionaryAlias {
    QString canonical;
    QStringList aliases;

    bool operator==(const DictionaryAlias&) const = default;
};

// One applied replacement: the alias (trimmed), the form written in its
// place, and how many occurrences were replaced.
struct DictionaryAliasReplacement {
    QString alias;
    QString canonical;
    qint64 count = 0;

    bool operator==(const DictionaryAliasReplacement&) const = default;
};

} // namespace qrv
