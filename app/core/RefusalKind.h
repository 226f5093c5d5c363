// SPDX-License-Identifier: MIT
#pragma once

namespace qrv {

// Whose refusal an answer of the OpenAI API outside 200...299 is, and what it
// says of the key. OpenAIApi::refusalOf decides it, once, for every reader of
// a refusal (the key check, recognition, the AI fix, translation).
enum class RefusalKind {
    // OpenAI says the key itself is wrong: a 401 with its own error object
    // whose code is "invalid_api_key" or, without a code, whose message says
    // the key is incorrect. The one refusal that may delete a stored key.
    keyRejected,
    // OpenAI's own 401 or 403 about anything but the key: a country or
    // region it does not serve, a restricted key's missing scope, a project's
    // limits. The key stays; OpenAI's message is told as it is.
    requestRefused,
    // Something between the user and OpenAI answered in its place: a page (of
    // any status and size), or a 401/403 without OpenAI's own error object
    // (plain text, JSON of another shape, a body too large to read). It says
    // nothing of the key.
    answeredInPlace,
    // Any other status; the caller tells it by its status (429, 5xx, ...).
    other,
};

} // namespace qrv
