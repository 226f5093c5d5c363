// SPDX-License-Identifier: MIT
#pragma once

#include "core/Localizer.h"
#include "core/RefusalKind.h"
#include "core/TranscriptionError.h"

#include <QRegularExpression>
#include <QString>

#include <ostream>
#include <string>
#include <vector>

namespace qrv::test {

// One refusal of a request to OpenAI as it comes over the wire (OpenAI's own
// answers, and what answers in its place on the way), with what the app makes
// of it. Every layer that reads a refusal runs the same rows: the key check,
// the key field of the settings and of the setup, recognition, its notices.
struct RefusalAnswer {
    const char* name; // reads as a sentence
    int status;
    const char* contentType;
    std::string body;
    // Whose refusal it is; only keyRejected deletes a stored key.
    RefusalKind kind;
    // The words shown with the sentence: OpenAI's message (keyRejected,
    // requestRefused) or the page's title (answeredInPlace); "" for none.
    QString shown = {};

    bool deletesTheKey() const { return kind == RefusalKind::keyRejected; }
    // OpenAI refuses requests from the user's country or region.
    bool isRegionRefusal() const
    {
        return kind == RefusalKind::requestRefused
               && body.find("unsupported_country_region_territory") != std::string::npos;
    }
};

// A page of the size block pages and captive portals have: the title, then
// inline styles past `bytes`.
inline std::string blockPage(const std::string& title, size_t bytes)
{
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title + "</title><style>\n";
    while (page.size() < bytes)
        page += "  .notice { font: 14px/1.4 sans-serif; color: #333; margin: 0 auto; max-width: 640px; }\n";
    return page + "</style></head><body><h1>Access denied</h1></body></html>\n";
}

// OpenAI's answer to a key it does not know, as it words it.
inline const std::string kOpenAIInvalidKeyJson =
    R"({"error":{"message":"Incorrect API key provided: sk-stor*****4e5f. You can find your API key at )"
    R"(https://platform.openai.com/account/api-keys.","type":"invalid_request_error","param":null,)"
    R"("code":"invalid_api_key"}})";
// What a label shows of it: the masked key goes with its colon.
inline const QString kOpenAIInvalidKeyShown = QStringLiteral(
    "Incorrect API key provided. You can find your API key at https://platform.openai.com/account/api-keys.");

inline const QString kMissingScopesMessage = QStringLiteral(
    "You have insufficient permissions for this operation. Missing scopes: api.model.read. Check that you have the "
    "correct role in your organization (Reader, Writer, Owner) and project (Member, Owner), and if you're using a "
    "restricted API key, that it has the necessary scopes.");

inline const std::vector<RefusalAnswer>& refusalAnswers()
{
    static const std::vector<RefusalAnswer> answers{
        {"OpenAIsInvalidKeyAnswerDeletesTheKey", 401, "application/json; charset=utf-8", kOpenAIInvalidKeyJson,
         RefusalKind::keyRejected, kOpenAIInvalidKeyShown},
        {"OpenAIsIncorrectKeyMessageWithoutACodeDeletesTheKey", 401, "application/json",
         R"({"error":{"message":"Incorrect API key provided: sk-stor*****4e5f.","type":"invalid_request_error",)"
         R"("param":null,"code":null}})",
         RefusalKind::keyRejected, QStringLiteral("Incorrect API key provided.")},
        {"OpenAIsRegionRefusalKeepsTheKeyAndShowsItsMessage", 403, "application/json",
         R"({"error":{"code":"unsupported_country_region_territory","message":"Country, region, or territory not )"
         R"(supported","param":null,"type":"request_forbidden"}})",
         RefusalKind::requestRefused, QStringLiteral("Country, region, or territory not supported")},
        {"OpenAIsMissingScopesRefusalKeepsTheKeyAndShowsItsMessage", 401, "application/json",
         R"({"error":{"message":")" + kMissingScopesMessage.toStdString()
             + R"(","type":"invalid_request_error","param":null,"code":null}})",
         RefusalKind::requestRefused, kMissingScopesMessage},
        {"OpenAIsProjectRefusalKeepsTheKeyAndShowsItsMessage", 403, "application/json",
         R"({"error":{"message":"Project `proj_Q2b7XkR4mN8pL1vT` does not have access to model `whisper-1`",)"
         R"("type":"invalid_request_error","param":null,"code":"model_not_found"}})",
         RefusalKind::requestRefused,
         QStringLiteral("Project `proj_Q2b7XkR4mN8pL1vT` does not have access to model `whisper-1`")},
        {"AProxysForbiddenPageOf45KbKeepsTheKeyAndShowsItsTitle", 403, "text/html; charset=utf-8",
         blockPage("Access Denied &#8212; Web Filter", 45 * 1024), RefusalKind::answeredInPlace,
         QStringLiteral("Access Denied — Web Filter")},
        {"AGatewaysPlainTextUnauthorisedKeepsTheKey", 401, "text/plain; charset=utf-8", "Unauthorized\n",
         RefusalKind::answeredInPlace},
        {"AGatewaysOwnJsonUnauthorisedKeepsTheKey", 401, "application/json", R"({"message":"Unauthorized"})",
         RefusalKind::answeredInPlace},
        // Only the first bytes of a body past the cap are read: it is never
        // taken for OpenAI's word.
        {"AnInvalidKeyAnswerPastTheCapKeepsTheKey", 401, "application/json",
         std::string(40 * 1024, ' ') + kOpenAIInvalidKeyJson, RefusalKind::answeredInPlace},
    };
    return answers;
}

// The key field's message (settings, setup) after OpenAI refused the check's
// request for anything but the key: the sentence of its own for a region,
// what to do in the interface language, OpenAI's words quoted after it.
inline QString keyCheckRefusalMessage(const RefusalAnswer& answer, InterfaceLanguage language)
{
    const QString key = answer.isRegionRefusal() ? QStringLiteral("openai_key_check_region_refused")
                                                 : QStringLiteral("openai_key_check_request_refused");
    return withServiceDetail(localizedString(key, language), answer.shown, language, DetailSource::service);
}

// An English word of the app's own in `text`, once OpenAI's words (`quoted`)
// and the names that stay as they are (OpenAI, HTTP, VPN) are taken out; ""
// when there is none. For texts in Russian or Ukrainian.
inline QString appsEnglishIn(QString text, const QString& quoted)
{
    if (!quoted.isEmpty())
        text.remove(quoted);
    for (const char* name : {"OpenAI", "HTTP", "VPN"})
        text.remove(QString::fromLatin1(name));
    const QRegularExpressionMatch word = QRegularExpression(QStringLiteral("[A-Za-z]{2,}")).match(text);
    return word.hasMatch() ? word.captured(0) : QString();
}

// A row as a failing test names it.
inline void PrintTo(const RefusalAnswer& answer, std::ostream* out)
{
    *out << answer.name;
}

// A test name from a row, for INSTANTIATE_TEST_SUITE_P.
struct RefusalAnswerName {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        return info.param.name;
    }
};

} // namespace qrv::test
