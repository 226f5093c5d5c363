// SPDX-License-Identifier: MIT
#pragma once

#include <QRegularExpression>
#include <QSet>
#include <QString>

namespace qrv {

// Removes what must not leave the machine with a feedback report from the
// text attached to it (the diagnostics block, the recognised text, the log
// tail). What the user types into the form is sent as typed.
//
// Replaced with "<redacted>":
//  - the stored OpenAI key, also where a line break, blanks or punctuation
//    split it, and every piece of it at least kShortestKeyPiece letters and
//    digits long that stands alone (the second half of a key wrapped onto
//    the next line); "sk-..." keys and bearer tokens (the OpenAI client
//    layer's own redaction); then the rest of a key that a log, a terminal
//    or a JSON string broke over lines: the run of key characters (letters,
//    digits, "_", "-") that starts the line after a line left by a removed
//    key or by a key's unfinished start ("sk-"), when the run is the whole
//    line (down the lines, a last piece of any length), ends at a closing
//    quote or escape, or is followed by more words and is no word itself;
//    ordinary lines (dashes, sentences, hashes) stay;
//  - the value of a key-value pair whose name says it is a secret, in JSON
//    ("password": "…", also with escaped quotes), INI, YAML or shell form:
//    a name made of words such as "password", "passwd", "pwd", "passphrase",
//    "secret", "token", "credentials", "auth" or "key" ("api_key",
//    "clientSecret", "X-Access-Token", "private.key"; not "hotkey" or
//    "keyboard"), then ":", "=" or "=>", then a quoted value or one up to the
//    next blank or separator;
//  - assignments of a secret, name included, in any letter case:
//    "api key", "api_key", "api-key", "apikey", "token", "secret",
//    "password", "license key" (same four forms), then ":" or "=" and the
//    value up to the next comma, line break or blank;
//  - one fixed secret value of the product's service;
//  - e-mail addresses by their shape, in any script ("иван@почта.рф"),
//    except the one the user gave for a reply.
// The home folder becomes "~" however a path writes it: plain, with "\/"
// inside JSON, percent-encoded in whole or in part, after "file://", with
// repeated or trailing slashes, through its canonical (symbolic-link-free)
// path, and "~user" for its owner. "~" and "$HOME" name no one and stay.
class FeedbackRedaction final {
public:
    static constexpr qsizetype kShortestKeyPiece = 10;

    FeedbackRedaction(QString apiKey, QString replyEmail, QString homeFolder);

    QString redact(const QString& text) const;

    // What stands in the text for each thing removed: "<redacted>".
    static const QString& replacement();

    // The characters redact() has gone through in this process, on every
    // thread: the measure of redaction work, which the feedback form keeps
    // to what the log and the reply address make necessary.
    static qint64 redactedCharacters();

private:
    QString redactKeyPieces(const QString& text) const;
    QString redactSecretValues(const QString& text) const;
    QString redactEmails(const QString& text) const;
    QString redactHomeFolder(const QString& text) const;

    QString m_apiKey;
    QString m_replyEmail;
    QString m_homeFolder;
    // The key's letters and digits, and each run of kShortestKeyPiece of
    // them (all of it when it is shorter).
    QString m_keySkeleton;
    QSet<QString> m_keyPieces;
    qsizetype m_keyPieceLength = 0;
    // Every written form of the home folder; invalid without a home.
    QRegularExpression m_homePattern;
};

} // namespace qrv
