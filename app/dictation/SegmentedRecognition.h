// SPDX-License-Identifier: MIT
#pragma once

#include "capture/AudioSegment.h"
#include "core/RecognitionLanguage.h"
#include "dictation/DictationServices.h"
#include "dictation/SliceRecognizer.h"
#include "projects/ProjectFileMarker.h"

#include <memory>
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

    // Runs asynchronously; `done` is called once, on the main thread, with
    // the assembled text or the first failure. The returned handle cancels
    // the run: the slice being recognised is stopped, no further slice is
    // recognised, and `done` gets a cancellation once that slice has answered.
    // The slices are cut, measured and deleted by the recorder (WAV slices
    // in the temporary folder); `recognizer` recognises and cleans up each
    // slice's text and is kept until the run ends.
    static CancelRequest run(std::shared_ptr<SliceRecognizer> recognizer, const QString& audioPath,
                             const ProjectFileMarkers& markers, RecognitionLanguage language,
                             const std::optional<QString>& prompt, const QString& label, TextCompletion done);
};

} // namespace qrv
