// SPDX-License-Identifier: MIT
#pragma once

#include "core/TranscriptionEngine.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qrv::RecognitionRecords {

// The lines of the developer-log records around one recognition call. They
// describe the request as the back-ends build it; the key is never shown.
QStringList requestLines(const QString& label, TranscriptionEngine engine, const QString& audioPath,
                         const std::optional<QString>& languageCode, const std::optional<QString>& prompt,
                         const QString& localModel);
QStringList responseLines(const QString& label, TranscriptionEngine engine, const QString& text);
QStringList errorLines(const QString& label, TranscriptionEngine engine, const QString& error);

QString engineName(TranscriptionEngine engine);

} // namespace qrv::RecognitionRecords
