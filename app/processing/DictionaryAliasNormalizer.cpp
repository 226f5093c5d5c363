// SPDX-License-Identifier: MIT
#include "processing/DictionaryAliasNormalizer.h"

#include "processing/AliasDictionaryCategory.h"
#include "processing/AliasPacks.h"
#include "processing/PhraseTrie.h"
#include "processing/TextClasses.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QTextBoundaryFinder>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace qrv {

namespace {

const AliasPacks* packsFor(RecognitionLanguage language)
{
    switch (language) {
    case RecognitionLanguage::russian:
        return &russianAliasPacks();
    case RecognitionLanguage::english:
        return &englishAliasPacks();
    case RecognitionLanguage::ukrainian:
        return &ukrainianAliasPacks();
    case RecognitionLanguage::automatic:
        return nullptr;
    }
    return nullptr;
}

icu::UnicodeString toIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Case and diacritics folded together: "Мёрж" and "мерж", "й" and "и",
// "ї" and "і", "é" and "e" give the same key.
QString foldedKey(const QString& alias)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status))
        return alias.toCaseFolded();
    const icu::UnicodeString decomposed = nfd->normalize(toIcu(alias), status);
    if (U_FAILURE(status))
        return alias.toCaseFolded();
    icu::UnicodeString stripped;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK)
            stripped.append(c);
        i += U16_LENGTH(c);
    }
    stripped.foldCase(U_FOLD_CASE_DEFAULT);
    return fromIcu(stripped);
}

qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

// What one category list needs for rewriting: the ranked entries and the
// tries over their aliases and over every canonical form of the rows.
struct Matcher {
    QList<DictionaryAliasNormalizer::Entry> entries;
    PhraseTrie aliases;
    PhraseTrie canonicals;
};

std::shared_ptr<const Matcher> buildMatcher(const QStringList& categoryIDs, RecognitionLanguage language)
{
    auto matcher = std::make_shared<Matcher>();
    const QList<DictionaryAlias> rows = DictionaryAliasNormalizer::builtInAliases(categoryIDs, language);
    matcher->entries = DictionaryAliasNormalizer::entries(rows);
    for (qsizetype i = 0; i < matcher->entries.size(); ++i)
        matcher->aliases.insert(matcher->entries.at(i).alias, static_cast<int>(i));
    QSet<QString> seen;
    for (const DictionaryAlias& row : rows) {
        if (!seen.contains(row.canonical)) {
            seen.insert(row.canonical);
            matcher->canonicals.insert(row.canonical, 0);
        }
    }
    return matcher;
}

// Built once per category list and language: the packs never change.
std::shared_ptr<const Matcher> matcherFor(const QStringList& categoryIDs, RecognitionLanguage language)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const Matcher>> cache;
    const QString key = rawValue(language) + QLatin1Char('|') + categoryIDs.join(QLatin1Char(','));
    {
        QMutexLocker lock(&mutex);
        if (const auto it = cache.constFind(key); it != cache.constEnd())
            return it.value();
    }
    auto matcher = buildMatcher(categoryIDs, language);
    QMutexLocker lock(&mutex);
    if (cache.size() > 256)
        cache.clear(); // category lists are few; this only bounds a pathological caller
    cache.insert(key, matcher);
    return matcher;
}

} // namespace

QList<DictionaryAlias> DictionaryAliasNormalizer::pack(const QString& categoryID, RecognitionLanguage language)
{
    const AliasPacks* packs = packsFor(language);
    if (!packs)
        return {};
    return packs->value(AliasDictionaryCategory::canonicalID(categoryID));
}

QList<DictionaryAlias> DictionaryAliasNormalizer::builtInAliases(const QStringList& categoryIDs,
                                                                 RecognitionLanguage language)
{
    QList<DictionaryAlias> rows;
    for (const QString& id : categoryIDs)
        rows += pack(id, language);
    return rows;
}

QList<DictionaryAliasNormalizer::Entry> DictionaryAliasNormalizer::entries(const QList<DictionaryAlias>& rows)
{
    struct Ranked {
        Entry entry;
        qsizetype length;
        QList<uint> composed;
    };
    std::vector<Ranked> ranked;
    QSet<QString> seenKeys;
    for (const DictionaryAlias& row : rows) {
        for (const QString& stored : row.aliases) {
            const QString alias = text::trimmed(stored);
            if (alias.isEmpty())
                continue;
            if (alias.compare(row.canonical, Qt::CaseInsensitive) == 0)
                continue; // a mere change of letter case
            const QString key = foldedKey(alias);
            if (seenKeys.contains(key))
                continue; // the first row that claims an alias keeps it
            seenKeys.insert(key);
            ranked.push_back({{alias, row.canonical},
                              graphemeCount(alias),
                              alias.normalized(QString::NormalizationForm_C).toUcs4()});
        }
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.length != b.length)
            return a.length > b.length;
        return a.composed < b.composed;
    });
    QList<Entry> result;
    result.reserve(static_cast<qsizetype>(ranked.size()));
    for (Ranked& r : ranked)
        result.append(std::move(r.entry));
    return result;
}

DictionaryAliasNormalizer::Result DictionaryAliasNormalizer::apply(const QString& text, const QStringList& categoryIDs,
                                                                   RecognitionLanguage language)
{
    Result result;
    result.text = text::trimmed(text);
    if (result.text.isEmpty() || categoryIDs.isEmpty() || language == RecognitionLanguage::automatic)
        return result;
    const std::shared_ptr<const Matcher> matcher = matcherFor(categoryIDs, language);
    if (matcher->entries.isEmpty())
        return result;
    const QString& source = result.text;

    std::vector<PhraseTrie::Occurrence> found = matcher->aliases.findAll(source, PhraseTrie::Bounds::WholeWords);
    if (found.empty())
        return result;
    const std::vector<PhraseTrie::Occurrence> canonicals = matcher->canonicals.findAll(source,
                                                                                       PhraseTrie::Bounds::WordEdges);

    // An alias may cover a canonical form (it then replaces it, as "rest api"
    // covers "rest"), but may not cut into one ("readme" in "README.md").
    qsizetype longestCanonical = 0;
    for (const PhraseTrie::Occurrence& c : canonicals)
        longestCanonical = std::max(longestCanonical, c.end - c.start);
    auto cutsIntoCanonical = [&](const PhraseTrie::Occurrence& m) {
        // Occurrences come ordered by start: only those that start within
        // reach of the alias can overlap it.
        auto c = std::lower_bound(canonicals.begin(), canonicals.end(), m.start - longestCanonical,
                                  [](const PhraseTrie::Occurrence& o, qsizetype start) { return o.start < start; });
        for (; c != canonicals.end() && c->start < m.end; ++c) {
            const bool overlaps = m.start < c->end;
            const bool covered = m.start <= c->start && c->end <= m.end;
            if (overlaps && !covered)
                return true;
        }
        return false;
    };

    // Longest alias first (the entries' rank), then left to right; an
    // occurrence that overlaps one already taken is skipped.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.value != b.value ? a.value < b.value : a.start < b.start;
    });
    std::vector<PhraseTrie::Occurrence> taken;
    std::vector<bool> covered(static_cast<size_t>(source.size()), false);
    QList<qint64> counts(matcher->entries.size(), 0);
    for (const PhraseTrie::Occurrence& m : found) {
        bool free = true;
        for (qsizetype i = m.start; i < m.end && free; ++i)
            free = !covered[static_cast<size_t>(i)];
        if (!free || cutsIntoCanonical(m))
            continue;
        for (qsizetype i = m.start; i < m.end; ++i)
            covered[static_cast<size_t>(i)] = true;
        taken.push_back(m);
        ++counts[m.value];
    }
    if (taken.empty())
        return result;

    std::sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    QString rewritten;
    rewritten.reserve(source.size() + 16);
    qsizetype copied = 0;
    for (const PhraseTrie::Occurrence& m : taken) {
        rewritten += QStringView(source).mid(copied, m.start - copied);
        rewritten += matcher->entries.at(m.value).canonical;
        copied = m.end;
    }
    rewritten += QStringView(source).mid(copied);

    for (qsizetype i = 0; i < counts.size(); ++i) {
        if (counts.at(i) > 0) {
            const Entry& e = matcher->entries.at(i);
            result.replacements.append({e.alias, e.canonical, counts.at(i)});
        }
    }
    result.text = rewritten;
    return result;
}

qsizetype DictionaryAliasNormalizer::aliasCount(const QString& categoryID, RecognitionLanguage language)
{
    qsizetype count = 0;
    for (const DictionaryAlias& row : pack(categoryID, language))
        count += row.aliases.size();
    return count;
}

} // namespace qrv
