// SPDX-License-Identifier: MIT
#include "feedback/FeedbackRedaction.h"

#include "core/OpenAIApi.h"

#include <QDir>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <utility>

namespace qrv {

namespace {

const QString kRedacted = QStringLiteral("<redacted>");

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
// break carried onto the next line is the continuation pass's.
const QRegularExpression& keyPattern()
{
    static const QRegularExpression pattern(QStringLiteral("sk-[A-Za-z0-9_\\-]{20,}+"));
    return pattern;
}

bool isKeyTokenCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

bool isKeyCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`');
}

// What may stand between a key and the end of its line when a log, a JSON
// record or a shell line closed around it: quotes, brackets, separators
// and a shell's line-continuation backslash. Not "." or ":", which end a
// sentence or open a value.
bool isCloser(QChar c)
{
    static const QString closers = QStringLiteral("\"'`)]}>,;\\");
    return closers.contains(c);
}

bool isLowerHex(QStringView run)
{
    return std::all_of(run.begin(), run.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f');
    });
}

// A word of prose or of an identifier: between "-" and "_", letters only,
// never a capital after a small letter ("Recording", "AUDIO", "well-known",
// "audio_device"). A piece of a random key of eight or more characters is
// almost never of this make: it holds digits and capitals inside.
bool isPlainWord(QStringView run)
{
    QChar previous;
    for (const QChar c : run) {
        if (c == QLatin1Char('-') || c == QLatin1Char('_')) {
            previous = QChar();
            continue;
        }
        if (!c.isLetter() || (c.isUpper() && previous.isLower()))
            return false;
        previous = c;
    }
    return true;
}

// The rest of a key that a log, a terminal or a JSON string broke onto the
// next line. Wrapped runs followed by more words need this many characters;
// shorter ones are words.
constexpr qsizetype kShortestKeyContinuation = 8;

// One line of a text, as places in it.
struct LineSpan {
    qsizetype start = 0;
    qsizetype end = 0; // before the line break
};

// The lines of `text`: split at line breaks, and also at the escaped
// breaks ("\n", "\r", "\r\n") of a JSON string, where a JSON-lines log
// writes the break of a message. An escaped backslash ("\\n") is no break.
QList<LineSpan> linesOf(const QString& text)
{
    QList<LineSpan> lines;
    const qsizetype size = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n')) {
            lines.append({start, i});
            start = ++i;
            continue;
        }
        if (c != QLatin1Char('\\') || i + 1 >= size || text.at(i + 1) == QLatin1Char('\n')) {
            ++i;
            continue;
        }
        const QChar escaped = text.at(i + 1);
        if (escaped != QLatin1Char('n') && escaped != QLatin1Char('r')) {
            i += 2; // an escape pair, "\\" included
            continue;
        }
        lines.append({start, i});
        i += 2;
        if (escaped == QLatin1Char('r') && i + 1 < size && text.at(i) == QLatin1Char('\\')
            && text.at(i + 1) == QLatin1Char('n'))
            i += 2;
        start = i;
    }
    lines.append({start, size});
    return lines;
}

// Removes the pieces of keys that a log, a terminal or a JSON string broke
// over lines, once the keys' first pieces are "<redacted>".
//
// A line is left by a key when its last thing, before blanks and closers
// (quotes, brackets, ",", ";", a trailing "\"), is "<redacted>" or a key's
// unfinished start ("sk-", "sk-p": shorter than the other patterns take).
// The next line's leading run of key characters (letters, digits, "_",
// "-", with at least one letter or digit) is then the key's rest when
//  - it is all the line holds: a piece of any length; the key may go on,
//    so the line after it is tried too;
//  - a closing quote, a backslash (an escape in a JSON string), "&" or a
//    bracket follows it: a JSON record or a query broken inside the key;
//  - blanks and more words follow it (a terminal's wrap) and it has the
//    make of a key: at least kShortestKeyContinuation characters, neither a
//    plain word nor hexadecimal digits only.
// An unfinished start whose rest is found goes too.
//
// Everything else stays: dashes, a sentence ("Recording started.", "Done.",
// "Error: …"), a hash in hexadecimal groups, a JSON record. A line that is
// only a 40- or 64-digit lower-case hexadecimal number also stays: that is
// how commits and checksums are written, and a piece of an OpenAI key,
// which mixes capitals, small letters and digits, has that form by chance
// less than once in 10^23; a key's short last piece has no such escape.
//
// One pass over the text; the replacements are applied in a second one.
QString redactKeyContinuations(const QString& text)
{
    if (!text.contains(kRedacted) && !text.contains(QLatin1String("sk-")))
        return text;
    const QList<LineSpan> lines = linesOf(text);
    QList<std::pair<qsizetype, qsizetype>> cuts; // [start, end), ascending

    // Whether `line` is left by a key; `cutEnd` is the end of a piece cut
    // from its start (or -1), which counts as a key when only closers
    // follow it. Sets `keyStart` to where an unfinished start begins.
    const auto leftByKey = [&text](const LineSpan& line, qsizetype cutEnd, qsizetype& keyStart) {
        keyStart = -1;
        qsizetype end = line.end;
        while (true) {
            if ((cutEnd >= 0 && end <= cutEnd)
                || QStringView(text).mid(line.start, end - line.start).endsWith(kRedacted))
                return true;
            if (end == line.start || !(isBlank(text.at(end - 1)) || isCloser(text.at(end - 1))))
                break;
            --end;
        }
        qsizetype runStart = end;
        while (runStart > line.start && isKeyTokenCharacter(text.at(runStart - 1)))
            --runStart;
        if (runStart == end || !QStringView(text).mid(runStart, end - runStart).startsWith(QLatin1String("sk-")))
            return false;
        keyStart = runStart;
        return true;
    };

    bool afterKey = false;
    qsizetype pendingStart = -1; // an unfinished key start on the line before
    qsizetype pendingEnd = -1;
    for (const LineSpan& line : lines) {
        qsizetype runStart = line.start;
        while (runStart < line.end && isBlank(text.at(runStart)))
            ++runStart;
        qsizetype runEnd = runStart;
        while (runEnd < line.end && isKeyTokenCharacter(text.at(runEnd)))
            ++runEnd;
        qsizetype restEnd = line.end;
        while (restEnd > runEnd && isBlank(text.at(restEnd - 1)))
            --restEnd;
        const QStringView run = QStringView(text).mid(runStart, runEnd - runStart);

        bool continuation = false;
        if (afterKey && std::any_of(run.begin(), run.end(), isKeyCharacter)
            && !((run.size() == 40 || run.size() == 64) && isLowerHex(run))) {
            if (runEnd == restEnd) {
                continuation = true;
            } else {
                const QChar next = text.at(runEnd);
                const QChar afterNext = runEnd + 1 < line.end ? text.at(runEnd + 1) : QChar();
                if (isBlank(next))
                    continuation = run.size() >= kShortestKeyContinuation && !isPlainWord(run) && !isLowerHex(run);
                else if (isQuote(next))
                    continuation = !afterNext.isLetterOrNumber(); // "Don't" is no closing quote
                else
                    continuation = next == QLatin1Char('\\') || next == QLatin1Char('&') || next == QLatin1Char(')')
                                   || next == QLatin1Char(']') || next == QLatin1Char('}') || next == QLatin1Char('>');
            }
        }

        qsizetype keyStart = -1;
        if (continuation) {
            if (pendingStart >= 0)
                cuts.append({pendingStart, pendingEnd});
            cuts.append({runStart, runEnd});
            afterKey = leftByKey(line, runEnd, keyStart);
        } else {
            afterKey = leftByKey(line, -1, keyStart);
        }
        pendingStart = keyStart;
        if (keyStart >= 0) {
            pendingEnd = keyStart;
            while (pendingEnd < line.end && isKeyTokenCharacter(text.at(pendingEnd)))
                ++pendingEnd;
        }
    }
    if (cuts.isEmpty())
        return text;

    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    for (const auto& [start, end] : std::as_const(cuts)) {
        result += QStringView(text).mid(copied, start - copied);
        result += kRedacted;
        copied = end;
    }
    result += QStringView(text).mid(copied);
    return result;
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

QString FeedbackRedaction::redact(const QString& text) const
{
    // Keys and their pieces first: the client layer's redaction below would
    // replace a key's first half and leave the rest unrecognisable.
    QString result = redactKeyPieces(text);
    result.replace(keyPattern(), kRedacted);
    result = OpenAIApi::redactSecrets(result, m_apiKey);
    // Every key-like token is "<redacted>" by now: the lines that carry on a
    // broken one follow.
    result = redactKeyContinuations(result);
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
