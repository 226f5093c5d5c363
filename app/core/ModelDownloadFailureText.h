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
// have, a disk without room for it (with both sizes), what the transport said
// (a proxy, a certificate, a time-out, a refused redirect: its
// `network.failure` sentence, with what to do), or, for every other cause,
// that it could not be downloaded. With `modelName` (the name a list shows
// the model by), the sentence names the model. The downloader's English
// reason is not part of it.
QString modelDownloadFailureText(const ModelDownloader::Failure& failure, DownloadedModelKind kind,
                                 InterfaceLanguage language, const QString& modelName = {});

// Whether downloading the same file again may help: not when the server does
// not have it, nor while the disk lacks the room it asked for, nor after a
// transport failure that lasts until someone acts (a proxy's 407, a refused
// redirect).
bool modelDownloadRetryMayHelp(const ModelDownloader::Failure& failure);

// The one-line form of a status line without a separate line of advice: the
// text above, followed by "Try again." where trying again may help and the
// text does not already say what to do.
QString modelDownloadFailureLine(const ModelDownloader::Failure& failure, DownloadedModelKind kind,
                                 InterfaceLanguage language, const QString& modelName = {});

// The tooltip of a failure's line, in the interface language: what the model
// server answered, with the status and the file name as they are ("The model
// server answered HTTP 404 for ggml-medium-q5_0.bin."), or the app's own
// cause (a file it could not write, with the system's words; a file it could
// not move, a folder it could not remove or make; a file that is not a
// model; a server that resumed at the wrong place or sent too much). None
// for a transport failure or a full disk, which the line tells whole. The
// downloader's English words stay in the log.
QString modelDownloadFailureTooltip(const ModelDownloader::Failure& failure, InterfaceLanguage language);

} // namespace qrv
