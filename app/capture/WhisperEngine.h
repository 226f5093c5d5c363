// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct whisper_context;

namespace qrv {

// The decoding settings the app asks of the engine for every request.
struct WhisperDecodingOptions {
    QString language;              // two-letter code; empty lets the engine detect
    std::vector<int> promptTokens; // ordinary tokens, at most 200
    int threadCount = 4;
};

struct WhisperSegment {
    int id = 0;
    int seek = 0;       // start of the segment in 10 ms frames
    double start = 0.0; // seconds
    double end = 0.0;
    QString text;
    std::vector<int> tokens;
    float temperature = 0.0f;
    float avgLogprob = 0.0f;
    float compressionRatio = 0.0f;
    float noSpeechProb = 0.0f;
    int wordCount = 0; // word timings are off
};

struct WhisperTimings {
    double inputAudioSeconds = 0.0;
    double pipelineSeconds = 0.0;
    double decodingWindows = 0.0;
    double decodingFallbacks = 0.0;
    double audioProcessingRuns = 0.0;
    double encodingRuns = 0.0;
    double decodingLoops = 0.0;
};

// One transcription of one audio file.
struct WhisperResult {
    QString text;
    QString language; // detected or given two-letter code
    std::vector<WhisperSegment> segments;
    WhisperTimings timings;
};

// A loaded whisper.cpp model (CPU only).
//
// Threading: load() and transcribe() block for a long time; call them off the
// main thread. One engine runs one transcription at a time: a second call
// waits for the first (the context's state is not shareable). tokenize() only
// reads the vocabulary and may be called from any thread at any time.
class WhisperEngine final {
public:
    ~WhisperEngine();
    WhisperEngine(const WhisperEngine&) = delete;
    WhisperEngine& operator=(const WhisperEngine&) = delete;

    // The processor features this build of the engine was compiled to use,
    // named as /proc/cpuinfo names them ("avx2", "avx512f", "asimddp"): a
    // processor that lacks one of them cannot run the engine. Empty in a
    // build without the engine.
    static QStringList requiredCpuFeatures();

    // Checks the file's structure, then loads it. On failure returns nothing
    // and sets `error` to an English description.
    static std::shared_ptr<WhisperEngine> load(const QString& modelPath, QString* error);

    // Token ids of a text, through the model's own tokenizer.
    std::vector<int> tokenize(const QString& text) const;
    // The first special-token id: ids below it are ordinary text tokens.
    int specialTokenBegin() const;

    enum class Outcome { Done, Cancelled, Failed };
    struct Run {
        Outcome outcome = Outcome::Failed;
        WhisperResult result;
        QString error;
    };
    // Transcribes 16 kHz mono samples. `isCancelled` is polled between the
    // engine's computation steps (from the calling thread); when it turns true
    // the engine stops and the run ends Cancelled.
    Run transcribe(const std::vector<float>& samples, const WhisperDecodingOptions& options,
                   const std::function<bool()>& isCancelled);

private:
    explicit WhisperEngine(whisper_context* context);

    whisper_context* m_context;
    std::mutex m_runMutex;
};

} // namespace qrv
