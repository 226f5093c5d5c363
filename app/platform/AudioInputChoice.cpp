// SPDX-License-Identifier: MIT
#include "platform/AudioInputChoice.h"

#include <QHash>

#include <algorithm>
#include <mutex>

namespace qrv {

namespace {

// The descriptions of every source listed in this process, by name. Never
// destroyed: listings may come from threads that outlive static objects.
struct SeenSources {
    std::mutex mutex;
    QHash<QString, QString> descriptions;
};

SeenSources& seenSources()
{
    static auto* seen = new SeenSources;
    return *seen;
}

QString rememberAndName(const std::vector<AudioInputSource>& sources, const QString& chosen)
{
    SeenSources& seen = seenSources();
    const std::lock_guard<std::mutex> lock(seen.mutex);
    for (const AudioInputSource& source : sources) {
        if (!source.name.isEmpty() && !source.description.isEmpty())
            seen.descriptions.insert(source.name, source.description);
    }
    return chosen.isEmpty() ? QString() : seen.descriptions.value(chosen, chosen);
}

} // namespace

AudioInputChoice chooseInput(const AudioSourceList& list, const QString& chosen)
{
    AudioInputChoice choice;
    choice.chosenName = rememberAndName(list.sources, chosen);
    if (!list.serverReachable) {
        choice.refusal = list.failure == CaptureOpenFailure::ServerNotAnswering ? CaptureOpenFailure::ServerNotAnswering
                                                                                : CaptureOpenFailure::ServerUnreachable;
        choice.detail = list.error;
        return choice;
    }
    choice.microphones = list.sources;
    const bool chosenListed = !chosen.isEmpty()
                              && std::any_of(list.sources.begin(), list.sources.end(),
                                             [&chosen](const AudioInputSource& source) {
                                                 return source.name == chosen;
                                             });
    const auto describe = [&list](const QString& name) {
        for (const AudioInputSource& source : list.sources)
            if (source.name == name)
                return source.description;
        return QString();
    };
    if (chosenListed) {
        choice.source = chosen;
        choice.recordedName = describe(chosen);
        return choice;
    }
    choice.chosenNotConnected = !chosen.isEmpty();
    const bool defaultUsable = !list.sources.empty() && !list.defaultIsMonitor;
    if (choice.chosenNotConnected && !defaultUsable) {
        choice.refusal = CaptureOpenFailure::ChosenMicrophoneMissing;
        choice.detail = choice.chosenName;
    } else if (list.sources.empty()) {
        choice.refusal = CaptureOpenFailure::NoMicrophone;
        choice.detail = CaptureReasons::noMicrophone;
    } else if (list.defaultIsMonitor) {
        choice.refusal = CaptureOpenFailure::DefaultInputIsMonitor;
        choice.detail = CaptureReasons::monitorSource;
    } else {
        choice.recordedName = describe(list.defaultSource);
    }
    return choice;
}

CaptureOpenResult openChosenInput(AudioSourceBackend& backend, const QString& chosen, const CaptureFormat& format,
                                  CaptureCallbacks callbacks, AudioInputChoice* choice)
{
    const AudioSourceList list = backend.listSources();
    const AudioInputChoice decided = chooseInput(list, chosen);
    if (choice)
        *choice = decided;
    CaptureOpenResult result;
    if (decided.refusal != CaptureOpenFailure::None) {
        result.failure = decided.refusal;
        result.detail = decided.detail;
        return result;
    }
    result = backend.openCapture(decided.source, format, std::move(callbacks));
    if (result.failure == CaptureOpenFailure::NoMicrophone && !list.sources.empty()) {
        // The default became an output's monitor meanwhile.
        if (decided.chosenNotConnected) {
            result.failure = CaptureOpenFailure::ChosenMicrophoneMissing;
            result.detail = decided.chosenName;
        } else {
            result.failure = CaptureOpenFailure::DefaultInputIsMonitor;
        }
    }
    return result;
}

} // namespace qrv
