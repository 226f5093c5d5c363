// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv {

// Removes what must not leave the machine with a feedback report from the
// text attached to it (the diagnostics block, the recognised text, the log
// tail). What the user types into the form is sent as typed.
//
// Replaced with "<redacted>":
//  - the stored OpenAI key, "sk-..." keys and bearer tokens (the OpenAI
//    client layer's own redaction);
//  - assignments of a secret, name included, in any letter case:
//    "api key", "api_key", "api-key", "apikey", "token", "secret",
//    "password", "license key" (same four forms), then ":" or "=" and the
//    value up to the next comma, line break or blank;
//  - one fixed secret value of the product's service;
//  - e-mail addresses, except the one the user gave for a reply.
// The home folder in a path (also written with "\/" inside JSON) becomes "~".
class FeedbackRedaction final {
public:
    FeedbackRedaction(QString apiKey, QString replyEmail, QString homeFolder);

    QString redact(const QString& text) const;

private:
    QString m_apiKey;
    QString m_replyEmail;
    QString m_homeFolder;
};

} // namespace qrv
