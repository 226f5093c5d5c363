// SPDX-License-Identifier: MIT
#pragma once

#include "capture/AudioSegment.h"
#include "core/RecognitionLanguage.h"
#include "dictation/DictationServices.h"
#include "processing/TranscriptionFilterStore.h"
#include "projects/ProjectFileMarker.h"

#include <functional>
#include <optional>
#include <vector>

namespace qrv {

// Recognition of a recording that has markers: the recording is cut at the
// marker times, each slice is recognised on its own (one after another, so
// the pieces keep time order), the exclusion rules and term dictionaries run
// on each slice's text, and the slice texts and the markers' texts are
// joined with one space in time order. The slice files are deleted after
// success and after failure alike.
class SegmentedRecognition final {
public:
    static constexpr double kMinimumSliceSeconds = 0.05;

    // What a run needs; the coordinator fills in its recognition call and
    // post-processing steps, tests may replace the slicing.
    struct Steps {
        std::function<CancelRequest(const QString& audioPath, RecognitionLanguage language,
                                    const std::optional<QString>& prompt, const QString& label, TextCompletion done)>
            recognize;
        std::function<TranscriptionProcessingResult(const QString& text)> applyExclusionRules;
        std::function<QString(const QString& text, RecognitionLanguage language, const QString& label)>
            applyDictionaryAliases;
        // Developer-log records are written only while this says so.
        std::function<bool()> developerMode;
        // The recording's length in seconds; throws on a file it cannot read.
        std::function<double(const QString& path)> audioDuration;
        // A new slice file; throws when it cannot be made.
        std::function<QString(const QString& path, double start, double end)> exportSegment;
        std::function<void(const std::vector<AudioSegment>& segments)> deleteSegments;
    };

    // The slicing of the recorder (WAV slices in the temporary folder).
    static Steps withRecorderSlices(Steps steps);

    // Runs asynchronously; `done` is called once, on the main thread, with
    // the assembled text or the first failure. The returned handle cancels
    // the run: the slice being recognised is stopped, no further slice is
    // recognised, and `done` gets a cancellation once that slice has answered.
    static CancelRequest run(const Steps& steps, const QString& audioPath, const ProjectFileMarkers& markers,
                    RecognitionLanguage language, const std::optional<QString>& prompt, const QString& label,
                    TextCompletion done);
};

} // namespace qrv
