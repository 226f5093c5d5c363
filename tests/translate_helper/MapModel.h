// SPDX-License-Identifier: MIT
// A model folder whose translation is known in advance: real SentencePiece
// tokenizers trained on a small Russian and English word list, and a
// Transformer whose weights are set by hand so that greedy decoding writes,
// at target position t, the dictionary translation of source piece t, and
// the end token when the source ends. Its cross-attention finds position t
// through one-hot position encodings; every other sublayer adds nothing.
#pragma once

#include <map>
#include <string>

namespace qrv::test {

struct MapModelOptions {
    std::size_t positions = 64;
    std::size_t decoderPositions = 0; // 0: as many as the source side
    // The end marker maps to a word and the end token is never chosen.
    bool neverEnding = false;
};

// Writes source.spm, target.spm, model.bin, config.json and
// shared_vocabulary.json into `folder` (created when missing).
void writeMapModel(const std::string& folder, const MapModelOptions& options = {});

// The word-for-word dictionary the model applies.
const std::map<std::string, std::string>& mapModelDictionary();

} // namespace qrv::test
