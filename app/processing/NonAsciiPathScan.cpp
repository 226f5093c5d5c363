// SPDX-License-Identifier: MIT
#include "processing/NonAsciiPathScan.h"

#include "processing/AsciiCharacters.h"
#include "processing/TechnicalTokenScan.h"
#include "processing/TextClasses.h"

namespace qrv {

namespace {

using Candidate = CodeSpanCandidate;

// Whether a path with non-ASCII steps may begin at `pos`: after no word
// character and no backtick, judged by the code unit before it, so a low
// surrogate never stops one.
bool mayStartNonAsciiPathAt(const QString& segment, qsizetype pos)
{
    if (pos == 0 || segment.at(pos - 1).isLowSurrogate())
        return true;
    const char32_t c = text::codePointAt(segment, pos - 1);
    return c != U'`' && !TechnicalTokenScan::isWordCharacter(c);
}

} // namespace

std::vector<CodeSpanCandidate> NonAsciiPathScan::find(const QString& segment, int priority)
{
    std::vector<Candidate> found;
    const qsizetype size = segment.size();
    const auto isWord = [](char32_t c) { return TechnicalTokenScan::isWordCharacter(c); };
    const auto isStretchCharacter = [&](char32_t c) {
        return isWord(c) || c == U'/' || c == U'.' || c == U'-' || c == U'@' || c == U'+';
    };
    const auto width = [](char32_t c) -> qsizetype { return c > 0xFFFF ? 2 : 1; };
    for (qsizetype i = 0; i < size;) {
        const char32_t c = text::codePointAt(segment, i);
        if (!isStretchCharacter(c)) {
            i += width(c);
            continue;
        }
        const qsizetype a = i;
        bool nonAscii = false;
        bool slash = false;
        while (i < size) {
            const char32_t d = text::codePointAt(segment, i);
            if (!isStretchCharacter(d))
                break;
            nonAscii = nonAscii || d >= 0x80;
            slash = slash || d == U'/';
            i += width(d);
        }
        if (!nonAscii || !slash || !mayStartNonAsciiPathAt(segment, a))
            continue;
        // The path ends after its last word character: a full stop or a
        // dash after it belongs to the sentence.
        qsizetype end = i;
        while (end > a && !isWord(text::codePointAt(segment, segment.at(end - 1).isLowSurrogate() ? end - 2 : end - 1)))
            end -= segment.at(end - 1).isLowSurrogate() ? 2 : 1;
        qsizetype start = a;
        const bool tilde = a > 0 && segment.at(a - 1) == QLatin1Char('~') && segment.at(a) == QLatin1Char('/')
                           && mayStartNonAsciiPathAt(segment, a - 1);
        if (tilde)
            start = a - 1;
        const QStringView path = QStringView(segment).mid(a, end - a);
        if (path.contains(QLatin1String("//")))
            continue;
        // The steps between the slashes, walked in place: a path may have
        // tens of thousands of them.
        bool marked = tilde || path.startsWith(QLatin1Char('/'));
        qsizetype from = 0;
        const qsizetype firstSlash = path.indexOf(QLatin1Char('/'));
        const QStringView firstStep = path.left(firstSlash < 0 ? path.size() : firstSlash);
        if (firstStep.isEmpty() || firstStep == QLatin1String(".") || firstStep == QLatin1String("..")) {
            marked = marked || !firstStep.isEmpty();
            from = firstStep.size() + 1;
        }
        const auto named = [&](QStringView step) {
            return std::any_of(step.begin(), step.end(),
                               [](QChar ch) { return ch.isLetterOrNumber() || ch == QLatin1Char('_'); });
        };
        const auto isAsciiStep = [](QStringView step) {
            return std::all_of(step.begin(), step.end(),
                               [](QChar ch) { return TechnicalTokenScan::isNameCharacter(ch); })
                   && std::any_of(step.begin(), step.end(), [](QChar ch) { return isAsciiLetter(ch.unicode()); });
        };
        qsizetype steps = 0;
        bool allNamed = true;
        bool anyAsciiStep = false;
        QStringView front;
        QStringView last;
        for (qsizetype k = from; k <= path.size();) {
            qsizetype slash = path.indexOf(QLatin1Char('/'), k);
            if (slash < 0)
                slash = path.size();
            const QStringView step = path.mid(k, slash - k);
            if (steps++ == 0)
                front = step;
            last = step;
            allNamed = allNamed && named(step);
            anyAsciiStep = anyAsciiStep || isAsciiStep(step);
            k = slash + 1;
        }
        if (steps < 2 || !allNamed)
            continue;
        const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
        const auto asciiAlphanumeric = [](QChar ch) { return isAsciiAlphanumeric(ch.unicode()); };
        const bool extension = dot > 0 && dot + 1 < last.size()
                               && std::all_of(last.begin() + dot + 1, last.end(), asciiAlphanumeric);
        // A folder of ASCII letters below a non-ASCII one ("Проект/src");
        // an ASCII start is the path rule's own business.
        const bool nonAsciiFirst = std::any_of(front.begin(), front.end(),
                                               [](QChar ch) { return ch.unicode() >= 0x80; });
        const bool asciiStep = nonAsciiFirst && anyAsciiStep;
        if (marked || extension || asciiStep)
            found.push_back({start, end - start, priority});
    }
    return found;
}

} // namespace qrv
