// SPDX-License-Identifier: MIT
#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>

#include <optional>

namespace qrv {

// The order of names and paths in project lists: the user's locale,
// case-insensitive, without numeric ordering (a10 before a2). Under the
// plain "C" locale, where the collator compares code points with case,
// case-folded text is compared instead, so the order stays case-insensitive.
// Equal names (README and readme) compare as 0; stable sorts keep their order.
//
// Not thread-safe: each thread (each walk) makes its own.
class ProjectNameOrder final {
public:
    ProjectNameOrder();

    int compare(const QString& a, const QString& b) const;

    // A key to compare many names quickly.
    struct Key {
        std::optional<QCollatorSortKey> collated;
        QString folded;
        int compare(const Key& other) const
        {
            return collated ? collated->compare(*other.collated) : folded.compare(other.folded);
        }
    };
    Key key(const QString& name) const;

private:
    QCollator m_collator;
    bool m_plain = false;
};

} // namespace qrv
