// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

namespace qrv::test {

// How a long log line ends, so a test can tell its end is shown.
inline constexpr char kLongLineEnd[] = "the end of the long record\"}";

// One log line (no line feed) of `size` bytes of ASCII: a JSON record whose
// description is words of filler, with `text` put at byte `at`, ending in
// kLongLineEnd.
inline QByteArray longLogLine(qsizetype size, const QByteArray& text, qsizetype at)
{
    const QByteArray start = "{\"action\":\"history.save\",\"errorDescription\":\"";
    QByteArray line;
    line.reserve(size);
    line += start;
    static const QByteArray words = "lorem ipsum ";
    while (line.size() < size)
        line += words;
    line.truncate(size - qsizetype(sizeof(kLongLineEnd) - 1));
    line += kLongLineEnd;
    line.replace(at, text.size(), text);
    return line;
}

} // namespace qrv::test
