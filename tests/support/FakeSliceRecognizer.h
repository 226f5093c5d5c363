// SPDX-License-Identifier: MIT
#pragma once

#include "capture/WavFormat.h"
#include "dictation/SliceRecognizer.h"

#include <QList>
#include <QStringList>

namespace qrv::test {

// Recognises each slice as "text <number>", the number being the last word
// of the slice's label, and records what it was asked. The exclusion rules
// trim the text (or exclude all of it); the dictionaries upper-case it.
class FakeSliceRecognizer final : public SliceRecognizer {
public:
    CancelRequest recognizeSlice(const QString& path, RecognitionLanguage, const std::optional<QString>&,
                                 const QString& label, TextCompletion done) override
    {
        labels << label;
        sliceFiles << path;
        const auto info = WavFormat::read(path);
        sliceSeconds << (info ? double(info->dataBytes) / 32000.0 : -1.0);
        if (holdAnswers) {
            held << done;
            return [this] { ++cancels; };
        }
        if (labels.size() == failOnCall) {
            done(TextOutcome::failed({QStringLiteral("offline"), QStringLiteral("network_error"), false}));
            return {};
        }
        done(TextOutcome::success(QStringLiteral("  text ") + label.section(QLatin1Char(' '), -1)
                                  + QStringLiteral(" ")));
        return {};
    }
    TranscriptionProcessingResult applyExclusionRules(const QString& text) const override
    {
        TranscriptionProcessingResult result;
        result.originalText = text.trimmed();
        result.isExcluded = excludeEverything;
        result.outputText = excludeEverything ? QString() : text.trimmed();
        return result;
    }
    QString applyDictionaryAliases(const QString& text, RecognitionLanguage, const QString&) const override
    {
        return text.toUpper();
    }
    bool developerMode() const override { return false; }

    QStringList labels;
    QStringList sliceFiles;
    QList<double> sliceSeconds; // -1 for a slice file that is no WAV file
    int failOnCall = 0;         // 1-based call that fails; 0: none
    bool excludeEverything = false;
    bool holdAnswers = false; // slices wait in `held` for the test to answer them
    QList<TextCompletion> held;
    int cancels = 0;
};

} // namespace qrv::test
