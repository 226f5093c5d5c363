// SPDX-License-Identifier: MIT
#pragma once

#include "processing/DictionaryAlias.h"

#include <QHash>
#include <QList>
#include <QString>

#include <initializer_list>

namespace qrv {

// The built-in term packs, one per category id and recognition language.
// Each set is built from constant data on first use (thread-safe) and never
// changes afterwards.
using AliasPacks = QHash<QString, QList<DictionaryAlias>>;

const AliasPacks& englishAliasPacks();
const AliasPacks& russianAliasPacks();
const AliasPacks& ukrainianAliasPacks();

namespace aliaspacks {

// The constant form of a row, as the pack sources write it (UTF-8).
struct Row {
    const char* canonical;
    std::initializer_list<const char*> aliases;
};

QList<DictionaryAlias> build(std::initializer_list<Row> rows);

} // namespace aliaspacks
} // namespace qrv
