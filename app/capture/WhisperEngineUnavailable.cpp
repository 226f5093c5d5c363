// SPDX-License-Identifier: MIT
// Stands in for the engine in a build without the whisper.cpp source
// (scripts/fetch-whisper was not run): every model fails to load with a
// message that says so, and the rest of the app works as before.
#include "capture/WhisperEngine.h"
#include "capture/WhisperModelFile.h"

namespace qrv {

namespace {
const QString kUnavailable = QStringLiteral("This build has no on-device recognition engine.");
}

QString WhisperModelFile::check(const QString&) { return kUnavailable; }

WhisperEngine::WhisperEngine(whisper_context* context) : m_context(context) { }
WhisperEngine::~WhisperEngine() = default;

std::shared_ptr<WhisperEngine> WhisperEngine::load(const QString&, QString* error)
{
    if (error)
        *error = kUnavailable;
    return nullptr;
}

std::vector<int> WhisperEngine::tokenize(const QString&) const { return {}; }
int WhisperEngine::specialTokenBegin() const { return 0; }

WhisperEngine::Run WhisperEngine::transcribe(const std::vector<float>&, const WhisperDecodingOptions&,
                                             const std::function<bool()>&)
{
    Run run;
    run.error = kUnavailable;
    return run;
}

} // namespace qrv
