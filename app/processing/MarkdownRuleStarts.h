// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

namespace qrv {

// Where each rule of the markdown pass can find something, judged quickly so
// that the rules run only there: the runs of characters a path, a file name
// or an identifier is made of, what such a run must hold for each rule, and
// the places where a command or a branch phrase can begin.
class MarkdownRuleStarts final {
public:
    MarkdownRuleStarts() = delete;

    struct Run {
        qsizetype start;
        qsizetype end;
    };

    // The run of token characters that begins at or after `from`; an empty
    // run at the end of the segment when there is none. Such tokens never
    // reach past a run, so each rule only searches the runs that can hold
    // its tokens (look-behind and look-ahead still see the text around it).
    static Run nextRun(const QString& segment, qsizetype from);
    // What a run must contain for each scan to find something in it.
    static bool mayHoldPath(QStringView run);
    static bool mayHoldFileName(QStringView run);
    static bool mayHoldIdentifier(QStringView run);
    // Where a command can begin: one of the command words.
    static bool mayStartCommand(QStringView rest);
    // Words that follow "branch" in a sentence but never name one.
    static bool isFunctionWord(QStringView word);
    // Where a branch phrase can begin: a word for "branch" and what can
    // complete the phrase after it.
    static bool mayStartBranch(QStringView rest);
};

} // namespace qrv
