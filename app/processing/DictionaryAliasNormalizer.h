// SPDX-License-Identifier: MIT
#pragma once

#include "core/RecognitionLanguage.h"
#include "processing/DictionaryAlias.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qrv {

// Puts the written form of technical terms back into a dictated text: every
// whole-word occurrence of an alias of an enabled term category, in any
// letter case, becomes its canonical form ("open ai" -> "OpenAI").
//
// The text is rewritten in one pass over the dictated text: where aliases
// compete for the same words the longest alias wins, a canonical form that
// was inserted is never rewritten again, and an alias never rewrites part of
// a canonical form that already stands in the text ("readme" inside
// "README.md" stays as it is).
//
// No state beyond the built-in packs; every operation may run on any thread.
class DictionaryAliasNormalizer final {
public:
    DictionaryAliasNormalizer() = delete;

    // One usable alias: trimmed, and the canonical form it stands for.
    struct Entry {
        QString alias;
        QString canonical;
        bool operator==(const Entry&) const = default;
    };

    struct Result {
        QString text;
        QList<DictionaryAliasReplacement> replacements; // in the order the aliases rank
    };

    // The pack of a category (legacy ids mapped) for a language; empty for
    // an unknown id and for automatic.
    static QList<DictionaryAlias> pack(const QString& categoryID, RecognitionLanguage language);

    // The packs of the categories, joined in list order.
    static QList<DictionaryAlias> builtInAliases(const QStringList& categoryIDs, RecognitionLanguage language);

    // The aliases that rewriting uses, longest first: blank aliases, aliases
    // that differ from their canonical form only in letter case, and aliases
    // already seen (ignoring case and diacritics) are dropped.
    static QList<Entry> entries(const QList<DictionaryAlias>& rows);

    // Rewrites the trimmed text with the aliases of the categories.
    static Result apply(const QString& text, const QStringList& categoryIDs, RecognitionLanguage language);

    // The number of stored aliases of a pack, as the settings window shows it.
    static qsizetype aliasCount(const QString& categoryID, RecognitionLanguage language);
};

} // namespace qrv
