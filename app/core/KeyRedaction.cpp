// SPDX-License-Identifier: MIT
#include "core/KeyRedaction.h"

#include <QList>
#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <utility>

namespace qrv::KeyRedaction {

namespace {

const QString kRedacted = QStringLiteral("<redacted>");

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

// What follows "sk-" in a whole key, at the least (as in a key that no
// line break cut).
constexpr qsizetype kShortestKeyBody = 20;

// A piece of a key's random part: letters or digits in it, and not a word
// of prose or an identifier (see isPlainWord) nor a row of dashes.
bool isKeyPiece(QStringView run)
{
    return std::any_of(run.begin(), run.end(), isKeyCharacter) && !isPlainWord(run);
}

// The kind a key names after "sk-" ("proj-", "svcacct-", "admin-"), alone
// or with the start of its random part.
bool isKeyKind(QStringView body)
{
    for (const QLatin1String kind : {QLatin1String("proj"), QLatin1String("svcacct"), QLatin1String("admin")}) {
        if (body == kind || (body.startsWith(kind) && body.mid(kind.size()).startsWith(QLatin1Char('-'))))
            return true;
    }
    return false;
}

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

} // namespace

QString redactKeyContinuations(const QString& text)
{
    // Nothing to do without a removed key, an "sk-" or the pieces of one
    // broken inside its prefix.
    if (!text.contains(kRedacted) && !text.contains(QLatin1String("k-")) && !text.contains(QLatin1String("sk")))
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

    // Where a lone "s" or "sk" ends `line` (after its start, a blank, a
    // quote or "="), or -1.
    const auto loneStart = [&text](const LineSpan& line) -> qsizetype {
        qsizetype end = line.end;
        while (end > line.start && isBlank(text.at(end - 1)))
            --end;
        qsizetype start = end;
        while (start > line.start && isKeyTokenCharacter(text.at(start - 1)))
            --start;
        const QStringView run = QStringView(text).mid(start, end - start);
        if (run != QLatin1String("s") && run != QLatin1String("sk"))
            return -1;
        if (start == line.start)
            return start;
        const QChar before = text.at(start - 1);
        return isBlank(before) || isQuote(before) || before == QLatin1Char('=') ? start : -1;
    };

    bool afterKey = false;
    // A key's start on the lines before whose rest is still to come: an
    // unfinished "sk-", or a lone "s"/"sk" and the line that gave the rest
    // of its prefix. Cut once the rest is found.
    QList<std::pair<qsizetype, qsizetype>> pending;
    qsizetype lone = -1; // a lone "s" or "sk" that ends the line before
    qsizetype loneEnd = -1;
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

        // The rest of a prefix a lone "s" or "sk" began: the key made whole
        // on this line, or its start (the rest still to come).
        bool loneWhole = false;
        bool loneUnfinished = false;
        if (lone >= 0) {
            const QLatin1String prefixRest(loneEnd - lone == 1 ? "k-" : "-");
            if (run.startsWith(prefixRest)) {
                const QStringView body = run.mid(prefixRest.size());
                loneWhole = body.size() >= kShortestKeyBody && isKeyPiece(body);
                loneUnfinished = !loneWhole && runEnd == restEnd && (isKeyKind(body) || isKeyPiece(body));
            }
        }

        qsizetype keyStart = -1;
        if (continuation || loneWhole) {
            cuts.append(pending);
            if (loneWhole)
                cuts.append({lone, loneEnd});
            cuts.append({runStart, runEnd});
            afterKey = leftByKey(line, runEnd, keyStart);
        } else if (loneUnfinished) {
            afterKey = true;
        } else {
            afterKey = leftByKey(line, -1, keyStart);
        }
        if (loneUnfinished) {
            pending = {{lone, loneEnd}, {runStart, runEnd}};
        } else {
            pending.clear();
            if (keyStart >= 0) {
                qsizetype keyEnd = keyStart;
                while (keyEnd < line.end && isKeyTokenCharacter(text.at(keyEnd)))
                    ++keyEnd;
                pending.append({keyStart, keyEnd});
            }
        }
        lone = afterKey ? -1 : loneStart(line);
        if (lone >= 0) {
            loneEnd = lone;
            while (loneEnd < line.end && isKeyTokenCharacter(text.at(loneEnd)))
                ++loneEnd;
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

QString redactKeys(const QString& text, const QString& apiKey)
{
    constexpr qsizetype kShortestRedactedKey = 6;
    QString result = text;
    const QString key = apiKey.trimmed();
    if (key.size() >= kShortestRedactedKey)
        result.replace(key, kRedacted);
    static const QRegularExpression keyLike(QStringLiteral("\\bsk-[A-Za-z0-9_\\-*]{3,}"));
    static const QRegularExpression bearer(QStringLiteral("(?i)\\bbearer\\s+\\S+"));
    result.replace(keyLike, kRedacted);
    result.replace(bearer, QStringLiteral("Bearer <redacted>"));
    // Every key-like token is "<redacted>" by now: the lines that carry on a
    // broken one follow.
    return redactKeyContinuations(result);
}

} // namespace qrv::KeyRedaction
