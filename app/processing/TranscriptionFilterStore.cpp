// SPDX-License-Identifier: MIT
#include "processing/TranscriptionFilterStore.h"

#include "core/AppPaths.h"
#include "processing/IcuRegex.h"
#include "processing/ProcessingLog.h"
#include "processing/TextClasses.h"
#include "processing/TranscriptionFilterFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>

#include <array>

namespace qrv {

namespace {

using Mode = TranscriptionExclusionMatchMode;
using Action = TranscriptionExclusionAction;

const QString kFileName = QStringLiteral("transcription_filters.json");

// Normalised phrases that make a built-in rule discard a result when they
// open it, and phrases that are cut from its end.
const QSet<QString>& headPhrases()
{
    static const QSet<QString> phrases {
        QStringLiteral("редактор субтитров"), QStringLiteral("корректор"),
        QStringLiteral("продолжение следует"), QStringLiteral("спасибо за просмотр"),
        QStringLiteral("пишите в комментариях"),
    };
    return phrases;
}

const QSet<QString>& tailPhrases()
{
    static const QSet<QString> phrases {
        QStringLiteral("to be continued"), QStringLiteral("далі буде"),
        QStringLiteral("продовження буде"), QStringLiteral("спасибо за внимание"),
    };
    return phrases;
}

// Records a problem with the rules file in the diagnostics log.
void recordProblem(const QString& action, const QString& path, const QString& description)
{
    qCWarning(lcProcessing).noquote() << action << path << description;
}

// A damaged file is read on every dictation; its problems are recorded once
// per content, not once per read.
void recordDamageOnce(const QString& path, const TranscriptionFilterFile::ReadResult& read)
{
    static QMutex mutex;
    static QSet<QByteArray> recorded;
    const QByteArray key = QCryptographicHash::hash(path.toUtf8() + '\0' + read.content,
                                                    QCryptographicHash::Sha256);
    {
        QMutexLocker lock(&mutex);
        if (recorded.contains(key))
            return;
        recorded.insert(key);
    }
    for (const QString& problem : read.problems)
        recordProblem(QStringLiteral("processing.transcription_filters.load"), path, problem);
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

TranscriptionFilterStore::TranscriptionFilterStore(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_filePath(filePath)
    , m_rules(loadRules(filePath))
{
}

TranscriptionFilterStore::~TranscriptionFilterStore() = default;

TranscriptionFilterStore& TranscriptionFilterStore::shared()
{
    static TranscriptionFilterStore* instance = new TranscriptionFilterStore();
    return *instance;
}

QString TranscriptionFilterStore::normalize(const QString& text)
{
    const QString lowered = text.toLower();
    QStringList words;
    QString word;
    const QList<uint> codePoints = lowered.toUcs4();
    for (const uint c : codePoints) {
        if (text::isAlphanumeric(c)) {
            word += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words.join(QLatin1Char(' '));
}

QString TranscriptionFilterStore::fileURL()
{
    QString folder = AppPaths::dataFolder();
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QLatin1Char('/') + kFileName;
}

TranscriptionExclusionRule TranscriptionFilterStore::builtInRuleFor(const QString& phrase)
{
    const QString normalized = normalize(phrase);
    if (headPhrases().contains(normalized))
        return { phrase, Mode::headOnly, Action::cancelResult };
    if (tailPhrases().contains(normalized))
        return { phrase, Mode::tailOnly, Action::removePhrase };
    return { phrase, Mode::fullMatchOnly, Action::cancelResult };
}

QList<TranscriptionExclusionRule> TranscriptionFilterStore::defaultRules()
{
    static const std::array<const char*, 43> phrases {
        "редактор субтитров",
        "корректор",
        "субтитры",
        "субтитров",
        "продолжение следует",
        "спасибо за просмотр",
        "Пишите в комментариях, что вы думаете об этом сайте. Спасибо за внимание!",
        "Пишите в комментариях",
        "Что вы думаете об этом",
        "Оставляйте комментарии",
        "Спасибо за внимание",
        "Музыка",
        "Аплодисменты",
        "Подпишитесь на канал",
        "Ставьте лайк",
        "Amara.org",
        "subtitle",
        "subtitles",
        "caption",
        "in foreign language",
        "[in foreign language]",
        "foreign language",
        "[foreign language]",
        "inaudible",
        "[inaudible]",
        "music",
        "[music]",
        "applause",
        "[applause]",
        "[Music]",
        "[Applause]",
        "Like and subscribe",
        "youtube.com",
        "Thanks for watching",
        "Дякую за перегляд",
        "Підпишіться на канал",
        "Музика",
        "Оплески",
        "To be continued",
        "To be continued...",
        "To be continued\u2026",
        "Далі буде",
        "Продовження буде",
    };
    QList<TranscriptionExclusionRule> rules;
    rules.reserve(static_cast<qsizetype>(phrases.size()));
    for (const char* phrase : phrases)
        rules.append(builtInRuleFor(QString::fromUtf8(phrase)));
    return rules;
}

QList<TranscriptionExclusionRule> TranscriptionFilterStore::loadRules()
{
    return loadRules(fileURL());
}

QList<TranscriptionExclusionRule> TranscriptionFilterStore::loadRules(const QString& filePath)
{
    const TranscriptionFilterFile::ReadResult read = TranscriptionFilterFile::read(filePath);
    if (read.isDamaged())
        recordDamageOnce(filePath, read);
    if (read.status == TranscriptionFilterFile::ReadStatus::Decoded)
        return read.rules;
    const QList<TranscriptionExclusionRule> defaults = defaultRules();
    write(defaults, filePath);
    return defaults;
}

void TranscriptionFilterStore::write(const QList<TranscriptionExclusionRule>& rules, const QString& filePath)
{
    if (QFileInfo::exists(filePath))
        return;
    QString error;
    if (!TranscriptionFilterFile::writeAtomically(filePath, rules, &error))
        recordProblem(QStringLiteral("processing.transcription_filters.write_defaults"), filePath, error);
}

TranscriptionProcessingResult TranscriptionFilterStore::process(const QString& text)
{
    return process(text, fileURL());
}

TranscriptionProcessingResult TranscriptionFilterStore::process(const QString& text, const QString& rulesFilePath)
{
    // A blank text needs no rules, and must not create the file.
    if (text::trimmed(text).isEmpty())
        return {};
    return processWithRules(text, loadRules(rulesFilePath));
}

TranscriptionProcessingResult TranscriptionFilterStore::processWithRules(
    const QString& text, const QList<TranscriptionExclusionRule>& rules)
{
    TranscriptionProcessingResult result;
    result.originalText = text::trimmed(text);
    if (result.originalText.isEmpty())
        return result;

    const QString normalizedText = normalize(result.originalText);
    struct Prepared {
        const TranscriptionExclusionRule* rule;
        QString normalizedPhrase;
    };
    std::vector<Prepared> prepared;
    prepared.reserve(static_cast<size_t>(rules.size()));
    for (const TranscriptionExclusionRule& rule : rules) {
        QString normalizedPhrase = normalize(rule.phrase);
        if (!normalizedPhrase.isEmpty())
            prepared.push_back({ &rule, std::move(normalizedPhrase) });
    }

    QString current = result.originalText;
    for (const Prepared& p : prepared) {
        // The test always looks at the text as dictated, so a later rule
        // still sees words an earlier rule has cut.
        if (!matches(p.rule->matchMode, normalizedText, p.normalizedPhrase))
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
        const QString padded = QLatin1Char(' ') + normalizedText + QLatin1Char(' ');
        for (const Prepared& p : prepared) {
            if (padded.contains(QLatin1Char(' ') + p.normalizedPhrase + QLatin1Char(' '))) {
                result.matchedExclusion = p.rule->phrase;
                break;
            }
        }
    }
    result.outputText = text::trimmed(current);
    return result;
}

bool TranscriptionFilterStore::matches(TranscriptionExclusionMatchMode mode, const QString& text,
                                       const QString& phrase)
{
    if (text.isEmpty() || phrase.isEmpty())
        return false;
    const QString space = QStringLiteral(" ");
    const bool whole = text == phrase;
    const bool contains = (space + text + space).contains(space + phrase + space);
    switch (mode) {
    case Mode::anywhere:
        return contains;
    case Mode::tailOnly:
        return whole || text.endsWith(space + phrase);
    case Mode::headOnly:
        return whole || text.startsWith(phrase + space);
    case Mode::edgeOnly:
        return whole || text.startsWith(phrase + space) || text.endsWith(space + phrase);
    case Mode::fullMatchOnly:
        return whole;
    case Mode::shortResultOnly:
        return text.split(space, Qt::SkipEmptyParts).size() <= 7 && contains;
    }
    return false;
}

QString TranscriptionFilterStore::removalPattern(const QString& phrase, TranscriptionExclusionMatchMode mode)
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
        return QStringLiteral("(^") + edgeRun + before + e + after + QStringLiteral(")|(") + before + e
            + after + edgeRun + QStringLiteral("$)");
    }
    return before + e + after;
}

void TranscriptionFilterStore::setRules(const QList<TranscriptionExclusionRule>& rules)
{
    m_rules = rules;
    emit rulesChanged();
}

void TranscriptionFilterStore::reload()
{
    setRules(loadRules(m_filePath));
}

bool TranscriptionFilterStore::save()
{
    QList<TranscriptionExclusionRule> cleaned;
    cleaned.reserve(m_rules.size());
    for (const TranscriptionExclusionRule& rule : m_rules) {
        const QString phrase = text::trimmed(rule.phrase);
        if (!phrase.isEmpty())
            cleaned.append({ phrase, rule.matchMode, rule.action });
    }

    // What the user had in a damaged file must survive this write.
    const TranscriptionFilterFile::ReadResult existing = TranscriptionFilterFile::read(m_filePath);
    if (existing.isDamaged()) {
        QString error;
        const QString copy = TranscriptionFilterFile::keepAside(m_filePath, &error);
        if (copy.isEmpty()) {
            const QString reason = QStringLiteral("the damaged rules file could not be kept aside: %1").arg(error);
            recordProblem(QStringLiteral("processing.transcription_filters.keep_aside"), m_filePath, reason);
            emit saveFailed(reason);
            return false;
        }
        qCInfo(lcProcessing) << "damaged rules file kept as" << copy;
    }

    QString error;
    if (!TranscriptionFilterFile::writeAtomically(m_filePath, cleaned, &error)) {
        recordProblem(QStringLiteral("processing.transcription_filters.save"), m_filePath, error);
        emit saveFailed(error);
        return false;
    }
    return true;
}

void TranscriptionFilterStore::addRule(const QString& phrase, TranscriptionExclusionMatchMode matchMode,
                                       TranscriptionExclusionAction action)
{
    const QString trimmedPhrase = text::trimmed(phrase);
    if (trimmedPhrase.isEmpty())
        return;
    for (const TranscriptionExclusionRule& rule : std::as_const(m_rules)) {
        if (rule.phrase.compare(trimmedPhrase, Qt::CaseInsensitive) == 0)
            return;
    }
    m_rules.append({ trimmedPhrase, matchMode, action });
    emit rulesChanged();
    save();
}

void TranscriptionFilterStore::updatePhrase(qsizetype index, const QString& phrase)
{
    if (!isValidIndex(index))
        return;
    m_rules[index].phrase = phrase;
    emit rulesChanged();
    save();
}

void TranscriptionFilterStore::updateMatchMode(qsizetype index, TranscriptionExclusionMatchMode matchMode)
{
    if (!isValidIndex(index))
        return;
    m_rules[index].matchMode = matchMode;
    emit rulesChanged();
    save();
}

void TranscriptionFilterStore::updateAction(qsizetype index, TranscriptionExclusionAction action)
{
    if (!isValidIndex(index))
        return;
    m_rules[index].action = action;
    emit rulesChanged();
    save();
}

void TranscriptionFilterStore::removeRule(qsizetype index)
{
    if (!isValidIndex(index))
        return;
    m_rules.removeAt(index);
    emit rulesChanged();
    save();
}

} // namespace qrv
