// SPDX-License-Identifier: MIT
#pragma once

#include "threads/ThreadBudget.h"

#include "TranslationModel.h"

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qrv::mt {

enum class BatchType { Examples = 0, Tokens = 1 };

// How the translator runs: 0 threads lets it choose (the processors that
// are idle, at most 4); never more threads than the processors the process
// may run on. The queue
// and core-offset fields are kept for the callers that set them and change
// nothing here, since one translator serves one request.
struct ReplicaPoolConfig {
    std::size_t num_threads_per_replica = 0;
    long max_queued_batches = 0;
    int cpu_core_offset = -1;
};

// Decoding settings. Only greedy search is implemented: a beam size other
// than 1 is refused.
struct TranslationOptions {
    std::size_t beam_size = 2;
    float repetition_penalty = 1.0f; // > 1 lowers the score of tokens already produced
    std::size_t no_repeat_ngram_size = 0;
    bool disable_unk = false;
    bool replace_unknowns = false;       // only meaningful when unknown tokens can be produced
    std::size_t max_input_length = 1024; // 0: no limit
    std::size_t max_decoding_length = 256;
    std::size_t min_decoding_length = 1;
    std::size_t num_hypotheses = 1;
    bool return_end_token = false;
};

struct TranslationResult {
    std::vector<std::vector<std::string>> hypotheses;
    // Whether the first hypothesis ended with the end token; false when the
    // decoding bound cut it off.
    bool complete = false;

    // The first hypothesis; a result without one throws "This result is empty".
    const std::vector<std::string>& output() const
    {
        if (hypotheses.empty())
            throw std::runtime_error("This result is empty");
        return hypotheses.front();
    }
};

// Where a model lives and how to load it.
class ModelLoader {
public:
    explicit ModelLoader(std::string modelPath) : m_path(std::move(modelPath)) {}

    std::shared_ptr<const TranslationModel> load() const { return std::make_shared<const TranslationModel>(m_path); }

private:
    std::string m_path;
};

// Translates batches of token sequences with one loaded model.
class Translator {
public:
    // Left to choose its threads, the translator counts the processors that
    // were idle since `idleSince` was made (the start of the request), or,
    // without one, while the model loaded.
    Translator(const ModelLoader& loader, const ReplicaPoolConfig& config = {},
               const threads::IdleProcessorSampler* idleSince = nullptr);

    // Translates every sequence of `source`; the results come back in the
    // same order. `max_batch_size` 0 lets the translator group the examples
    // itself. `max_decoding_lengths`, when not empty, holds one decoding bound
    // per example in place of options.max_decoding_length.
    std::vector<TranslationResult> translate_batch(const std::vector<std::vector<std::string>>& source,
                                                   const TranslationOptions& options, std::size_t max_batch_size = 0,
                                                   BatchType batch_type = BatchType::Examples,
                                                   const std::vector<std::size_t>& max_decoding_lengths = {}) const;

    const TranslationModel& model() const { return *m_model; }
    // The most source tokens one sequence may have, as given by the caller
    // (the tokens the model adds itself are already counted out).
    std::size_t maxSourceTokens(const TranslationOptions& options) const;

private:
    std::shared_ptr<const TranslationModel> m_model;
};

} // namespace qrv::mt
