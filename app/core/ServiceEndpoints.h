// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>

namespace qrv::ServiceEndpoints {

// Every outside address the app talks to, each with its default and the
// environment variable that moves it (tests point them at local servers;
// users behind a proxy or a mirror at theirs). This is the only place that
// reads the QRV_* overrides. Base addresses come back without a trailing
// slash, so callers append "/v1/...", "/api/..." and the like.

// QRV_OPENAI_BASE_URL, else https://api.openai.com: transcriptions, chat
// completions and the key check.
QString openAIBaseUrl();

// QRV_MODEL_HUB_URL, else https://huggingface.co: Whisper and translation
// model files.
QString modelHubBaseUrl();

// The address of one file of a model hub repository ("owner/name"), on its
// main branch: "<hub>/<repository>/resolve/main/<file>". Every model file
// the app downloads comes from such an address.
QUrl modelHubFileUrl(const QString& repository, const QString& file);

// QRV_FEEDBACK_BASE_URL, else empty: no feedback service ships with this
// build, so an empty address means the form cannot send.
QString feedbackBaseUrl();

// QRV_UPDATE_FEED_URL, else an empty URL: no update feed ships either, and
// update checks are skipped without one.
QUrl updateFeedUrl();

// QRV_WEBSITE_URL, else an empty URL: no product web site ships with this
// build, and the help window shows its link only when one is set.
QUrl productWebsiteUrl();

// QRV_TRANSLATION_HELPER: the translation helper program to run instead of
// the one installed next to the app; empty when not set.
QString translationHelperOverride();

} // namespace qrv::ServiceEndpoints
