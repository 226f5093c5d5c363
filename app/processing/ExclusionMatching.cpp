// SPDX-License-Identifier: MIT
#include "processing/ExclusionMatching.h"

#include "processing/IcuRegex.h"
#include "processing/TextClasses.h"

#include <QStringList>

#include <vector>

namespace qrv::ExclusionMatching {

namespace {

using Mode = TranscriptionExclusionMatchMode;
using Action = TranscriptionExclusionAction;

// The normalised text with what every match test needs of it, computed once:
// its words, so that finding a phrase as whole words compares words rather
// than searching through the text.
struct PreparedText {
    explicit PreparedText(QString normalized) : text(std::move(normalized))
    {
        if (text.isEmpty())
            return;
        const QStringView view(text);
        // A long text has tens of thousands of words: the list is sized once
        // rather than grown and copied step by step.
        words.reserve(static_cast<size_t>(view.count(QLatin1Char(' ')) + 1));
        qsizetype start = 0;
        for (qsizetype i = 0; i <= view.size(); ++i) {
            if (i == view.size() || view.at(i) == QLatin1Char(' ')) {
                words.push_back(view.mid(start, i - start));
                start = i + 1;
            }
        }
    }
    QString text;
    std::vector<QStringView> words;
};

// Whether the words of `phrase` stand one after another in the text.
bool containsWords(const PreparedText& t, const QString& phrase)
{
    const QList<QStringView> phraseWords = QStringView(phrase).split(QLatin1Char(' '));
    const auto count = static_cast<size_t>(phraseWords.size());
    if (count > t.words.size())
        return false;
    for (size_t start = 0; start + count <= t.words.size(); ++start) {
        bool all = true;
        for (size_t k = 0; k < count && all; ++k) {
            const QStringView word = t.words[start + k];
            const QStringView wanted = phraseWords.at(static_cast<qsizetype>(k));
            all = word.size() == wanted.size() && word == wanted;
        }
        if (all)
            return true;
    }
    return false;
}

bool matchesPrepared(TranscriptionExclusionMatchMode mode, const PreparedText& t, const QString& phrase)
{
    if (t.text.isEmpty() || phrase.isEmpty())
        return false;
    const QStringView text(t.text);
    const bool whole = text == phrase;
    auto endsWithWords = [&] {
        return text.size() > phrase.size() && text.endsWith(phrase)
               && text.at(text.size() - phrase.size() - 1) == QLatin1Char(' ');
    };
    auto startsWithWords = [&] {
        return text.size() > phrase.size() && text.startsWith(phrase) && text.at(phrase.size()) == QLatin1Char(' ');
    };
    switch (mode) {
    case Mode::anywhere:
        return containsWords(t, phrase);
    case Mode::tailOnly:
        return whole || endsWithWords();
    case Mode::headOnly:
        return whole || startsWithWords();
    case Mode::edgeOnly:
        return whole || startsWithWords() || endsWithWords();
    case Mode::fullMatchOnly:
        return whole;
    case Mode::shortResultOnly:
        return t.words.size() <= 7 && containsWords(t, phrase);
    }
    return false;
}

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ');
}

// Removes the given ranges from `text`. Where a cut leaves two or more spaces
// side by side, they become one; spaces elsewhere are left as dictated.
QString cutOut(const QString& text, const std::vector<IcuRegex::Match>& matches)
{
    QString out;
    out.reserve(text.size());
    bool atCut = false;
    auto appendPiece = [&](QStringView piece) {
        if (atCut) {
            if (piece.isEmpty())
                return; // two cuts side by side: the junction is still open
            qsizetype trailing = 0;
            while (trailing < out.size() && isSpace(out.at(out.size() - 1 - trailing)))
                ++trailing;
            qsizetype leading = 0;
            while (leading < piece.size() && isSpace(piece.at(leading)))
                ++leading;
            if (trailing + leading >= 2) {
                out.chop(trailing);
                out += QLatin1Char(' ');
                piece = piece.mid(leading);
            }
            atCut = false;
        }
        out += piece;
    };
    qsizetype copied = 0;
    for (const IcuRegex::Match& m : matches) {
        appendPiece(QStringView(text).mid(copied, m.whole.start - copied));
        atCut = true;
        copied = m.whole.end;
    }
    appendPiece(QStringView(text).mid(copied));
    if (atCut) {
        qsizetype trailing = 0;
        while (trailing < out.size() && isSpace(out.at(out.size() - 1 - trailing)))
            ++trailing;
        if (trailing >= 2) {
            out.chop(trailing);
            out += QLatin1Char(' ');
        }
    }
    return out;
}

// Each character of the phrase matches itself; a space matches any run of
// whitespace. Letters and digits stand as they are, everything else is
// written as a code-point escape, which ICU never reads as syntax.
QString escapedPhrase(const QString& phrase)
{
    QString escaped;
    const QList<uint> codePoints = phrase.toUcs4();
    for (const uint c : codePoints) {
        if (c == U' ') {
            escaped += QStringLiteral(R"(\s+)");
        } else if (text::isWordCharacter(c) && c != U'_') {
            escaped += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        } else {
            escaped += QStringLiteral("\\x{%1}").arg(c, 0, 16);
        }
    }
    return escaped;
}

} // namespace

QString normalize(const QString& text)
{
    // Lower-cased code point by code point; the one full lower-case mapping
    // that is not one-to-one (U+0130, capital I with dot) is spelled out.
    QString result(text.size() * 2, Qt::Uninitialized);
    QChar* out = result.data();
    QChar* const begin = out;
    bool inWord = false;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const char32_t c = text::codePointAt(text, i);
        i += c > 0xFFFF ? 2 : 1;
        if (!text::isAlphanumeric(c)) {
            inWord = false;
            continue;
        }
        if (!inWord && out != begin)
            *out++ = QLatin1Char(' ');
        inWord = true;
        if (c == 0x130) {
            *out++ = QLatin1Char('i');
            *out++ = QChar(0x307);
            continue;
        }
        const char32_t lower = QChar::toLower(c);
        if (lower > 0xFFFF) {
            *out++ = QChar(QChar::highSurrogate(lower));
            *out++ = QChar(QChar::lowSurrogate(lower));
        } else {
            *out++ = QChar(static_cast<char16_t>(lower));
        }
    }
    result.truncate(out - begin);
    return result;
}

TranscriptionProcessingResult apply(const QString& text, const QList<TranscriptionExclusionRule>& rules)
{
    TranscriptionProcessingResult result;
    result.originalText = text::trimmed(text);
    if (result.originalText.isEmpty())
        return result;

    const PreparedText normalizedText(normalize(result.originalText));
    struct Prepared {
        const TranscriptionExclusionRule* rule;
        QString normalizedPhrase;
    };
    std::vector<Prepared> prepared;
    prepared.reserve(static_cast<size_t>(rules.size()));
    for (const TranscriptionExclusionRule& rule : rules) {
        QString normalizedPhrase = normalize(rule.phrase);
        if (!normalizedPhrase.isEmpty())
            prepared.push_back({&rule, std::move(normalizedPhrase)});
    }

    QString current = result.originalText;
    for (const Prepared& p : prepared) {
        // The test always looks at the text as dictated, so a later rule
        // still sees words an earlier rule has cut.
        if (!matchesPrepared(p.rule->matchMode, normalizedText, p.normalizedPhrase))
            continue;
        if (!result.matchedExclusion)
            result.matchedExclusion = p.rule->phrase;
        if (p.rule->action == Action::cancelResult) {
            result.outputText.clear();
            result.isExcluded = true;
            result.matchedExclusion = p.rule->phrase;
            return result;
        }
        const auto regex = IcuRegex::cached(removalPattern(p.rule->phrase, p.rule->matchMode),
                                            IcuRegex::Case::Insensitive);
        if (!regex)
            continue;
        const auto found = regex->findAll(current);
        if (!found || found->empty())
            continue;
        current = text::trimmed(cutOut(current, *found));
    }

    if (!result.matchedExclusion) {
        // Name a phrase that is present but not where its mode wants it.
        for (const Prepared& p : prepared) {
            if (matchesPrepared(Mode::anywhere, normalizedText, p.normalizedPhrase)) {
                result.matchedExclusion = p.rule->phrase;
                break;
            }
        }
    }
    result.outputText = text::trimmed(current);
    return result;
}

bool matches(TranscriptionExclusionMatchMode mode, const QString& text, const QString& phrase)
{
    return matchesPrepared(mode, PreparedText(text), phrase);
}

QString removalPattern(const QString& phrase, TranscriptionExclusionMatchMode mode)
{
    const QString e = escapedPhrase(phrase);
    const QString before = QStringLiteral(R"((?<![\p{L}\p{N}_]))");
    const QString after = QStringLiteral(R"((?![\p{L}\p{N}_]))");
    const QString edgeRun = QStringLiteral(R"([\s\p{P}\p{S}]*)");
    switch (mode) {
    case Mode::anywhere:
    case Mode::fullMatchOnly:
    case Mode::shortResultOnly:
        return before + e + after;
    case Mode::tailOnly:
        return before + e + after + edgeRun + QLatin1Char('$');
    case Mode::headOnly:
        return QLatin1Char('^') + edgeRun + before + e + after;
    case Mode::edgeOnly:
        return QStringLiteral("(^") + edgeRun + before + e + after + QStringLiteral(")|(") + before + e + after
               + edgeRun + QStringLiteral("$)");
    }
    return before + e + after;
}

} // namespace qrv::ExclusionMatching
