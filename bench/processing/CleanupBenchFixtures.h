// SPDX-License-Identifier: MIT
// What the clean-up benchmarks share: every term dictionary turned on, and a
// rules file holding the default exclusion rules.
#pragma once

#include "processing/AliasDictionaryCategory.h"
#include "processing/TranscriptionFilterStore.h"

#include <QStringList>
#include <QTemporaryDir>

namespace qrv::bench {

// The ids of every term dictionary.
inline QStringList allCategories()
{
    QStringList ids;
    for (const AliasDictionaryCategory& category : AliasDictionaryCategory::all())
        ids.append(category.id);
    return ids;
}

// A rules file in a temporary folder, holding the defaults once constructed.
struct RulesFile {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("transcription_filters.json"));
    RulesFile() { TranscriptionFilterStore::loadRules(path); } // writes the defaults
};

} // namespace qrv::bench
