// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "core/ModelDownloader.h"

#include <QString>

namespace qrv {

// The catalogue a failed download belongs to: the texts name the kind of model.
enum class DownloadedModelKind { speech, translation };

// What happened to a failed model download, in the interface language, worded
// the same in the setup and in the settings: a file the model server does not
// have, a disk without room for it (with both sizes), or, for every other
// cause, that it could not be downloaded. The downloader's English reason is
// not part of it; the views keep that for the tooltip and the log.
QString modelDownloadFailureText(const ModelDownloader::Failure& failure, DownloadedModelKind kind,
                                 InterfaceLanguage language);

// Whether downloading the same file again may help: not when the server does
// not have it, nor while the disk lacks the room it asked for.
bool modelDownloadRetryMayHelp(const ModelDownloader::Failure& failure);

// The one-line form of a status line without a separate line of advice: the
// text above, followed by "Try again." where trying again may help.
QString modelDownloadFailureLine(const ModelDownloader::Failure& failure, DownloadedModelKind kind,
                                 InterfaceLanguage language);

// The tooltip of a failure's line: what the server answered, with the
// status and the file name as they are ("The model server answered HTTP 404
// for ggml-medium-q5_0.bin.") in the interface language; for a failure
// without an answer from the server, the downloader's own reason
// `englishDetail`, which comes from the network layer or the system.
QString modelDownloadFailureTooltip(const ModelDownloader::Failure& failure, const QString& englishDetail,
                                    InterfaceLanguage language);

} // namespace qrv
