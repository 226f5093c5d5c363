// SPDX-License-Identifier: MIT
// Stands in for the engine in a build without the whisper.cpp source
// (scripts/fetch-whisper was not run): every model fails to load with a
// message that says so, and the rest of the app works as before.
#include "capture/WhisperEngine.h"
#include "capture/WhisperModelFile.h"

#include <QFile>
#include <QFileInfo>

namespace qrv {

namespace {
const QString kUnavailable = QStringLiteral("This build has no on-device recognition engine.");
}

QString WhisperModelFile::check(const QString&)
{
    return kUnavailable;
}

QString WhisperModelFile::checkDownloaded(const QString& path)
{
    // "ggml" as ggml writes it: the 32-bit number 0x67676d6c, little-endian.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The model file %1 cannot be read.").arg(path);
    if (file.read(4) != QByteArray("lmgg", 4))
        return QStringLiteral("The file %1 is not a ggml Whisper model.").arg(QFileInfo(path).fileName());
    return {};
}

WhisperEngine::WhisperEngine(whisper_context* context) : m_context(context) {}
WhisperEngine::~WhisperEngine() = default;

QStringList WhisperEngine::requiredCpuFeatures()
{
    return {};
}

std::shared_ptr<WhisperEngine> WhisperEngine::load(const QString&, QString* error)
{
    if (error)
        *error = kUnavailable;
    return nullptr;
}

std::vector<int> WhisperEngine::tokenize(const QString&) const
{
    return {};
}
int WhisperEngine::specialTokenBegin() const
{
    return 0;
}

WhisperEngine::Run WhisperEngine::transcribe(const std::vector<float>&, const WhisperDecodingOptions&,
                                             const std::function<bool()>&)
{
    Run run;
    run.error = kUnavailable;
    return run;
}

} // namespace qrv
