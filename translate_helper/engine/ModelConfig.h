// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace qrv::mt {

// "config.json" of a converted model: the special tokens and the few
// settings that are not stored as variables. A model folder without the file
// gets the defaults below, which is what older converters implied.
struct ModelConfig {
    std::string unkToken = "<unk>";
    std::string bosToken = "<s>";
    std::string eosToken = "</s>";
    // The token the decoder starts from; none means the caller would have to
    // pass a target prefix, which this engine does not take.
    std::optional<std::string> decoderStartToken = std::string("<s>");
    bool addSourceBos = false;
    bool addSourceEos = false;
    float layerNormEpsilon = 1e-5f;

    // Reads modelFolder + "/config.json" when it exists. Throws on a file that
    // is not valid JSON or that asks for something this engine cannot run.
    static ModelConfig load(const std::string& modelFolder);
};

} // namespace qrv::mt
