// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

namespace qrv {

// A term-dictionary category: its id (what the preference "enabledDictionaries"
// stores) and the localisation key of its title.
struct AliasDictionaryCategory {
    QString id;
    QString nameKey;

    bool operator==(const AliasDictionaryCategory&) const = default;

    // The seven categories, in the order the settings window shows them.
    static const QList<AliasDictionaryCategory>& all();

    // Maps the ids written by earlier versions ("developer", "aiPrompting",
    // "productManager", "designer") to today's; any other id passes through.
    static QString canonicalID(const QString& id);
};

} // namespace qrv
