// SPDX-License-Identifier: MIT
#pragma once

#include "ModelConfig.h"
#include "TransformerDecoder.h"
#include "TransformerEncoder.h"
#include "TransformerWeights.h"
#include "Vocabulary.h"

#include <cstddef>
#include <string>

namespace qrv::mt {

// A converted translation model loaded from its folder: "model.bin",
// "config.json" and the vocabularies, checked against each other. Read-only
// after construction.
class TranslationModel {
public:
    explicit TranslationModel(const std::string& folder);
    // The encoder and decoder refer to the weights held here.
    TranslationModel(const TranslationModel&) = delete;
    TranslationModel& operator=(const TranslationModel&) = delete;

    const ModelConfig& config() const { return m_config; }
    const Vocabulary& sourceVocabulary() const { return *m_vocabularies.source; }
    const Vocabulary& targetVocabulary() const { return *m_vocabularies.target; }
    const TransformerWeights& weights() const { return m_weights; }
    const TransformerEncoder& encoder() const { return m_encoder; }
    const TransformerDecoder& decoder() const { return m_decoder; }

    std::size_t sourceUnkId() const { return m_sourceUnk; }
    std::size_t sourceBosId() const { return m_sourceBos; }
    std::size_t sourceEosId() const { return m_sourceEos; }
    std::size_t targetUnkId() const { return m_targetUnk; }
    std::size_t targetEosId() const { return m_targetEos; }
    // The configured start token, or the unknown token when the target
    // vocabulary lacks the start token.
    std::size_t decoderStartId() const { return m_decoderStart; }
    // The most source tokens the encoder can take, special tokens included.
    std::size_t sourcePositionLimit() const;
    // Brings the model file's pages in: on a thread of its own while the
    // caller goes on, or on the caller's before it returns.
    void warmPages(bool inBackground) const
    {
        if (m_weights.warmPages)
            m_weights.warmPages(inBackground);
    }

    // Throws when the model file was cut short while it was in use: what
    // was computed since may rest on zeros in place of its weights.
    void checkFileUnchanged() const
    {
        if (m_weights.checkFile)
            m_weights.checkFile();
    }

private:
    ModelConfig m_config;
    VocabularyPair m_vocabularies;
    TransformerWeights m_weights;
    TransformerEncoder m_encoder;
    TransformerDecoder m_decoder;
    std::size_t m_sourceUnk = 0;
    std::size_t m_sourceBos = 0;
    std::size_t m_sourceEos = 0;
    std::size_t m_targetUnk = 0;
    std::size_t m_targetEos = 0;
    std::size_t m_decoderStart = 0;
};

} // namespace qrv::mt
