// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

namespace qrv::test {

// Points the app's OpenAI requests at `url` (a local stand-in) for as long
// as it lives.
class OpenAIBaseUrl {
public:
    explicit OpenAIBaseUrl(const QString& url) { qputenv("QRV_OPENAI_BASE_URL", url.toUtf8()); }
    ~OpenAIBaseUrl() { qunsetenv("QRV_OPENAI_BASE_URL"); }
    OpenAIBaseUrl(const OpenAIBaseUrl&) = delete;
    OpenAIBaseUrl& operator=(const OpenAIBaseUrl&) = delete;
};

} // namespace qrv::test
