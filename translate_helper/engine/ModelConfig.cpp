// SPDX-License-Identifier: MIT
#include "ModelConfig.h"

#include "RegularFile.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace qrv::mt {

namespace {

void readString(const nlohmann::json& json, const char* key, std::string& out)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return;
    if (!it->is_string())
        throw std::runtime_error(std::string("The translation model's config.json has a \"") + key
                                 + "\" that is not a string.");
    out = it->get<std::string>();
}

void readBool(const nlohmann::json& json, const char* key, bool& out)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return;
    if (!it->is_boolean())
        throw std::runtime_error(std::string("The translation model's config.json has a \"") + key
                                 + "\" that is not true or false.");
    out = it->get<bool>();
}

} // namespace

ModelConfig ModelConfig::load(const std::string& modelFolder)
{
    ModelConfig config;
    const std::string path = modelFolder + "/config.json";
    const std::optional<FileBytes> bytes = readRegularFile(path);
    if (!bytes)
        return config;

    nlohmann::json json;
    try {
        const std::string_view text = bytes->view();
        json = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("The translation model's config.json is not valid JSON: " + std::string(e.what()));
    }
    if (!json.is_object())
        throw std::runtime_error("The translation model's config.json is not a JSON object.");

    readString(json, "unk_token", config.unkToken);
    readString(json, "bos_token", config.bosToken);
    readString(json, "eos_token", config.eosToken);
    if (const auto it = json.find("decoder_start_token"); it != json.end()) {
        if (it->is_null())
            config.decoderStartToken.reset();
        else if (it->is_string())
            config.decoderStartToken = it->get<std::string>();
        else
            throw std::runtime_error("The translation model's config.json has a \"decoder_start_token\" that is "
                                     "not a string.");
    }
    readBool(json, "add_source_bos", config.addSourceBos);
    readBool(json, "add_source_eos", config.addSourceEos);
    if (const auto it = json.find("layer_norm_epsilon"); it != json.end() && !it->is_null()) {
        if (!it->is_number())
            throw std::runtime_error("The translation model's config.json has a \"layer_norm_epsilon\" that is "
                                     "not a number.");
        config.layerNormEpsilon = it->get<float>();
    }

    bool multiQuery = false;
    readBool(json, "multi_query_attention", multiQuery);
    if (multiQuery)
        throw std::runtime_error("The translation model uses multi-query attention, which this helper does not "
                                 "support.");
    if (const auto it = json.find("quantization_type");
        it != json.end() && !it->is_null() && !(it->is_number_integer() && it->get<int>() == 0))
        throw std::runtime_error("The translation model uses a weight quantisation scheme that this helper does "
                                 "not support.");
    return config;
}

} // namespace qrv::mt
