// SPDX-License-Identifier: MIT
#include "dictation/SegmentedRecognition.h"

#include "capture/AudioRecorder.h"
#include "capture/AudioRecorderError.h"
#include "core/DeveloperLogStore.h"
#include "dictation/DictationAnalytics.h"
#include "dictation/InsertionText.h"

#include <QStringList>

#include <algorithm>
#include <memory>
#include <utility>

namespace qrv {

namespace {

ServiceFailure sliceFailure(const AudioRecorderError& error)
{
    return ServiceFailure::withDetail(error.description(), QStringLiteral("AudioRecorderError"),
                                      error.localizationKey(), error.detail());
}

// One run: the slices are made and recognised one after another; each step
// continues the run from its completion.
class Run final : public std::enable_shared_from_this<Run> {
public:
    Run(std::shared_ptr<SliceRecognizer> recognizer, QString audioPath, ProjectFileMarkers markers,
        RecognitionLanguage language, std::optional<QString> prompt, QString label, TextCompletion done)
        : m_recognizer(std::move(recognizer)), m_audioPath(std::move(audioPath)), m_markers(std::move(markers)),
          m_language(language), m_prompt(std::move(prompt)), m_label(std::move(label)), m_done(std::move(done))
    {
        InsertionText::sortMarkersByTime(m_markers);
    }

    void start()
    {
        try {
            m_duration = AudioRecorder::audioDuration(m_audioPath);
        } catch (const AudioRecorderError& error) {
            m_done(TextOutcome::failed(sliceFailure(error))); // no slice exists yet
            return;
        }
        logMarkers();
        next();
    }

    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        if (CancelRequest stop = std::exchange(m_cancelSlice, {}))
            stop();
    }

private:
    // Handles marker m_index, or the last slice once every marker is placed.
    void next()
    {
        const int count = static_cast<int>(m_markers.size());
        if (m_index < count) {
            const ProjectFileMarker& marker = m_markers.at(m_index);
            const double markerTime = std::clamp(marker.timeOffset, 0.0, m_duration);
            const int number = m_index + 1;
            auto self = shared_from_this();
            slice(markerTime, number, [self, markerTime] {
                const ProjectFileMarker& placed = self->m_markers.at(self->m_index);
                self->m_pieces << placed.insertionText.value_or(placed.relativePath);
                self->m_sliceStart = markerTime;
                ++self->m_index;
                self->next();
            });
            return;
        }
        if (m_finalSliceDone) {
            finish();
            return;
        }
        m_finalSliceDone = true;
        auto self = shared_from_this();
        slice(m_duration, count + 1, [self] { self->finish(); });
    }

    // Recognises the slice from the current start to `end` when it is long
    // enough, then continues.
    void slice(double end, int number, std::function<void()> then)
    {
        if (end - m_sliceStart < SegmentedRecognition::kMinimumSliceSeconds) {
            then();
            return;
        }
        QString sliceFile;
        double start = 0;
        double sliceEnd = 0;
        try {
            const double length = AudioRecorder::audioDuration(m_audioPath);
            sliceEnd = std::clamp(end, 0.0, std::max(0.0, length));
            start = std::clamp(m_sliceStart, 0.0, std::max(0.0, length));
            if (sliceEnd - start < SegmentedRecognition::kMinimumSliceSeconds) {
                then();
                return;
            }
            sliceFile = AudioRecorder::exportSegment(m_audioPath, start, sliceEnd);
        } catch (const AudioRecorderError& error) {
            fail(sliceFailure(error));
            return;
        }
        m_segments.push_back(AudioSegment{sliceFile, start, sliceEnd});
        const QString sliceLabel = m_label + QStringLiteral(" segment ") + QString::number(number);
        auto self = shared_from_this();
        // A fake or failing service may answer at once, and the next slice's
        // request starts from within that answer: the handle kept is the one
        // of the request still awaited.
        const quint64 request = ++m_lastRequest;
        m_awaitedRequest = request;
        CancelRequest stop = m_recognizer->recognizeSlice(
            sliceFile, m_language, m_prompt, sliceLabel,
            [self, sliceLabel, then = std::move(then)](const TextOutcome& outcome) {
                self->m_awaitedRequest = 0;
                self->m_cancelSlice = {};
                if (!outcome.text) {
                    self->fail(outcome.failure);
                    return;
                }
                // A slice that answered although the run was cancelled ends
                // the run all the same.
                if (self->m_cancelled) {
                    self->fail(ServiceFailure::cancellation());
                    return;
                }
                // An excluded slice gives nothing; slices show no toast.
                const TranscriptionProcessingResult rules = self->m_recognizer->applyExclusionRules(*outcome.text);
                const QString text = rules.outputText.isEmpty()
                                         ? QString()
                                         : self->m_recognizer->applyDictionaryAliases(rules.outputText,
                                                                                      self->m_language, sliceLabel);
                if (!text.isEmpty())
                    self->m_pieces << text;
                then();
            });
        if (m_awaitedRequest == request)
            m_cancelSlice = std::move(stop);
    }

    void fail(const ServiceFailure& failure)
    {
        deleteSegments();
        m_done(TextOutcome::failed(failure));
    }

    void finish()
    {
        const QString assembled = m_pieces.join(QLatin1Char(' '));
        if (developerMode()) {
            const auto clipboardCount = std::count_if(m_markers.begin(), m_markers.end(),
                                                      [](const ProjectFileMarker& marker) {
                                                          return marker.kind
                                                                 == DictationInsertionMarkerKind::ClipboardText;
                                                      });
            DeveloperLogStore::shared().log(
                QStringLiteral("Project marked transcription assembled"),
                {QStringLiteral("Source: ") + m_label,
                 QStringLiteral("Marker count: ") + QString::number(m_markers.size()),
                 QStringLiteral("Clipboard marker count: ") + QString::number(clipboardCount),
                 QStringLiteral("Assembled chars: ") + QString::number(InsertionText::characterCount(assembled)),
                 QStringLiteral("Assembled text:"), assembled});
        }
        deleteSegments();
        m_done(TextOutcome::success(assembled));
    }

    void logMarkers() const
    {
        if (!developerMode())
            return;
        QStringList lines{QStringLiteral("Source: ") + m_label,
                          QStringLiteral("Duration: ") + QString::asprintf("%.3f", m_duration),
                          QStringLiteral("Marker count: ") + QString::number(m_markers.size())};
        lines << DictationAnalytics::markerLines(m_markers, m_duration);
        DeveloperLogStore::shared().log(QStringLiteral("Project marked transcription markers"), lines);
    }

    bool developerMode() const { return m_recognizer->developerMode(); }

    void deleteSegments() const
    {
        try {
            AudioRecorder::deleteSegments(m_segments);
        } catch (const AudioRecorderError&) {
            // A slice that cannot be deleted stays in the temporary folder.
        }
    }

    std::shared_ptr<SliceRecognizer> m_recognizer;
    QString m_audioPath;
    ProjectFileMarkers m_markers;
    RecognitionLanguage m_language;
    std::optional<QString> m_prompt;
    QString m_label;
    TextCompletion m_done;

    double m_duration = 0;
    double m_sliceStart = 0;
    int m_index = 0;
    bool m_finalSliceDone = false;
    QStringList m_pieces;
    std::vector<AudioSegment> m_segments;
    bool m_cancelled = false;
    quint64 m_lastRequest = 0;
    quint64 m_awaitedRequest = 0; // 0 while no slice recognition is awaited
    CancelRequest m_cancelSlice;  // stops the slice recognition being awaited
};

} // namespace

CancelRequest SegmentedRecognition::run(std::shared_ptr<SliceRecognizer> recognizer, const QString& audioPath,
                                        const ProjectFileMarkers& markers, RecognitionLanguage language,
                                        const std::optional<QString>& prompt, const QString& label, TextCompletion done)
{
    auto run = std::make_shared<Run>(std::move(recognizer), audioPath, markers, language, prompt, label,
                                     std::move(done));
    run->start();
    // The run lives as long as a slice recognition holds it; a cancel after
    // its end finds nothing to stop.
    return [weak = std::weak_ptr<Run>(run)] {
        if (const auto alive = weak.lock())
            alive->cancel();
    };
}

} // namespace qrv
