// SPDX-License-Identifier: MIT
#include "feedback/FeedbackRedaction.h"

#include "core/KeyRedaction.h"

#include <QDir>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <atomic>
#include <utility>

namespace qrv {

namespace {

const QString kRedacted = QStringLiteral("<redacted>");

std::atomic<qint64> redactedCharacterCount{0};

// Every pattern runs on text of at most a few hundred KiB and none nests a
// repetition that could backtrack without end; the scans of key pieces,
// secret values and addresses are linear.
const QRegularExpression& assignmentPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?i)(api[_ -]?key|token|secret|password|license[_ -]?key)\\s*[:=]\\s*[^,\\n\\s]+"));
    return pattern;
}

// An "sk-" key with at least 20 characters after its prefix. What a line
// break carried onto the next line is KeyRedaction's.
const QRegularExpression& keyPattern()
{
    static const QRegularExpression pattern(QStringLiteral("sk-[A-Za-z0-9_\\-]{20,}+"));
    return pattern;
}

bool isKeyCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

const QString kLicenseKeyValue = QStringLiteral("6e1f9a3c0b7d2e8f4a1c6b3d9e0f7a2c5b8d1e4f0a3c6b9d2e5f8a1c4b");

// The name of a key-value pair and what separates it from its value: a bare
// or quoted name (also quoted with escaped quotes, as JSON inside a JSON
// string writes it), then ":", "=" or "=>". The value is read by hand.
const QRegularExpression& pairNamePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?<![\\p{L}\\p{N}_.\\-])(\\\\?[\"']?)([\\p{L}\\p{N}_.\\-]{1,64})\\1[ \\t]*(?:=>|:|=)[ \\t]*"));
    return pattern;
}

// An e-mail address's shape in any script: a local part, "@", a domain
// (checked further by hand). Each candidate starts at the start of a run.
const QRegularExpression& emailPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?<![\\p{L}\\p{M}\\p{N}._%+\\-'])[\\p{L}\\p{M}\\p{N}._%+\\-']++@[\\p{L}\\p{M}\\p{N}.\\-]++"));
    return pattern;
}

QString keySkeleton(const QString& key)
{
    QString skeleton;
    for (QChar c : key) {
        if (isKeyCharacter(c))
            skeleton += c;
    }
    return skeleton;
}

// Whether a pair's name says its value is a secret: one of its words (split
// at "_", ".", "-", blanks and lower-to-upper case changes) is a secret's
// word, or the whole name ends in one that is never part of another word.
bool isSecretName(const QString& name)
{
    static const QSet<QString> secretWords{
        QStringLiteral("password"),   QStringLiteral("passwd"),     QStringLiteral("pwd"),
        QStringLiteral("passphrase"), QStringLiteral("secret"),     QStringLiteral("secrets"),
        QStringLiteral("token"),      QStringLiteral("credential"), QStringLiteral("credentials"),
        QStringLiteral("auth"),       QStringLiteral("key"),        QStringLiteral("apikey"),
        QStringLiteral("privatekey"), QStringLiteral("secretkey"),  QStringLiteral("accesskey"),
        QStringLiteral("licensekey"), QStringLiteral("sessionkey"), QStringLiteral("signingkey"),
    };
    static const QStringList secretEndings{QStringLiteral("password"), QStringLiteral("passwd"),
                                           QStringLiteral("secret"), QStringLiteral("token"), QStringLiteral("apikey")};
    QStringList words;
    QString word;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool separator = c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('-') || c.isSpace();
        const bool caseChange = i > 0 && c.isUpper() && name.at(i - 1).isLower();
        if ((separator || caseChange) && !word.isEmpty())
            words << std::exchange(word, QString()).toLower();
        if (!separator)
            word += c;
    }
    if (!word.isEmpty())
        words << word.toLower();
    for (const QString& w : std::as_const(words)) {
        if (secretWords.contains(w))
            return true;
    }
    const QString whole = words.join(QString());
    return std::any_of(secretEndings.cbegin(), secretEndings.cend(),
                       [&whole](const QString& ending) { return whole.endsWith(ending); });
}

// Where the value that starts at `from` ends: [start, end) of what is
// replaced, quotes left out; start == end when there is no value.
std::pair<qsizetype, qsizetype> valueSpan(const QString& text, qsizetype from)
{
    const qsizetype size = text.size();
    if (from >= size)
        return {from, from};
    const QChar first = text.at(from);
    if (first == QLatin1Char('\\') && from + 1 < size && text.at(from + 1) == QLatin1Char('"')) {
        // \"…\" : the value ends at the next escaped quote (or the line's end).
        qsizetype end = from + 2;
        while (end < size && text.at(end) != QLatin1Char('\n')
               && !(text.at(end) == QLatin1Char('\\') && end + 1 < size && text.at(end + 1) == QLatin1Char('"')))
            ++end;
        return {from + 2, end};
    }
    if (first == QLatin1Char('"') || first == QLatin1Char('\'')) {
        qsizetype end = from + 1;
        while (end < size && text.at(end) != first && text.at(end) != QLatin1Char('\n')) {
            if (first == QLatin1Char('"') && text.at(end) == QLatin1Char('\\') && end + 1 < size
                && text.at(end + 1) != QLatin1Char('\n'))
                ++end;
            ++end;
        }
        return {from + 1, std::min(end, size)};
    }
    static const QString stops = QStringLiteral(",;}])\"'<>`");
    qsizetype end = from;
    while (end < size && !text.at(end).isSpace() && !stops.contains(text.at(end)))
        ++end;
    return {from, end};
}

// A code point of the home folder as a pattern: itself, or its UTF-8 bytes
// percent-encoded in either letter case.
QString codePointPattern(char32_t codePoint)
{
    const QString literal = QString::fromUcs4(&codePoint, 1);
    QString encoded;
    for (const char byte : literal.toUtf8()) {
        encoded += QLatin1Char('%');
        for (const QChar digit :
             QString::number(static_cast<unsigned char>(byte), 16).rightJustified(2, QLatin1Char('0'))) {
            if (digit.isLetter())
                encoded += QStringLiteral("[%1%2]").arg(digit.toLower(), digit.toUpper());
            else
                encoded += digit;
        }
    }
    return QStringLiteral("(?:%1|%2)").arg(QRegularExpression::escape(literal), encoded);
}

// One written path as a pattern: its components, each "/" also as "\/" or
// "%2F" and possibly repeated between components.
QString pathPattern(const QString& path)
{
    static const QString separator = QStringLiteral("(?:/|\\\\/|%2[Ff])");
    QString pattern;
    for (const QString& component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        pattern += pattern.isEmpty() ? separator : separator + QLatin1Char('+');
        for (const char32_t codePoint : component.toUcs4())
            pattern += codePointPattern(codePoint);
    }
    return pattern;
}

// After the home folder: not a character that would continue its last name.
const QString kHomeEnd = QStringLiteral(
    "(?![\\p{L}\\p{M}\\p{N}_\\-]|\\.[\\p{L}\\p{M}\\p{N}_\\-]|%(?!2[Ff])[0-9A-Fa-f]{2})");

} // namespace

FeedbackRedaction::FeedbackRedaction(QString apiKey, QString replyEmail, QString homeFolder)
    : m_apiKey(std::move(apiKey)), m_replyEmail(replyEmail.trimmed()), m_homeFolder(std::move(homeFolder))
{
    while (m_homeFolder.size() > 1 && m_homeFolder.endsWith(QLatin1Char('/')))
        m_homeFolder.chop(1);

    // Keys shorter than six characters are left, as by the client layer:
    // they would match ordinary words.
    constexpr qsizetype kShortestRedactedKey = 6;
    m_keySkeleton = keySkeleton(m_apiKey.trimmed());
    if (m_keySkeleton.size() >= kShortestRedactedKey) {
        m_keyPieceLength = std::min(kShortestKeyPiece, m_keySkeleton.size());
        for (qsizetype i = 0; i + m_keyPieceLength <= m_keySkeleton.size(); ++i)
            m_keyPieces.insert(m_keySkeleton.mid(i, m_keyPieceLength));
    }

    if (m_homeFolder.size() > 1 && m_homeFolder.startsWith(QLatin1Char('/'))) {
        QStringList forms{QDir::cleanPath(m_homeFolder)};
        const QString canonical = QFileInfo(m_homeFolder).canonicalFilePath();
        if (!canonical.isEmpty() && canonical != forms.first() && canonical != QLatin1String("/"))
            forms << canonical;
        QStringList alternatives;
        for (const QString& form : std::as_const(forms))
            alternatives << pathPattern(form);
        // A path starts where no name goes on before it, or right after
        // "file://" (with or without a host).
        QString pattern = QStringLiteral(
                              "(?:(?<=file://)|(?<=file://localhost)|(?<![\\p{L}\\p{M}\\p{N}_.\\-/\\\\%]))(?:")
                          + alternatives.join(QLatin1Char('|')) + QLatin1Char(')') + kHomeEnd;
        // "~user" names the owner of the home folder.
        const QString user = forms.first().section(QLatin1Char('/'), -1);
        if (!user.isEmpty())
            pattern += QStringLiteral("|(?<![\\p{L}\\p{M}\\p{N}_.\\-~])~") + QRegularExpression::escape(user)
                       + kHomeEnd;
        m_homePattern.setPattern(pattern);
    }
}

const QString& FeedbackRedaction::replacement()
{
    return kRedacted;
}

qint64 FeedbackRedaction::redactedCharacters()
{
    return redactedCharacterCount.load(std::memory_order_relaxed);
}

QString FeedbackRedaction::redact(const QString& text) const
{
    redactedCharacterCount.fetch_add(text.size(), std::memory_order_relaxed);
    // Keys and their pieces first: the client layer's redaction below would
    // replace a key's first half and leave the rest unrecognisable.
    QString result = redactKeyPieces(text);
    result.replace(keyPattern(), kRedacted);
    // The stored key, "sk-" keys, bearer tokens and the rest of a key broken
    // over lines, as every other text that leaves the machine.
    result = KeyRedaction::redactKeys(result, m_apiKey);
    result = redactSecretValues(result);
    result.replace(assignmentPattern(), kRedacted);
    result.replace(kLicenseKeyValue, kRedacted, Qt::CaseSensitive);
    result = redactEmails(result);
    return redactHomeFolder(result);
}

QString FeedbackRedaction::redactKeyPieces(const QString& text) const
{
    if (m_keyPieces.isEmpty())
        return text;
    // The text's letters and digits in order, each with its place; a run of
    // more than kWidestGap other characters breaks the sequence (a zero
    // stands for the break, which no key holds).
    constexpr qsizetype kWidestGap = 8;
    QString skeleton;
    QList<qsizetype> places;
    qsizetype previous = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isKeyCharacter(text.at(i)))
            continue;
        if (previous >= 0 && i - previous - 1 > kWidestGap) {
            skeleton += QChar(0);
            places.append(-1);
        }
        skeleton += text.at(i);
        places.append(i);
        previous = i;
    }
    QList<bool> covered(skeleton.size(), false);
    bool any = false;
    for (qsizetype i = 0; i + m_keyPieceLength <= skeleton.size(); ++i) {
        if (m_keyPieces.contains(skeleton.mid(i, m_keyPieceLength))) {
            std::fill(covered.begin() + i, covered.begin() + i + m_keyPieceLength, true);
            any = true;
        }
    }
    if (!any)
        return text;
    QString result;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < skeleton.size();) {
        if (!covered[i]) {
            ++i;
            continue;
        }
        qsizetype last = i;
        while (last + 1 < skeleton.size() && covered[last + 1])
            ++last;
        result += QStringView(text).mid(copied, places[i] - copied);
        result += kRedacted;
        copied = places[last] + 1;
        i = last + 1;
    }
    result += QStringView(text).mid(copied);
    return result;
}

QString FeedbackRedaction::redactSecretValues(const QString& text) const
{
    QString result;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = pairNamePattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart() < copied || !isSecretName(match.captured(2)))
            continue;
        const auto [start, end] = valueSpan(text, match.capturedEnd());
        if (start >= end || QStringView(text).mid(start, end - start) == kRedacted)
            continue;
        result += QStringView(text).mid(copied, start - copied);
        result += kRedacted;
        copied = end;
    }
    if (copied == 0)
        return text;
    result += QStringView(text).mid(copied);
    return result;
}

QString FeedbackRedaction::redactEmails(const QString& text) const
{
    QString result;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = emailPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        QString address = match.captured();
        // A full stop or hyphen after the domain ends the sentence, not the address.
        while (address.endsWith(QLatin1Char('.')) || address.endsWith(QLatin1Char('-')))
            address.chop(1);
        const qsizetype at = address.indexOf(QLatin1Char('@'));
        const QString local = address.left(at);
        const QStringList labels = address.mid(at + 1).split(QLatin1Char('.'));
        const bool hasName = std::any_of(local.cbegin(), local.cend(), [](QChar c) { return c.isLetterOrNumber(); });
        const bool isDomain = labels.size() >= 2
                              && std::none_of(labels.cbegin(), labels.cend(),
                                              [](const QString& l) { return l.isEmpty(); })
                              && labels.last().at(0).isLetter();
        if (!hasName || !isDomain)
            continue;
        if (!m_replyEmail.isEmpty() && address.compare(m_replyEmail, Qt::CaseInsensitive) == 0)
            continue;
        result += QStringView(text).mid(copied, match.capturedStart() - copied);
        result += kRedacted;
        copied = match.capturedStart() + address.size();
    }
    if (copied == 0)
        return text;
    result += QStringView(text).mid(copied);
    return result;
}

QString FeedbackRedaction::redactHomeFolder(const QString& text) const
{
    if (!m_homePattern.isValid() || m_homePattern.pattern().isEmpty())
        return text;
    QString result = text;
    result.replace(m_homePattern, QStringLiteral("~"));
    return result;
}

} // namespace qrv
