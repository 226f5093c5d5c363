// SPDX-License-Identifier: MIT
#include "TranslationModel.h"

#include <limits>
#include <stdexcept>

namespace qrv::mt {

namespace {

TransformerWeights loadWeights(const std::string& folder)
{
    // The file's own structures are dropped once the weights hold their data.
    const ModelFile file(folder + "/model.bin");
    try {
        TransformerWeights weights = TransformerWeights::fromModelFile(file);
        file.throwIfChanged();
        return weights;
    } catch (const std::exception&) {
        file.throwIfChanged();
        throw;
    }
}

std::size_t requireToken(const Vocabulary& vocabulary, const std::string& token, const char* side)
{
    if (!vocabulary.contains(token))
        throw std::runtime_error(std::string("The translation model's ") + side + " vocabulary lacks the token \""
                                 + token + "\" that its configuration names.");
    return vocabulary.idOf(token, 0);
}

} // namespace

TranslationModel::TranslationModel(const std::string& folder)
    : m_config(ModelConfig::load(folder)), m_vocabularies(VocabularyPair::load(folder)), m_weights(loadWeights(folder)),
      m_encoder(m_weights.encoder, m_weights.modelDepth, m_config.layerNormEpsilon),
      m_decoder(m_weights.decoder, m_weights.modelDepth, m_config.layerNormEpsilon)
{
    if (m_vocabularies.source->size() != m_weights.encoder.embeddings.rows)
        throw std::runtime_error("The translation model's source vocabulary has "
                                 + std::to_string(m_vocabularies.source->size()) + " tokens but its embeddings have "
                                 + std::to_string(m_weights.encoder.embeddings.rows) + " rows.");
    if (m_vocabularies.target->size() != m_weights.decoder.embeddings.rows)
        throw std::runtime_error("The translation model's target vocabulary has "
                                 + std::to_string(m_vocabularies.target->size()) + " tokens but its embeddings have "
                                 + std::to_string(m_weights.decoder.embeddings.rows) + " rows.");
    if (!m_config.decoderStartToken)
        throw std::runtime_error("The translation model needs a target prefix to start decoding, which this helper "
                                 "does not give.");

    m_sourceUnk = requireToken(*m_vocabularies.source, m_config.unkToken, "source");
    if (m_config.addSourceBos)
        m_sourceBos = requireToken(*m_vocabularies.source, m_config.bosToken, "source");
    if (m_config.addSourceEos)
        m_sourceEos = requireToken(*m_vocabularies.source, m_config.eosToken, "source");
    m_targetEos = requireToken(*m_vocabularies.target, m_config.eosToken, "target");
    m_targetUnk = m_vocabularies.target->idOf(m_config.unkToken, std::numeric_limits<std::size_t>::max());
    // Some converters name a start token the target vocabulary does not hold;
    // the decoder then starts from the unknown token, as the format intends.
    if (m_vocabularies.target->contains(*m_config.decoderStartToken))
        m_decoderStart = m_vocabularies.target->idOf(*m_config.decoderStartToken, 0);
    else if (m_targetUnk < m_vocabularies.target->size())
        m_decoderStart = m_targetUnk;
    else
        throw std::runtime_error("The translation model's target vocabulary lacks both its start token \""
                                 + *m_config.decoderStartToken + "\" and its unknown token \"" + m_config.unkToken
                                 + "\".");
}

std::size_t TranslationModel::sourcePositionLimit() const
{
    const auto& stored = m_weights.encoder.positionEncodings;
    return stored ? stored->rows : std::numeric_limits<std::size_t>::max();
}

} // namespace qrv::mt
