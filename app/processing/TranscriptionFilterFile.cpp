// SPDX-License-Identifier: MIT
#include "processing/TranscriptionFilterFile.h"

#include "processing/TranscriptionFilterStore.h"

#include "core/StorageFailures.h"
#include "platform/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

namespace qrv::TranscriptionFilterFile {

namespace {

const QString kRules = QStringLiteral("rules");
const QString kLegacyFragments = QStringLiteral("blockedFragments");
const QString kPhrase = QStringLiteral("phrase");
const QString kMatchMode = QStringLiteral("matchMode");
const QString kAction = QStringLiteral("action");

std::optional<TranscriptionExclusionRule> decodeRule(const QJsonValue& value, QString* problem)
{
    if (!value.isObject()) {
        *problem = QStringLiteral("not an object");
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue phrase = object.value(kPhrase);
    const QJsonValue mode = object.value(kMatchMode);
    const QJsonValue action = object.value(kAction);
    if (!phrase.isString() || !mode.isString() || !action.isString()) {
        *problem = QStringLiteral("\"phrase\", \"matchMode\" and \"action\" must all be strings");
        return std::nullopt;
    }
    const auto decodedMode = matchModeFromRawValue(mode.toString());
    if (!decodedMode) {
        *problem = QStringLiteral("unknown match mode \"%1\"").arg(mode.toString());
        return std::nullopt;
    }
    const auto decodedAction = actionFromRawValue(action.toString());
    if (!decodedAction) {
        *problem = QStringLiteral("unknown action \"%1\"").arg(action.toString());
        return std::nullopt;
    }
    return TranscriptionExclusionRule{phrase.toString(), *decodedMode, *decodedAction};
}

// The legacy form names phrases only: each becomes a rule that discards the
// result, with the match mode the built-in phrase sets give it.
TranscriptionExclusionMatchMode legacyMode(const QString& phrase)
{
    return TranscriptionFilterStore::builtInRuleFor(phrase).matchMode;
}

} // namespace

ReadResult decode(const QByteArray& content)
{
    ReadResult result;
    result.content = content;
    result.status = ReadStatus::Undecodable;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.problems.append(
            QStringLiteral("not JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset));
        return result;
    }
    if (!document.isObject()) {
        result.problems.append(QStringLiteral("not a JSON object"));
        return result;
    }
    const QJsonObject root = document.object();

    QStringList ruleProblems;
    if (root.contains(kRules)) {
        const QJsonValue rules = root.value(kRules);
        if (rules.isArray()) {
            const QJsonArray array = rules.toArray();
            QList<TranscriptionExclusionRule> decoded;
            for (qsizetype i = 0; i < array.size(); ++i) {
                QString problem;
                if (auto rule = decodeRule(array.at(i), &problem))
                    decoded.append(*rule);
                else
                    ruleProblems.append(QStringLiteral("rule %1: %2").arg(i).arg(problem));
            }
            // An empty list is a valid choice; a list of which nothing reads
            // is not, and falls through to the legacy member or the defaults.
            if (array.isEmpty() || !decoded.isEmpty()) {
                result.status = ReadStatus::Decoded;
                result.rules = decoded;
                result.problems = ruleProblems;
                return result;
            }
        } else {
            ruleProblems.append(QStringLiteral("\"rules\" is not an array"));
        }
    }

    const QJsonValue legacy = root.value(kLegacyFragments);
    if (legacy.isArray()) {
        const QJsonArray array = legacy.toArray();
        QList<TranscriptionExclusionRule> decoded;
        QStringList legacyProblems;
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (array.at(i).isString()) {
                const QString phrase = array.at(i).toString();
                decoded.append({phrase, legacyMode(phrase), TranscriptionExclusionAction::cancelResult});
            } else {
                legacyProblems.append(QStringLiteral("blocked fragment %1: not a string").arg(i));
            }
        }
        if (array.isEmpty() || !decoded.isEmpty()) {
            result.status = ReadStatus::Decoded;
            result.rules = decoded;
            result.problems = ruleProblems + legacyProblems;
            return result;
        }
        ruleProblems += legacyProblems;
    }
    result.problems = ruleProblems;
    if (result.problems.isEmpty())
        result.problems.append(QStringLiteral("no \"rules\" list"));
    return result;
}

ReadResult read(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        ReadResult result;
        result.status = ReadStatus::Unreadable;
        result.readError = ErrorInfo::fromFile(file);
        result.problems.append(QStringLiteral("cannot be read: %1").arg(file.errorString()));
        return result;
    }
    const QByteArray content = file.readAll();
    // Dictation reads the file on every pass; decoding the same bytes again
    // gives the same rules, so the last decoding is kept and reused while the
    // bytes stay the same. Any change to the file is seen at once.
    static QMutex mutex;
    static QByteArray lastContent;
    static ReadResult lastResult;
    {
        QMutexLocker lock(&mutex);
        if (lastResult.status == ReadStatus::Decoded && lastContent == content)
            return lastResult;
    }
    ReadResult result = decode(content);
    QMutexLocker lock(&mutex);
    lastContent = content;
    lastResult = result;
    return result;
}

QByteArray encode(const QList<TranscriptionExclusionRule>& rules)
{
    QJsonArray array;
    for (const TranscriptionExclusionRule& rule : rules) {
        array.append(QJsonObject{
            {kAction, rawValue(rule.action)},
            {kMatchMode, rawValue(rule.matchMode)},
            {kPhrase, rule.phrase},
        });
    }
    // QJsonObject keeps its keys sorted, so the layout is "action",
    // "matchMode", "phrase" in every rule.
    return QJsonDocument(QJsonObject{{kRules, array}}).toJson(QJsonDocument::Indented);
}

bool writeAtomically(const QString& path, const QList<TranscriptionExclusionRule>& rules, ErrorInfo* error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = {QStringLiteral("qrv.file"), QFileDevice::OpenError,
                  QStringLiteral("The folder %1 cannot be created.").arg(folder)};
        return false;
    }
    // Written whole or not at all: a full disk keeps the old rules file.
    const AtomicFile::Result result = AtomicFile::write(path, encode(rules));
    if (!result.ok()) {
        *error = ErrorInfo::fromErrno(result.errorNumber);
        StorageFailures::notify(result.diskFull() ? StorageFailures::Kind::diskFull
                                                  : StorageFailures::Kind::writeFailed);
        return false;
    }
    return true;
}

QString keepAside(const QString& path, ErrorInfo* error)
{
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".damaged-")
                         + stamp;
    QString target = base + QStringLiteral(".json");
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + QStringLiteral("-%1.json").arg(n);
    QFile file(path);
    if (file.copy(target))
        return target;
    // An unreadable file cannot be copied, but it can still be moved out of
    // the way, which keeps it just as well.
    if (QFile::rename(path, target))
        return target;
    *error = ErrorInfo::fromFile(file);
    return {};
}

} // namespace qrv::TranscriptionFilterFile
