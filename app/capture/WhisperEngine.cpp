// SPDX-License-Identifier: MIT
#include "capture/WhisperEngine.h"

#include "capture/WhisperModelFile.h"

#include <ggml-cpu.h>
#include <whisper.h>

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace qrv {

namespace {

// The engine's log goes nowhere: the app reports failures itself.
void silenceEngineLog()
{
    static std::once_flag once;
    std::call_once(once, [] { whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr); });
}

// The compression ratio of a text as the reference decoder measures it:
// its UTF-8 size over its zlib-compressed size.
float compressionRatio(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return 0.0f;
    // qCompress prefixes the zlib stream with a 4-byte length.
    const qsizetype compressed = qCompress(bytes, 9).size() - 4;
    return compressed > 0 ? float(bytes.size()) / float(compressed) : 0.0f;
}

struct RunCounters {
    const std::function<bool()>* isCancelled = nullptr;
    int encoderRuns = 0;
};

} // namespace

WhisperEngine::WhisperEngine(whisper_context* context) : m_context(context) {}

WhisperEngine::~WhisperEngine()
{
    whisper_free(m_context);
}

QStringList WhisperEngine::requiredCpuFeatures()
{
    // ggml's CPU backend answers these from the instruction sets it was
    // compiled for (the build's own -march), not from the processor.
    const std::pair<int (*)(), const char*> features[] = {
        {ggml_cpu_has_sse3, "pni"},
        {ggml_cpu_has_ssse3, "ssse3"},
        {ggml_cpu_has_avx, "avx"},
        {ggml_cpu_has_avx_vnni, "avx_vnni"},
        {ggml_cpu_has_avx2, "avx2"},
        {ggml_cpu_has_bmi2, "bmi2"},
        {ggml_cpu_has_f16c, "f16c"},
        {ggml_cpu_has_fma, "fma"},
        {ggml_cpu_has_avx512, "avx512f"},
        {ggml_cpu_has_avx512_vbmi, "avx512vbmi"},
        {ggml_cpu_has_avx512_vnni, "avx512_vnni"},
        {ggml_cpu_has_avx512_bf16, "avx512_bf16"},
        {ggml_cpu_has_amx_int8, "amx_int8"},
        {ggml_cpu_has_neon, "asimd"},
        {ggml_cpu_has_fp16_va, "asimdhp"},
        {ggml_cpu_has_dotprod, "asimddp"},
        {ggml_cpu_has_matmul_int8, "i8mm"},
        {ggml_cpu_has_sve, "sve"},
        {ggml_cpu_has_sme, "sme"},
    };
    QStringList names;
    for (const auto& [has, name] : features) {
        if (has())
            names.append(QLatin1String(name));
    }
    return names;
}

std::shared_ptr<WhisperEngine> WhisperEngine::load(const QString& modelPath, QString* error)
{
    silenceEngineLog();
    if (const QString problem = WhisperModelFile::check(modelPath); !problem.isEmpty()) {
        if (error)
            *error = problem;
        return nullptr;
    }
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    whisper_context* context = whisper_init_from_file_with_params(modelPath.toLocal8Bit().constData(), params);
    if (!context) {
        if (error)
            *error = QStringLiteral("The engine could not load the model file %1.").arg(modelPath);
        return nullptr;
    }
    return std::shared_ptr<WhisperEngine>(new WhisperEngine(context));
}

std::vector<int> WhisperEngine::tokenize(const QString& text) const
{
    const QByteArray utf8 = text.toUtf8();
    const int needed = whisper_token_count(m_context, utf8.constData());
    if (needed <= 0)
        return {};
    std::vector<whisper_token> tokens(static_cast<size_t>(needed));
    const int count = whisper_tokenize(m_context, utf8.constData(), tokens.data(), needed);
    if (count < 0)
        return {};
    tokens.resize(size_t(count));
    return {tokens.begin(), tokens.end()};
}

int WhisperEngine::specialTokenBegin() const
{
    return whisper_token_eot(m_context);
}

WhisperEngine::Run WhisperEngine::transcribe(const std::vector<float>& samples, const WhisperDecodingOptions& options,
                                             const std::function<bool()>& isCancelled)
{
    std::lock_guard<std::mutex> lock(m_runMutex);
    Run run;
    if (isCancelled && isCancelled()) {
        run.outcome = Outcome::Cancelled;
        return run;
    }
    const auto started = std::chrono::steady_clock::now();

    // The decoding settings, mapped onto whisper.cpp's parameters. Where the
    // engine has no exact counterpart the note says what stands in:
    // - sample length 224: fixed by the engine at half the text context
    //   (224 for every real model);
    // - top-k 5: the engine samples from the full distribution; best_of 5
    //   keeps five candidates when it falls back to a higher temperature;
    // - three temperature fallbacks: the engine steps by the increment up to
    //   1.0 (five fallbacks from 0.0 in steps of 0.2) and has no count;
    // - prompt prefill and its cache: the engine always prefills the prompt
    //   and keeps its key/value cache;
    // - compression-ratio threshold 2.4: the engine's entropy threshold,
    //   its measure of repetitive output, with the same value;
    // - first-token log-probability threshold, clip timestamps and the
    //   window clip time: no counterpart;
    // - voice-activity chunking: the engine's voice-activity detector needs
    //   a model of its own that is not shipped; the audio is processed in
    //   30-second windows that advance by the decoded timestamps instead.
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = std::max(1, options.threadCount);
    params.translate = false;
    // Each request stands alone: the text of an earlier request on this
    // context must not become the prompt of the next one.
    params.no_context = true;
    params.no_timestamps = false;
    params.single_segment = false;
    params.print_special = false;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.token_timestamps = false;
    const QByteArray language = options.language.toLatin1();
    params.language = language.isEmpty() ? "auto" : language.constData();
    params.detect_language = false;
    params.temperature = 0.0f;
    params.temperature_inc = 0.2f;
    params.greedy.best_of = 5;
    params.suppress_blank = false;
    params.suppress_nst = false;
    params.suppress_regex = nullptr;
    params.entropy_thold = 2.4f;
    params.logprob_thold = -1.0f;
    params.no_speech_thold = 0.6f;
    std::vector<whisper_token> prompt(options.promptTokens.begin(), options.promptTokens.end());
    params.prompt_tokens = prompt.empty() ? nullptr : prompt.data();
    params.prompt_n_tokens = int(prompt.size());
    params.vad = false;

    RunCounters counters;
    counters.isCancelled = &isCancelled;
    params.abort_callback = [](void* data) {
        const auto* c = static_cast<RunCounters*>(data);
        return bool(*c->isCancelled) && (*c->isCancelled)();
    };
    params.abort_callback_user_data = &counters;
    params.encoder_begin_callback = [](whisper_context*, whisper_state*, void* data) {
        auto* c = static_cast<RunCounters*>(data);
        ++c->encoderRuns;
        return !(bool(*c->isCancelled) && (*c->isCancelled)());
    };
    params.encoder_begin_callback_user_data = &counters;

    const int status = whisper_full(m_context, params, samples.data(), int(samples.size()));
    if (isCancelled && isCancelled()) {
        run.outcome = Outcome::Cancelled;
        return run;
    }
    if (status != 0) {
        run.error = QStringLiteral("The engine failed to transcribe the audio (code %1).").arg(status);
        return run;
    }

    WhisperResult& result = run.result;
    const int eot = whisper_token_eot(m_context);
    const int segments = whisper_full_n_segments(m_context);
    double decodedTokens = 0.0;
    for (int i = 0; i < segments; ++i) {
        WhisperSegment segment;
        segment.id = i;
        const int64_t t0 = whisper_full_get_segment_t0(m_context, i);
        const int64_t t1 = whisper_full_get_segment_t1(m_context, i);
        segment.seek = int(std::max<int64_t>(t0, 0));
        // Times stay inside the audio even when a model emits odd timestamps.
        const double duration = double(samples.size()) / 16000.0;
        segment.start = std::clamp(double(t0) / 100.0, 0.0, duration);
        segment.end = std::clamp(double(t1) / 100.0, segment.start, duration);
        segment.text = QString::fromUtf8(whisper_full_get_segment_text(m_context, i));
        const int tokenCount = whisper_full_n_tokens(m_context, i);
        double logprobSum = 0.0;
        int textTokens = 0;
        for (int t = 0; t < tokenCount; ++t) {
            const whisper_token_data data = whisper_full_get_token_data(m_context, i, t);
            segment.tokens.push_back(data.id);
            if (data.id < eot) {
                logprobSum += double(data.plog);
                ++textTokens;
            }
        }
        decodedTokens += tokenCount;
        segment.avgLogprob = textTokens > 0 ? float(logprobSum / textTokens) : 0.0f;
        segment.compressionRatio = compressionRatio(segment.text);
        segment.noSpeechProb = whisper_full_get_segment_no_speech_prob(m_context, i);
        // The engine does not say at which temperature a window was accepted.
        segment.temperature = params.temperature;
        result.text += segment.text;
        result.segments.push_back(std::move(segment));
    }
    const char* detected = whisper_lang_str(whisper_full_lang_id(m_context));
    result.language = detected ? QString::fromLatin1(detected) : options.language;

    WhisperTimings& timings = result.timings;
    timings.inputAudioSeconds = double(samples.size()) / 16000.0;
    timings.pipelineSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    timings.decodingWindows = counters.encoderRuns;
    timings.encodingRuns = counters.encoderRuns;
    timings.audioProcessingRuns = samples.empty() ? 0.0 : 1.0;
    timings.decodingLoops = decodedTokens;
    // The engine counts its fallbacks internally and does not report them.
    timings.decodingFallbacks = 0.0;

    run.outcome = Outcome::Done;
    return run;
}

} // namespace qrv
