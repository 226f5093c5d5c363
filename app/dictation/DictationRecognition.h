// SPDX-License-Identifier: MIT
#pragma once

#include "core/RecognitionLanguage.h"
#include "dictation/DictationServices.h"
#include "dictation/SegmentedRecognition.h"
#include "projects/ProjectFileMarker.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace qrv {

class AppSettings;
class DictationHost;
class PostProcessingChain;

// The recognition calls of the dictation: one recording with the engine the
// settings choose, or a recording cut at its markers and recognised slice by
// slice (the exclusion rules and dictionaries of `chain` applied to each
// slice). In developer mode each request, answer and error is written to
// the developer log, whose window is brought up first.
//
// Main thread only. The coordinator owns one; a recognition that answers
// after it is gone still reaches its `done`, without log records.
class DictationRecognition final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DictationRecognition)
public:
    // All outlive the recognition.
    DictationRecognition(const AppSettings& settings, const DictationServices& services, DictationHost& host,
                         const PostProcessingChain& chain, QObject* parent = nullptr);

    // Returns the way to stop the recognition (empty when there is nothing
    // to stop).
    CancelRequest recognize(const QString& audioPath, RecognitionLanguage language,
                            const std::optional<QString>& prompt, const QString& label, TextCompletion done);
    CancelRequest recognizeWithMarkers(const QString& audioPath, const ProjectFileMarkers& markers,
                                       RecognitionLanguage language, const std::optional<QString>& prompt,
                                       const QString& label, TextCompletion done);

private:
    const AppSettings& m_settings;
    const DictationServices& m_services;
    DictationHost& m_host;
    class Slices;
    std::shared_ptr<Slices> m_slices;
};

} // namespace qrv
