// SPDX-License-Identifier: MIT
#include "TestModel.h"

#include "support/TestUtil.h"

#include <sentencepiece_processor.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>

namespace qrv::test {

namespace {

std::uint8_t typeId(Storage storage)
{
    switch (storage) {
    case Storage::Float32:
        return 0;
    case Storage::Int8:
        return 1;
    case Storage::Int16:
        return 2;
    case Storage::Int32:
        return 3;
    case Storage::Float16:
        return 4;
    case Storage::BFloat16:
        return 5;
    }
    return 0;
}

std::size_t width(Storage storage)
{
    switch (storage) {
    case Storage::Float32:
    case Storage::Int32:
        return 4;
    case Storage::Float16:
    case Storage::BFloat16:
    case Storage::Int16:
        return 2;
    case Storage::Int8:
        return 1;
    }
    return 4;
}

// Float to IEEE half, for values the test keeps on a grid half holds exactly
// (normal range, at most 11 significant bits).
std::uint16_t toHalf(float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    if (value == 0.0f)
        return sign;
    const int exponent = static_cast<int>((bits >> 23) & 0xFFu) - 127 + 15;
    if (exponent <= 0 || exponent >= 31)
        throw std::invalid_argument("value outside the half-precision range the tests use");
    const std::uint32_t mantissa = bits & 0x7FFFFFu;
    if ((mantissa & 0x1FFFu) != 0)
        throw std::invalid_argument("value not exactly representable in half precision");
    return static_cast<std::uint16_t>(sign | (exponent << 10) | (mantissa >> 13));
}

std::uint16_t toBFloat16(float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    if ((bits & 0xFFFFu) != 0)
        throw std::invalid_argument("value not exactly representable in bfloat16");
    return static_cast<std::uint16_t>(bits >> 16);
}

template <typename T>
void put(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

void putString(std::string& out, const std::string& s)
{
    put<std::uint16_t>(out, static_cast<std::uint16_t>(s.size() + 1));
    out += s;
    out += '\0';
}

struct Encoded {
    std::string name;
    std::vector<std::size_t> shape;
    Storage storage;
    std::string bytes;
};

std::string encodeValues(const std::vector<float>& values, Storage storage)
{
    std::string bytes;
    for (const float v : values) {
        switch (storage) {
        case Storage::Float32:
            put<float>(bytes, v);
            break;
        case Storage::Float16:
            put<std::uint16_t>(bytes, toHalf(v));
            break;
        case Storage::BFloat16:
            put<std::uint16_t>(bytes, toBFloat16(v));
            break;
        case Storage::Int8:
            put<std::int8_t>(bytes, static_cast<std::int8_t>(v));
            break;
        case Storage::Int16:
            put<std::int16_t>(bytes, static_cast<std::int16_t>(v));
            break;
        case Storage::Int32:
            put<std::int32_t>(bytes, static_cast<std::int32_t>(v));
            break;
        }
    }
    return bytes;
}

// Per-row (8-bit) or whole-matrix (16-bit) scales and the stored integers.
void quantise(const std::vector<float>& values, std::size_t rows, Storage storage, std::vector<float>& stored,
              std::vector<float>& scales)
{
    const std::size_t columns = values.size() / rows;
    stored.assign(values.size(), 0.0f);
    scales.clear();
    if (storage == Storage::Int8) {
        for (std::size_t r = 0; r < rows; ++r) {
            float amax = 0.0f;
            for (std::size_t c = 0; c < columns; ++c)
                amax = std::max(amax, std::fabs(values[r * columns + c]));
            const float scale = amax == 0.0f ? 1.0f : 127.0f / amax;
            scales.push_back(scale);
            for (std::size_t c = 0; c < columns; ++c)
                stored[r * columns + c] = std::rint(values[r * columns + c] * scale);
        }
    } else {
        float amax = 0.0f;
        for (const float v : values)
            amax = std::max(amax, std::fabs(v));
        const float scale = amax == 0.0f ? 1.0f : 1024.0f / amax;
        scales.push_back(scale);
        for (std::size_t i = 0; i < values.size(); ++i)
            stored[i] = std::clamp(std::rint(values[i] * scale), -32768.0f, 32767.0f);
    }
}

double sigmoid(double x)
{
    return 1.0 / (1.0 + std::exp(-x));
}

} // namespace

std::vector<float> quantisedValues(const std::vector<float>& values, std::size_t rows, Storage storage)
{
    std::vector<float> stored;
    std::vector<float> scales;
    quantise(values, rows, storage, stored, scales);
    const std::size_t columns = values.size() / rows;
    std::vector<float> out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        out[i] = stored[i] / (scales.size() == 1 ? scales[0] : scales[i / columns]);
    return out;
}

void ModelBinWriter::add(const std::string& name, std::vector<std::size_t> shape, std::vector<float> values,
                         Storage storage)
{
    m_variables[name] = WrittenVariable{std::move(shape), std::move(values), storage};
}

void ModelBinWriter::addScalar(const std::string& name, float value, Storage storage)
{
    m_variables[name] = WrittenVariable{{}, {value}, storage};
}

void ModelBinWriter::alias(const std::string& alias, const std::string& target)
{
    m_aliases.emplace_back(alias, target);
}

void ModelBinWriter::write(const std::string& path, std::uint32_t formatVersion, const std::string& modelKind,
                           std::uint32_t revision) const
{
    std::vector<Encoded> encoded;
    for (const auto& [name, var] : m_variables) {
        const bool quantised = !var.shape.empty() && (var.storage == Storage::Int8 || var.storage == Storage::Int16);
        if (quantised) {
            std::vector<float> stored;
            std::vector<float> scales;
            quantise(var.values, var.shape.front(), var.storage, stored, scales);
            encoded.push_back({name, var.shape, var.storage, encodeValues(stored, var.storage)});
            std::vector<std::size_t> scaleShape;
            if (var.storage == Storage::Int8)
                scaleShape = {var.shape.front()};
            encoded.push_back({name + "_scale", scaleShape, Storage::Float32, encodeValues(scales, Storage::Float32)});
        } else {
            encoded.push_back({name, var.shape, var.storage, encodeValues(var.values, var.storage)});
        }
    }
    std::sort(encoded.begin(), encoded.end(), [](const Encoded& a, const Encoded& b) { return a.name < b.name; });

    std::string out;
    put<std::uint32_t>(out, formatVersion);
    if (formatVersion >= 2) {
        putString(out, modelKind);
        put<std::uint32_t>(out, revision);
    }
    put<std::uint32_t>(out, static_cast<std::uint32_t>(encoded.size()));
    for (const Encoded& e : encoded) {
        putString(out, e.name);
        put<std::uint8_t>(out, static_cast<std::uint8_t>(e.shape.size()));
        for (const std::size_t dim : e.shape)
            put<std::uint32_t>(out, static_cast<std::uint32_t>(dim));
        if (formatVersion >= 4) {
            put<std::uint8_t>(out, typeId(e.storage));
            put<std::uint32_t>(out, static_cast<std::uint32_t>(e.bytes.size()));
        } else {
            put<std::uint8_t>(out, static_cast<std::uint8_t>(width(e.storage)));
            put<std::uint32_t>(out, static_cast<std::uint32_t>(e.bytes.size() / width(e.storage)));
        }
        out += e.bytes;
    }
    if (formatVersion >= 3) {
        put<std::uint32_t>(out, static_cast<std::uint32_t>(m_aliases.size()));
        for (const auto& [alias, target] : m_aliases) {
            putString(out, alias);
            putString(out, target);
        }
    } else if (!m_aliases.empty()) {
        throw std::invalid_argument("format versions before 3 have no aliases");
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!file)
        throw std::runtime_error("could not write " + path);
}

TestTransformer::TestTransformer(TestTransformerConfig config) : m_config(config)
{
    const std::size_t d = config.depth;
    const std::size_t f = config.ffn;
    const std::size_t v = config.vocabulary;
    const auto declare = [&](const std::string& name, std::vector<std::size_t> shape) {
        std::size_t count = 1;
        for (const std::size_t dim : shape)
            count *= dim;
        m_shapes[name] = std::move(shape);
        m_weights[name] = std::vector<float>(count, 0.0f);
    };
    const auto norm = [&](const std::string& scope) {
        declare(scope + "/gamma", {d});
        declare(scope + "/beta", {d});
        std::fill(m_weights[scope + "/gamma"].begin(), m_weights[scope + "/gamma"].end(), 1.0f);
    };
    const auto linear = [&](const std::string& scope, std::size_t out, std::size_t in) {
        declare(scope + "/weight", {out, in});
        declare(scope + "/bias", {out});
    };
    for (const std::string stack : {"encoder", "decoder"}) {
        declare(stack == "encoder" ? "encoder/embeddings_0/weight" : "decoder/embeddings/weight", {v, d});
        if (config.positions > 0) {
            const bool fewer = stack == "decoder" && config.decoderPositions > 0;
            declare(stack + "/position_encodings/encodings", {fewer ? config.decoderPositions : config.positions, d});
        }
        if (config.layernormEmbedding)
            norm(stack + "/layernorm_embedding");
        if (config.preNorm && config.finalNorm)
            norm(stack + "/layer_norm");
        const std::size_t layers = stack == "encoder" ? config.encoderLayers : config.decoderLayers;
        for (std::size_t i = 0; i < layers; ++i) {
            const std::string scope = stack + "/layer_" + std::to_string(i);
            norm(scope + "/self_attention/layer_norm");
            linear(scope + "/self_attention/linear_0", 3 * d, d);
            linear(scope + "/self_attention/linear_1", d, d);
            if (stack == "decoder") {
                norm(scope + "/attention/layer_norm");
                linear(scope + "/attention/linear_0", d, d);
                linear(scope + "/attention/linear_1", 2 * d, d);
                linear(scope + "/attention/linear_2", d, d);
            }
            norm(scope + "/ffn/layer_norm");
            linear(scope + "/ffn/linear_0", f, d);
            linear(scope + "/ffn/linear_1", d, f);
        }
    }
    declare("decoder/projection/weight", {v, d});
    if (config.projectionBias)
        declare("decoder/projection/bias", {v});
    for (std::size_t i = 0; i < v; ++i)
        m_tokens.push_back("tok" + std::to_string(i));
    m_tokens[config.eosId] = "</s>";
    m_tokens[config.unkId] = "<unk>";
}

void TestTransformer::randomize(std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> unit(-256, 256);
    // Every value is k/256 with |k| <= 256, or 1 + k/128: exact in half precision and bfloat16.
    const auto grid = [&](float scale) {
        return std::round(static_cast<float>(unit(random)) / 256.0f * scale * 256.0f) / 256.0f;
    };
    for (auto& [name, values] : m_weights) {
        const auto& shape = m_shapes[name];
        const bool isGamma = name.ends_with("/gamma");
        const bool isVector = shape.size() == 1;
        const float scale = name.find("embeddings") != std::string::npos || name.find("position") != std::string::npos
                                ? 1.0f
                                : (isVector ? 0.1f : 1.0f / std::sqrt(static_cast<float>(shape.back())));
        for (float& x : values) {
            if (isGamma)
                x = 1.0f + static_cast<float>(std::uniform_int_distribution<int>(-25, 25)(random)) / 128.0f;
            else
                x = grid(std::min(scale, 1.0f));
        }
    }
    if (m_config.tiedEmbeddings)
        m_weights["decoder/projection/weight"] = m_weights["decoder/embeddings/weight"];
}

ModelBinWriter TestTransformer::makeWriter()
{
    const TestTransformerConfig& c = m_config;
    ModelBinWriter writer;
    const auto isQuantisable = [](const std::string& name) { return name.ends_with("/weight"); };
    for (auto& [name, values] : m_weights) {
        if (c.tiedEmbeddings && name == "decoder/projection/weight")
            continue;
        Storage storage = Storage::Float32;
        if (c.weightStorage == Storage::Float16 || c.weightStorage == Storage::BFloat16)
            storage = c.weightStorage;
        else if ((c.weightStorage == Storage::Int8 || c.weightStorage == Storage::Int16) && isQuantisable(name))
            storage = c.weightStorage;
        if (storage == Storage::Int8 || storage == Storage::Int16) {
            values = quantisedValues(values, m_shapes[name].front(), storage);
            if (c.tiedEmbeddings && name == "decoder/embeddings/weight")
                m_weights["decoder/projection/weight"] = values;
        }
        writer.add(name, m_shapes[name], values, storage);
        if (name.ends_with("/weight") && name.find("embeddings") == std::string::npos)
            writer.addScalar(name.substr(0, name.size() - 7) + "/keep_in_float32", 0.0f, Storage::Int8);
    }
    if (c.tiedEmbeddings)
        writer.alias("decoder/projection/weight", "decoder/embeddings/weight");

    for (const std::string stack : {"encoder", "decoder"}) {
        const std::string prefix = c.oldTopLevelAttributes ? std::string() : stack + "/";
        if (!c.oldTopLevelAttributes || stack == "encoder") {
            writer.addScalar(prefix + "num_heads", static_cast<float>(c.heads), Storage::Int16);
            writer.addScalar(prefix + "pre_norm", c.preNorm ? 1.0f : 0.0f, Storage::Int8);
            writer.addScalar(prefix + "activation", static_cast<float>(c.activation), Storage::Int8);
        }
        // Older layouts kept the flag with the embeddings themselves.
        const std::string flag = c.oldTopLevelAttributes
                                     ? stack + (stack == "encoder" ? "/embeddings_0" : "/embeddings")
                                           + "/multiply_by_sqrt_depth"
                                     : stack + "/scale_embeddings";
        if (c.floatEmbeddingScale)
            writer.addScalar(stack + "/scale_embeddings", *c.floatEmbeddingScale, Storage::Float32);
        else
            writer.addScalar(flag, c.scaleEmbeddings ? 1.0f : 0.0f, Storage::Int8);
        const std::size_t layers = stack == "encoder" ? c.encoderLayers : c.decoderLayers;
        if (c.queriesScale) {
            for (std::size_t i = 0; i < layers; ++i) {
                const std::string scope = stack + "/layer_" + std::to_string(i);
                writer.addScalar(scope + "/self_attention/queries_scale", *c.queriesScale, Storage::Float32);
                if (stack == "decoder")
                    writer.addScalar(scope + "/attention/queries_scale", *c.queriesScale, Storage::Float32);
            }
        }
    }
    writer.addScalar("encoder/embeddings_merge", 0.0f, Storage::Int8);
    writer.addScalar("encoder/multi_query_attention", 0.0f, Storage::Int8);
    writer.addScalar(c.oldTopLevelAttributes ? "alignment_layer" : "decoder/alignment_layer", -1.0f, Storage::Int16);
    writer.addScalar(c.oldTopLevelAttributes ? "alignment_heads" : "decoder/alignment_heads", 1.0f, Storage::Int16);
    writer.addScalar("decoder/start_from_zero_embedding", c.startFromZeroEmbedding ? 1.0f : 0.0f, Storage::Int8);
    writer.addScalar("decoder/alibi", 0.0f, Storage::Int8);
    writer.addScalar("decoder/alibi_use_positive_positions", 0.0f, Storage::Int8);
    writer.addScalar("decoder/scale_alibi", 0.0f, Storage::Int8);
    return writer;
}

std::string TestTransformer::configJson() const
{
    std::ostringstream json;
    json.precision(9);
    json << "{\n  \"add_source_bos\": false,\n  \"add_source_eos\": false,\n  \"bos_token\": \"<s>\",\n"
         << "  \"decoder_start_token\": \"" << m_tokens[m_config.startId] << "\",\n"
         << "  \"eos_token\": \"</s>\",\n  \"layer_norm_epsilon\": " << m_config.layerNormEpsilon << ",\n"
         << "  \"multi_query_attention\": false,\n  \"unk_token\": \"<unk>\"\n}\n";
    return json.str();
}

void TestTransformer::writeFolder(const std::string& folder, std::uint32_t formatVersion, std::uint32_t revision)
{
    ModelBinWriter writer = makeWriter();
    writer.write(folder + "/model.bin", formatVersion, "TransformerSpec", revision);
    std::ofstream(folder + "/config.json") << configJson();
    std::ofstream vocabulary(folder + "/shared_vocabulary.json");
    vocabulary << "[";
    for (std::size_t i = 0; i < m_tokens.size(); ++i) {
        vocabulary << (i ? ",\n  \"" : "\n  \"");
        for (const char ch : m_tokens[i]) {
            if (ch == '"' || ch == '\\')
                vocabulary << '\\';
            vocabulary << ch;
        }
        vocabulary << '"';
    }
    vocabulary << "\n]\n";
}

double TestTransformer::activate(double x) const
{
    switch (m_config.activation) {
    case 0:
        return std::max(x, 0.0);
    case 1:
        return 0.5 * x * (1.0 + std::tanh(std::sqrt(2.0 / M_PI) * (x + 0.044715 * x * x * x)));
    case 2:
        return x * sigmoid(x);
    case 3:
        return 0.5 * x * (1.0 + std::erf(x / std::sqrt(2.0)));
    case 4:
        return x * sigmoid(1.702 * x);
    case 5:
        return std::tanh(x);
    default:
        throw std::invalid_argument("unknown activation");
    }
}

std::vector<double> TestTransformer::layerNorm(const std::string& scope, const std::vector<double>& x) const
{
    const auto& gamma = weight(scope + "/gamma");
    const auto& beta = weight(scope + "/beta");
    double mean = 0.0;
    for (const double v : x)
        mean += v;
    mean /= static_cast<double>(x.size());
    double variance = 0.0;
    for (const double v : x)
        variance += (v - mean) * (v - mean);
    variance /= static_cast<double>(x.size());
    std::vector<double> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        y[i] = (x[i] - mean) / std::sqrt(variance + m_config.layerNormEpsilon) * gamma[i] + beta[i];
    return y;
}

std::vector<double> TestTransformer::linear(const std::string& scope, const std::vector<double>& input) const
{
    const auto& w = weight(scope + "/weight");
    std::vector<double> x = input;
    if (m_config.weightStorage == Storage::Int8) {
        // Products with 8-bit weights take their input row quantised to 8
        // bits with its own scale, 127 / max |x|, computed in single precision.
        float maximum = 0.0f;
        for (const double v : input)
            maximum = std::max(maximum, std::fabs(static_cast<float>(v)));
        const float scale = maximum > 0.0f ? 127.0f / maximum : 1.0f;
        for (double& v : x)
            v = std::clamp(std::nearbyint(static_cast<float>(v) * scale), -127.0f, 127.0f) / static_cast<double>(scale);
    }
    const std::size_t in = x.size();
    const std::size_t out = w.size() / in;
    std::vector<double> y(out, 0.0);
    for (std::size_t o = 0; o < out; ++o) {
        for (std::size_t i = 0; i < in; ++i)
            y[o] += static_cast<double>(w[o * in + i]) * x[i];
        if (hasWeight(scope + "/bias"))
            y[o] += weight(scope + "/bias")[o];
    }
    return y;
}

std::vector<double> TestTransformer::attention(const std::vector<double>& query,
                                               const std::vector<std::vector<double>>& keys,
                                               const std::vector<std::vector<double>>& values) const
{
    const std::size_t d = m_config.depth;
    const std::size_t headDepth = d / m_config.heads;
    const double scale = m_config.queriesScale ? *m_config.queriesScale
                                               : 1.0 / std::sqrt(static_cast<double>(headDepth));
    std::vector<double> out(d, 0.0);
    for (std::size_t h = 0; h < m_config.heads; ++h) {
        std::vector<double> scores(keys.size());
        double top = -std::numeric_limits<double>::infinity();
        for (std::size_t j = 0; j < keys.size(); ++j) {
            double s = 0.0;
            for (std::size_t i = h * headDepth; i < (h + 1) * headDepth; ++i)
                s += query[i] * keys[j][i];
            scores[j] = s * scale;
            top = std::max(top, scores[j]);
        }
        double sum = 0.0;
        for (double& s : scores) {
            s = std::exp(s - top);
            sum += s;
        }
        for (std::size_t j = 0; j < keys.size(); ++j)
            for (std::size_t i = h * headDepth; i < (h + 1) * headDepth; ++i)
                out[i] += scores[j] / sum * values[j][i];
    }
    return out;
}

std::vector<double> TestTransformer::embed(const std::string& stack, std::size_t token, std::size_t position,
                                           bool zero) const
{
    const std::size_t d = m_config.depth;
    const auto& table = weight(stack == "encoder" ? "encoder/embeddings_0/weight" : "decoder/embeddings/weight");
    double scale = m_config.scaleEmbeddings ? std::sqrt(static_cast<double>(d)) : 1.0;
    if (m_config.floatEmbeddingScale)
        scale = *m_config.floatEmbeddingScale;
    std::vector<double> x(d, 0.0);
    if (!zero)
        for (std::size_t i = 0; i < d; ++i)
            x[i] = table[token * d + i] * scale;
    if (m_config.positions > 0) {
        const auto& encodings = weight(stack + "/position_encodings/encodings");
        for (std::size_t i = 0; i < d; ++i)
            x[i] += encodings[position * d + i];
    } else {
        // Sinusoidal: sines of the first half, cosines of the second, with
        // timescales spaced geometrically from 1 to 10000.
        const std::size_t half = d / 2;
        for (std::size_t i = 0; i < half; ++i) {
            const double rate = std::pow(10000.0, -static_cast<double>(i) / static_cast<double>(half - 1));
            x[i] += std::sin(static_cast<double>(position) * rate);
            x[half + i] += std::cos(static_cast<double>(position) * rate);
        }
    }
    if (m_config.layernormEmbedding)
        x = layerNorm(stack + "/layernorm_embedding", x);
    return x;
}

void TestTransformer::selfAttentionBlock(const std::string& scope, std::vector<std::vector<double>>& x,
                                         bool causal) const
{
    const std::size_t d = m_config.depth;
    std::vector<std::vector<double>> q, k, v;
    for (const auto& row : x) {
        const auto in = m_config.preNorm ? layerNorm(scope + "/layer_norm", row) : row;
        const auto qkv = linear(scope + "/linear_0", in);
        q.emplace_back(qkv.begin(), qkv.begin() + static_cast<std::ptrdiff_t>(d));
        k.emplace_back(qkv.begin() + static_cast<std::ptrdiff_t>(d), qkv.begin() + static_cast<std::ptrdiff_t>(2 * d));
        v.emplace_back(qkv.begin() + static_cast<std::ptrdiff_t>(2 * d), qkv.end());
    }
    for (std::size_t t = 0; t < x.size(); ++t) {
        // Causal: position t sees positions 0..t only.
        const std::size_t visible = causal ? t + 1 : x.size();
        const std::vector<std::vector<double>> keys(k.begin(), k.begin() + static_cast<std::ptrdiff_t>(visible));
        const std::vector<std::vector<double>> values(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(visible));
        residual(scope + "/layer_norm", x[t], linear(scope + "/linear_1", attention(q[t], keys, values)));
    }
}

void TestTransformer::feedForwardBlock(const std::string& scope, std::vector<std::vector<double>>& x) const
{
    for (auto& row : x) {
        const auto in = m_config.preNorm ? layerNorm(scope + "/layer_norm", row) : row;
        auto hidden = linear(scope + "/linear_0", in);
        for (double& h : hidden)
            h = activate(h);
        residual(scope + "/layer_norm", row, linear(scope + "/linear_1", hidden));
    }
}

void TestTransformer::residual(const std::string& norm, std::vector<double>& row, const std::vector<double>& y) const
{
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] += y[i];
    if (!m_config.preNorm)
        row = layerNorm(norm, row);
}

std::vector<std::vector<double>> TestTransformer::encode(const std::vector<std::size_t>& source) const
{
    std::vector<std::vector<double>> x;
    for (std::size_t t = 0; t < source.size(); ++t)
        x.push_back(embed("encoder", source[t], t, false));
    for (std::size_t l = 0; l < m_config.encoderLayers; ++l) {
        const std::string scope = "encoder/layer_" + std::to_string(l);
        selfAttentionBlock(scope + "/self_attention", x, false);
        feedForwardBlock(scope + "/ffn", x);
    }
    if (m_config.preNorm && m_config.finalNorm)
        for (auto& row : x)
            row = layerNorm("encoder/layer_norm", row);
    return x;
}

std::vector<double> TestTransformer::nextLogits(const std::vector<std::vector<double>>& encoded,
                                                const std::vector<std::size_t>& prefix) const
{
    const std::size_t d = m_config.depth;
    std::vector<std::vector<double>> x;
    for (std::size_t t = 0; t < prefix.size(); ++t)
        x.push_back(embed("decoder", prefix[t], t, t == 0 && m_config.startFromZeroEmbedding));
    for (std::size_t l = 0; l < m_config.decoderLayers; ++l) {
        const std::string scope = "decoder/layer_" + std::to_string(l);
        selfAttentionBlock(scope + "/self_attention", x, true);
        std::vector<std::vector<double>> sourceKeys, sourceValues;
        for (const auto& row : encoded) {
            const auto kv = linear(scope + "/attention/linear_1", row);
            sourceKeys.emplace_back(kv.begin(), kv.begin() + static_cast<std::ptrdiff_t>(d));
            sourceValues.emplace_back(kv.begin() + static_cast<std::ptrdiff_t>(d), kv.end());
        }
        for (auto& row : x) {
            const auto in = m_config.preNorm ? layerNorm(scope + "/attention/layer_norm", row) : row;
            const auto query = linear(scope + "/attention/linear_0", in);
            residual(scope + "/attention/layer_norm", row,
                     linear(scope + "/attention/linear_2", attention(query, sourceKeys, sourceValues)));
        }
        feedForwardBlock(scope + "/ffn", x);
    }
    std::vector<double> last = x.back();
    if (m_config.preNorm && m_config.finalNorm)
        last = layerNorm("decoder/layer_norm", last);
    return linear("decoder/projection", last);
}

TestTransformer::GreedyResult TestTransformer::greedy(const std::vector<std::size_t>& source,
                                                      const GreedyOptions& options) const
{
    const auto encoded = encode(source);
    std::vector<std::size_t> prefix{m_config.startId};
    GreedyResult result;
    const double banned = -std::numeric_limits<double>::infinity();
    while (result.tokens.size() < options.maxLength) {
        std::vector<double> logits = nextLogits(encoded, prefix);
        const auto& produced = result.tokens;
        std::vector<bool> penalised(logits.size(), false);
        for (const std::size_t id : produced) {
            if (penalised[id] || options.repetitionPenalty == 1.0)
                continue;
            penalised[id] = true;
            logits[id] = logits[id] < 0 ? logits[id] * options.repetitionPenalty
                                        : logits[id] / options.repetitionPenalty;
        }
        const std::size_t n = options.noRepeatNgram;
        if (n > 0 && produced.size() >= n - 1) {
            for (std::size_t start = 0; start + n - 1 < produced.size(); ++start) {
                bool same = true;
                for (std::size_t k = 0; k + 1 < n; ++k)
                    same = same && produced[start + k] == produced[produced.size() - (n - 1) + k];
                if (same)
                    logits[produced[start + n - 1]] = banned;
            }
        }
        if (options.disableUnk)
            logits[m_config.unkId] = banned;
        if (produced.size() < options.minLength)
            logits[m_config.eosId] = banned;
        // Scores are compared as the engine holds them: in single precision.
        std::size_t best = 0;
        for (std::size_t i = 1; i < logits.size(); ++i)
            if (static_cast<float>(logits[i]) > static_cast<float>(logits[best]))
                best = i;
        if (best == m_config.eosId) {
            result.complete = true;
            return result;
        }
        result.tokens.push_back(best);
        prefix.push_back(best);
    }
    return result;
}

std::string trainSentencePiece(const std::string& folder, const std::string& name, const std::string& corpus,
                               const std::string& modelType)
{
    const std::string corpusPath = folder + "/" + name + ".corpus.txt";
    std::ofstream(corpusPath, std::ios::binary) << corpus;
    const std::string prefix = folder + "/" + name;
    QByteArray output;
    const int status = runProgram(QStringLiteral("spm_train"),
                                  {QString::fromStdString("--input=" + corpusPath),
                                   QString::fromStdString("--model_prefix=" + prefix),
                                   QStringLiteral("--vocab_size=2000"), QStringLiteral("--hard_vocab_limit=false"),
                                   QString::fromStdString("--model_type=" + modelType),
                                   QStringLiteral("--character_coverage=1.0"), QStringLiteral("--minloglevel=2")},
                                  &output);
    if (status != 0)
        throw std::runtime_error("spm_train failed with status " + std::to_string(status));
    return prefix + ".model";
}

std::vector<std::string> sentencePiecePieces(const std::string& modelPath)
{
    sentencepiece::SentencePieceProcessor processor;
    if (!processor.Load(modelPath).ok())
        throw std::runtime_error("could not load " + modelPath);
    std::vector<std::string> pieces;
    for (int i = 0; i < processor.GetPieceSize(); ++i)
        pieces.push_back(processor.IdToPiece(i));
    return pieces;
}

} // namespace qrv::test
