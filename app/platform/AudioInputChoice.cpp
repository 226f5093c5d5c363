// SPDX-License-Identifier: MIT
#include "platform/AudioInputChoice.h"

#include <algorithm>

namespace qrv {

AudioInputChoice chooseInput(const AudioSourceList& list, const QString& chosen)
{
    AudioInputChoice choice;
    if (!list.serverReachable) {
        choice.refusal = list.failure == CaptureOpenFailure::ServerNotAnswering ? CaptureOpenFailure::ServerNotAnswering
                                                                                : CaptureOpenFailure::ServerUnreachable;
        choice.detail = list.error;
        return choice;
    }
    const bool chosenListed = !chosen.isEmpty()
                              && std::any_of(list.sources.begin(), list.sources.end(),
                                             [&chosen](const AudioInputSource& source) {
                                                 return source.name == chosen;
                                             });
    if (chosenListed) {
        choice.source = chosen;
        return choice;
    }
    if (list.sources.empty()) {
        choice.refusal = CaptureOpenFailure::NoMicrophone;
        choice.detail = CaptureReasons::noMicrophone;
    } else if (list.defaultIsMonitor) {
        choice.refusal = CaptureOpenFailure::DefaultInputIsMonitor;
        choice.detail = CaptureReasons::monitorSource;
    }
    return choice;
}

CaptureOpenResult openChosenInput(AudioSourceBackend& backend, const QString& chosen, const CaptureFormat& format,
                                  CaptureCallbacks callbacks, QString* source)
{
    const AudioSourceList list = backend.listSources();
    const AudioInputChoice choice = chooseInput(list, chosen);
    if (source)
        *source = choice.source;
    CaptureOpenResult result;
    if (choice.refusal != CaptureOpenFailure::None) {
        result.failure = choice.refusal;
        result.detail = choice.detail;
        return result;
    }
    result = backend.openCapture(choice.source, format, std::move(callbacks));
    if (result.failure == CaptureOpenFailure::NoMicrophone && !list.sources.empty())
        result.failure = CaptureOpenFailure::DefaultInputIsMonitor; // it became the default meanwhile
    return result;
}

} // namespace qrv
