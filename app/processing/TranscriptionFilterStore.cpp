// SPDX-License-Identifier: MIT
#include "processing/TranscriptionFilterStore.h"

#include "core/AppPaths.h"
#include "core/DiagnosticLog.h"
#include "core/ErrorInfo.h"
#include "processing/ExclusionMatching.h"
#include "processing/ProcessingLog.h"
#include "processing/TextClasses.h"
#include "processing/TranscriptionFilterFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMap>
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
    static const QSet<QString> phrases{
        QStringLiteral("редактор субтитров"),    QStringLiteral("корректор"),
        QStringLiteral("продолжение следует"),   QStringLiteral("спасибо за просмотр"),
        QStringLiteral("пишите в комментариях"),
    };
    return phrases;
}

const QSet<QString>& tailPhrases()
{
    static const QSet<QString> phrases{
        QStringLiteral("to be continued"),
        QStringLiteral("далі буде"),
        QStringLiteral("продовження буде"),
        QStringLiteral("спасибо за внимание"),
    };
    return phrases;
}

const QString kCategory = QStringLiteral("processing");

// Records a problem with the rules file in the diagnostics log.
void recordProblem(const QString& action, const QString& path, const ErrorInfo& error,
                   const QMap<QString, QString>& context = {})
{
    qCWarning(lcProcessing).noquote() << action << path << error.description;
    DiagnosticLog::recordError(kCategory, action, path, error, context);
}

// A damaged file is read on every dictation; its problems are recorded once
// per content, not once per read.
void recordDamageOnce(const QString& path, const TranscriptionFilterFile::ReadResult& read)
{
    static QMutex mutex;
    static QSet<QByteArray> recorded;
    const QByteArray key = QCryptographicHash::hash(path.toUtf8() + '\0' + read.content, QCryptographicHash::Sha256);
    {
        QMutexLocker lock(&mutex);
        if (recorded.contains(key))
            return;
        recorded.insert(key);
    }
    const QString action = QStringLiteral("processing.transcription_filters.load");
    if (read.status == TranscriptionFilterFile::ReadStatus::Unreadable) {
        recordProblem(action, path, read.readError);
        return;
    }
    const QMap<QString, QString> context{
        {QStringLiteral("byteCount"), QString::number(read.content.size())},
        {QStringLiteral("rulesKept"), QString::number(read.rules.size())},
    };
    for (const QString& problem : read.problems)
        recordProblem(action, path, {TranscriptionFilterFile::kErrorDomain, 1, problem}, context);
}

} // namespace

TranscriptionFilterStore::TranscriptionFilterStore(const QString& filePath, QObject* parent)
    : QObject(parent), m_filePath(filePath)
{
    load();
}

void TranscriptionFilterStore::load()
{
    m_rules = loadRules(m_filePath);
    const TranscriptionFilterFile::ReadResult read = TranscriptionFilterFile::read(m_filePath);
    if (read.status == TranscriptionFilterFile::ReadStatus::Unreadable
        || read.status == TranscriptionFilterFile::ReadStatus::Undecodable)
        m_fileCondition = FileCondition::unreadable;
    else if (read.isDamaged())
        m_fileCondition = FileCondition::partlyUnreadable;
    else
        m_fileCondition = FileCondition::sound;
}

TranscriptionFilterStore::~TranscriptionFilterStore() = default;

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
        return {phrase, Mode::headOnly, Action::cancelResult};
    if (tailPhrases().contains(normalized))
        return {phrase, Mode::tailOnly, Action::removePhrase};
    return {phrase, Mode::fullMatchOnly, Action::cancelResult};
}

QList<TranscriptionExclusionRule> TranscriptionFilterStore::defaultRules()
{
    static const std::array<const char*, 43> phrases{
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
    ErrorInfo error;
    if (!TranscriptionFilterFile::writeAtomically(filePath, rules, &error))
        recordProblem(QStringLiteral("processing.transcription_filters.write_defaults"), filePath, error);
}

QString TranscriptionFilterStore::normalize(const QString& text)
{
    return ExclusionMatching::normalize(text);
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

TranscriptionProcessingResult TranscriptionFilterStore::processWithRules(const QString& text,
                                                                         const QList<TranscriptionExclusionRule>& rules)
{
    return ExclusionMatching::apply(text, rules);
}

bool TranscriptionFilterStore::matches(TranscriptionExclusionMatchMode mode, const QString& normalizedText,
                                       const QString& normalizedPhrase)
{
    return ExclusionMatching::matches(mode, normalizedText, normalizedPhrase);
}

QString TranscriptionFilterStore::removalPattern(const QString& phrase, TranscriptionExclusionMatchMode mode)
{
    return ExclusionMatching::removalPattern(phrase, mode);
}

void TranscriptionFilterStore::setRules(const QList<TranscriptionExclusionRule>& rules)
{
    m_rules = rules;
    emit rulesChanged();
}

void TranscriptionFilterStore::reload()
{
    load();
    emit rulesChanged();
}

bool TranscriptionFilterStore::save()
{
    QList<TranscriptionExclusionRule> cleaned;
    cleaned.reserve(m_rules.size());
    for (const TranscriptionExclusionRule& rule : m_rules) {
        const QString phrase = text::trimmed(rule.phrase);
        if (!phrase.isEmpty())
            cleaned.append({phrase, rule.matchMode, rule.action});
    }

    // What the user had in a damaged file must survive this write.
    const TranscriptionFilterFile::ReadResult existing = TranscriptionFilterFile::read(m_filePath);
    if (existing.isDamaged()) {
        ErrorInfo error;
        const QString copy = TranscriptionFilterFile::keepAside(m_filePath, &error);
        if (copy.isEmpty()) {
            recordProblem(QStringLiteral("processing.transcription_filters.keep_aside"), m_filePath, error);
            emit saveFailed(
                QStringLiteral("The damaged rules file could not be kept aside: %1").arg(error.description));
            return false;
        }
        qCInfo(lcProcessing) << "damaged rules file kept as" << copy;
    }

    ErrorInfo error;
    if (!TranscriptionFilterFile::writeAtomically(m_filePath, cleaned, &error)) {
        recordProblem(QStringLiteral("processing.transcription_filters.save"), m_filePath, error,
                      {{QStringLiteral("ruleCount"), QString::number(cleaned.size())}});
        emit saveFailed(error.description);
        return false;
    }
    m_fileCondition = FileCondition::sound;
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
    m_rules.append({trimmedPhrase, matchMode, action});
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

#include "moc_TranscriptionFilterStore.cpp"
