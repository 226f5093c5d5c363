// SPDX-License-Identifier: MIT
#include "Translator.h"

#include "Ops.h"
#include "threads/ThreadBudget.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <unordered_set>

namespace qrv::mt {

namespace {

// Sentences encoded and decoded together when the caller sets no batch size:
// enough to share each weight read between several sentences, small enough to
// keep the activations of a long text in bounded memory.
constexpr std::size_t kDefaultBatchSize = 32;
// Threads a translator takes at most when left to choose.
constexpr std::size_t kDefaultThreads = 4;
// The most source positions, padding included, a batch the translator groups
// itself may hold: it bounds the encoder's activations and the decoder's
// cache of projected source states (about 100 MB for a model of depth 512
// and 6 layers) however long the sentences are.
constexpr std::size_t kMaxBatchPositions = 4096;
constexpr float kBanned = -std::numeric_limits<float>::infinity();

// Adjusts one row of next-token logits for the options and the tokens the
// hypothesis already holds.
void constrainLogits(float* logits, std::size_t vocabulary, const std::vector<std::size_t>& produced,
                     const TranslationOptions& options, const TranslationModel& model)
{
    if (options.repetition_penalty != 1.0f) {
        std::unordered_set<std::size_t> seen;
        for (const std::size_t id : produced) {
            if (!seen.insert(id).second)
                continue;
            float& score = logits[id];
            score = score < 0.0f ? score * options.repetition_penalty : score / options.repetition_penalty;
        }
    }
    if (const std::size_t n = options.no_repeat_ngram_size; n > 0 && produced.size() + 1 >= n) {
        // Ban every token that would complete an n-gram already produced.
        const std::size_t prefix = n - 1;
        const std::size_t tail = produced.size() - prefix;
        for (std::size_t start = 0; start + prefix < produced.size(); ++start) {
            if (std::equal(produced.begin() + static_cast<std::ptrdiff_t>(start),
                           produced.begin() + static_cast<std::ptrdiff_t>(start + prefix),
                           produced.begin() + static_cast<std::ptrdiff_t>(tail)))
                logits[produced[start + prefix]] = kBanned;
        }
    }
    if (options.disable_unk && model.targetUnkId() < vocabulary)
        logits[model.targetUnkId()] = kBanned;
    if (produced.size() < options.min_decoding_length)
        logits[model.targetEosId()] = kBanned;
}

// The highest-scoring token (the first of equals), or none when every token is banned.
std::optional<std::size_t> best(const float* logits, std::size_t vocabulary)
{
    const std::size_t choice = ops::firstLargest(logits, vocabulary);
    return choice < vocabulary ? std::optional<std::size_t>(choice) : std::nullopt;
}

void decodeGreedily(const TranslationModel& model, const std::vector<std::vector<std::size_t>>& ids,
                    const std::vector<std::size_t>& bounds, const TranslationOptions& options,
                    std::vector<TranslationResult>& results)
{
    const TransformerDecoder& decoder = model.decoder();
    const std::size_t vocabulary = decoder.vocabularySize();
    const EncodedBatch encoded = model.encoder().encode(ids);
    DecoderState state = decoder.start(encoded);

    std::vector<std::vector<std::size_t>> produced(ids.size());
    std::vector<std::size_t> alive(ids.size());
    std::iota(alive.begin(), alive.end(), std::size_t{0});
    std::vector<std::size_t> tokens(ids.size(), model.decoderStartId());
    std::vector<float> logits;

    const auto finish = [&](std::size_t b, bool complete) {
        TranslationResult& result = results[b];
        std::vector<std::string> words;
        words.reserve(produced[b].size() + 1);
        for (const std::size_t id : produced[b])
            words.emplace_back(model.targetVocabulary().token(id));
        if (complete && options.return_end_token)
            words.push_back(model.config().eosToken);
        result.hypotheses = {std::move(words)};
        result.complete = complete;
    };

    // A bound of 0 leaves nothing to decode.
    std::erase_if(alive, [&](std::size_t b) {
        if (bounds[b] > 0)
            return false;
        finish(b, false);
        return true;
    });

    for (std::size_t position = 0; !alive.empty(); ++position) {
        decoder.step(state, alive, tokens, position, logits);
        std::vector<std::size_t> nextAlive;
        std::vector<std::size_t> nextTokens;
        for (std::size_t r = 0; r < alive.size(); ++r) {
            const std::size_t b = alive[r];
            float* row = logits.data() + r * vocabulary;
            constrainLogits(row, vocabulary, produced[b], options, model);
            const auto choice = best(row, vocabulary);
            if (!choice) {
                finish(b, false);
                continue;
            }
            if (*choice == model.targetEosId()) {
                finish(b, true);
                continue;
            }
            produced[b].push_back(*choice);
            if (position + 1 >= bounds[b]) {
                finish(b, false);
                continue;
            }
            nextAlive.push_back(b);
            nextTokens.push_back(*choice);
        }
        alive = std::move(nextAlive);
        tokens = std::move(nextTokens);
    }
}

} // namespace

Translator::Translator(const ModelLoader& loader, const ReplicaPoolConfig& config,
                       const threads::IdleProcessorSampler* idleSince)
{
    // More threads than processors this process may run on only make the
    // spinning workers take turns, so the count never exceeds them. Left to
    // choose, it takes the processors that stayed idle while the model
    // loaded, at most four: on a busy machine a worker that shares its
    // processor holds up every product it has a part in. The threads of an
    // earlier translator are released first, so the caller is measured with
    // its own processors, not the one a pool placed it on.
    ops::setThreadCount(1);
    std::optional<threads::IdleProcessorSampler> own;
    if (!idleSince && config.num_threads_per_replica == 0)
        own.emplace(std::chrono::milliseconds(20));
    const threads::IdleProcessorSampler* idle = idleSince ? idleSince : own ? &*own : nullptr;
    m_model = loader.load();
    // The processors it may run on, no more than its control groups' quota
    // allows: past that, threads (the page warmer's too) only take turns.
    // Measured after the threads of an earlier translator were released.
    const auto cores = static_cast<std::size_t>(idle ? idle->allowedProcessorCount()
                                                     : threads::usableProcessors().count);
    const std::size_t threads = std::min(cores, config.num_threads_per_replica > 0
                                                    ? config.num_threads_per_replica
                                                    : static_cast<std::size_t>(
                                                        idle->threadCount(static_cast<int>(kDefaultThreads))));
    ops::setThreadCount(static_cast<int>(threads));
    // A processor the threads leave free brings the model's pages in ahead
    // of them, from the file's start: the output projection, which is read
    // last in every step, is stored first. Started only now, so the count of
    // idle processors above is not changed by it. With none free, the
    // calling thread reads them in file order first: a page met first inside
    // a product cost a quarter more on a virtual machine's single processor
    // than the same page read in order.
    m_model->warmPages(threads < cores);
}

std::size_t Translator::maxSourceTokens(const TranslationOptions& options) const
{
    std::size_t limit = m_model->sourcePositionLimit();
    if (options.max_input_length > 0)
        limit = std::min(limit, options.max_input_length);
    const std::size_t added = (m_model->config().addSourceBos ? 1 : 0) + (m_model->config().addSourceEos ? 1 : 0);
    return limit > added ? limit - added : 0;
}

std::vector<TranslationResult> Translator::translate_batch(const std::vector<std::vector<std::string>>& source,
                                                           const TranslationOptions& options,
                                                           std::size_t max_batch_size, BatchType batch_type,
                                                           const std::vector<std::size_t>& max_decoding_lengths) const
{
    if (options.beam_size != 1)
        throw std::runtime_error("This translator decodes greedily only (beam size 1), not with beam size "
                                 + std::to_string(options.beam_size) + ".");
    if (options.num_hypotheses != 1)
        throw std::runtime_error("This translator returns one hypothesis per sentence.");
    if (options.replace_unknowns && !options.disable_unk)
        throw std::runtime_error("Replacing produced unknown tokens is not supported; disable unknown tokens "
                                 "instead.");
    if (!max_decoding_lengths.empty() && max_decoding_lengths.size() != source.size())
        throw std::invalid_argument("translate_batch needs one decoding bound per sentence");
    (void)batch_type; // grouping by examples or by tokens changes no result here

    const TranslationModel& model = *m_model;
    const std::size_t decoderLimit = model.decoder().positionLimit();
    std::vector<TranslationResult> results(source.size());
    std::vector<std::vector<std::size_t>> ids(source.size());
    std::vector<std::size_t> bounds(source.size());
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < source.size(); ++i) {
        std::vector<std::size_t>& sequence = ids[i];
        if (model.config().addSourceBos)
            sequence.push_back(model.sourceBosId());
        for (const std::string& token : source[i])
            sequence.push_back(model.sourceVocabulary().idOf(token, model.sourceUnkId()));
        if (model.config().addSourceEos)
            sequence.push_back(model.sourceEosId());
        if (options.max_input_length > 0 && sequence.size() > options.max_input_length)
            sequence.resize(options.max_input_length);
        if (sequence.size() > model.sourcePositionLimit())
            throw std::runtime_error("A sentence has " + std::to_string(sequence.size())
                                     + " tokens; the translation model reads at most "
                                     + std::to_string(model.sourcePositionLimit()) + ".");
        const std::size_t bound = max_decoding_lengths.empty() ? options.max_decoding_length : max_decoding_lengths[i];
        bounds[i] = std::min(bound, decoderLimit);
        // A sentence of no tokens translates to nothing, also when the model
        // would add its own special tokens around it.
        if (source[i].empty() || sequence.empty()) {
            results[i].hypotheses = {{}};
            results[i].complete = true;
        } else {
            pending.push_back(i);
        }
    }

    // Sentences of similar length share a batch, so little work goes to padding.
    std::stable_sort(pending.begin(), pending.end(),
                     [&](std::size_t a, std::size_t b) { return ids[a].size() < ids[b].size(); });
    const std::size_t batchSize = max_batch_size > 0 ? max_batch_size : kDefaultBatchSize;
    for (std::size_t start = 0, end = 0; start < pending.size(); start = end) {
        // The sentences are sorted by length, so the last one taken sets the padded length.
        end = start + 1;
        while (end < pending.size() && end - start < batchSize
               && (max_batch_size > 0 || (end - start + 1) * ids[pending[end]].size() <= kMaxBatchPositions))
            ++end;
        std::vector<std::vector<std::size_t>> batchIds;
        std::vector<std::size_t> batchBounds;
        for (std::size_t k = start; k < end; ++k) {
            batchIds.push_back(std::move(ids[pending[k]]));
            batchBounds.push_back(bounds[pending[k]]);
        }
        std::vector<TranslationResult> batchResults(batchIds.size());
        try {
            decodeGreedily(model, batchIds, batchBounds, options, batchResults);
        } catch (const std::exception&) {
            model.checkFileUnchanged();
            throw;
        }
        for (std::size_t k = start; k < end; ++k)
            results[pending[k]] = std::move(batchResults[k - start]);
    }
    // A model file cut short while it was read gave zeros in place of
    // weights: no result computed from them is given back.
    model.checkFileUnchanged();
    return results;
}

} // namespace qrv::mt
