// SPDX-License-Identifier: MIT
#include "TransformerWeights.h"

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

namespace qrv::mt {

namespace {

constexpr std::uint32_t kNewestLayoutRevision = 7;

std::string shapeText(const std::vector<std::size_t>& shape)
{
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i)
        text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

std::string lastComponent(const std::string& name)
{
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Walks the model's variables by name, remembers which ones it used, and
// checks shapes on the way.
class Builder {
public:
    explicit Builder(const ModelFile& file) : m_file(file) {}

    bool has(const std::string& name) const { return m_file.has(name); }

    const Variable& take(const std::string& name)
    {
        m_used.insert(name);
        return m_file.get(name);
    }

    // A scalar attribute under the stack's scope, or, in older layouts, at the top level.
    std::optional<float> attribute(const std::string& scope, const std::string& key)
    {
        for (const std::string& name : {scope + "/" + key, key}) {
            if (!has(name))
                continue;
            return scalar(name);
        }
        return std::nullopt;
    }

    // A variable that must hold exactly one value; every single value the
    // engine reads goes through here, so an empty one is an error, not a read
    // past its end.
    float scalar(const std::string& name)
    {
        const Variable& v = take(name);
        if (!v.isScalar())
            throw invalid(name + " should be a single value but has the shape " + shapeText(v.shape));
        return v.value(0);
    }

    Matrix matrix(const std::string& name, std::optional<std::size_t> rows, std::optional<std::size_t> columns)
    {
        const Variable& v = take(name);
        if (has(name + "_scale"))
            take(name + "_scale");
        if (isRawInteger(v))
            throw invalid(name + " holds integers without a scale");
        if (v.shape.size() != 2 || (rows && v.shape[0] != *rows) || (columns && v.shape[1] != *columns))
            throw invalid(name + " has the shape " + shapeText(v.shape) + ", expected " + expected(rows, columns));
        return Matrix{v.data, v.shape[0], v.shape[1], v.int8};
    }

    std::shared_ptr<const FloatValues> vector(const std::string& name, std::size_t size)
    {
        const Variable& v = take(name);
        if (isRawInteger(v))
            throw invalid(name + " holds integers where numbers are expected");
        if (v.shape.size() != 1 || v.shape[0] != size)
            throw invalid(name + " has the shape " + shapeText(v.shape) + ", expected [" + std::to_string(size) + "]");
        return v.data;
    }

    LinearWeights linear(const std::string& scope, std::optional<std::size_t> out, std::size_t in)
    {
        LinearWeights w;
        w.weight = matrix(scope + "/weight", out, in);
        if (has(scope + "/bias"))
            w.bias = vector(scope + "/bias", w.weight.rows);
        if (has(scope + "/keep_in_float32"))
            take(scope + "/keep_in_float32");
        return w;
    }

    LayerNormWeights layerNorm(const std::string& scope, std::size_t depth)
    {
        if (!has(scope + "/beta"))
            throw unsupported("root-mean-square normalisation (" + scope + ")");
        return LayerNormWeights{vector(scope + "/gamma", depth), vector(scope + "/beta", depth)};
    }

    std::optional<LayerNormWeights> optionalLayerNorm(const std::string& scope, std::size_t depth)
    {
        if (!has(scope + "/gamma"))
            return std::nullopt;
        return layerNorm(scope, depth);
    }

    float queryScale(const std::string& scope, std::size_t depth, std::size_t heads)
    {
        if (has(scope + "/num_heads_kv") && scalar(scope + "/num_heads_kv") != static_cast<float>(heads))
            throw unsupported("grouped key/value heads (" + scope + ")");
        if (has(scope + "/head_dim")
            && scalar(scope + "/head_dim") * static_cast<float>(heads) != static_cast<float>(depth))
            throw unsupported("attention heads narrower than the model depth (" + scope + ")");
        if (has(scope + "/queries_scale"))
            return scalar(scope + "/queries_scale");
        return 1.0f / std::sqrt(static_cast<float>(depth / heads));
    }

    SelfAttentionWeights selfAttention(const std::string& scope, std::size_t depth, std::size_t heads)
    {
        SelfAttentionWeights w;
        w.norm = layerNorm(scope + "/layer_norm", depth);
        w.queryKeyValue = linear(scope + "/linear_0", 3 * depth, depth);
        w.output = linear(scope + "/linear_1", depth, depth);
        w.queryScale = queryScale(scope, depth, heads);
        return w;
    }

    CrossAttentionWeights crossAttention(const std::string& scope, std::size_t depth, std::size_t heads)
    {
        CrossAttentionWeights w;
        w.norm = layerNorm(scope + "/layer_norm", depth);
        w.query = linear(scope + "/linear_0", depth, depth);
        w.keyValue = linear(scope + "/linear_1", 2 * depth, depth);
        w.output = linear(scope + "/linear_2", depth, depth);
        w.queryScale = queryScale(scope, depth, heads);
        return w;
    }

    FeedForwardWeights feedForward(const std::string& scope, std::size_t depth)
    {
        FeedForwardWeights w;
        w.norm = layerNorm(scope + "/layer_norm", depth);
        w.inner = linear(scope + "/linear_0", std::nullopt, depth);
        const std::size_t hidden = w.inner.weight.rows;
        if (hidden == 0)
            throw invalid(scope + "/linear_0/weight is empty");
        w.outer = linear(scope + "/linear_1", depth, hidden);
        return w;
    }

    // Reads what encoder and decoder have in common under `scope`.
    void stack(const std::string& scope, StackWeights& w, const Matrix& embeddings, std::size_t defaultHeads)
    {
        const std::size_t depth = embeddings.columns;
        w.embeddings = embeddings;
        const auto heads = attribute(scope, "num_heads");
        w.heads = heads ? static_cast<std::size_t>(*heads) : defaultHeads;
        if (w.heads == 0 || depth % w.heads != 0)
            throw invalid("the model depth " + std::to_string(depth) + " is not divisible by its "
                          + std::to_string(w.heads) + " attention heads");
        if (const auto preNorm = attribute(scope, "pre_norm"))
            w.preNorm = *preNorm != 0.0f;
        if (const auto activation = attribute(scope, "activation")) {
            const int id = static_cast<int>(*activation);
            if (id < 0 || id > static_cast<int>(Activation::Tanh))
                throw unsupported("activation function number " + std::to_string(id));
            w.activation = static_cast<Activation>(id);
        }
        w.embeddingScale = std::sqrt(static_cast<float>(depth));
        for (const std::string& name : {scope + "/scale_embeddings", scope + "/embeddings/multiply_by_sqrt_depth",
                                        scope + "/embeddings_0/multiply_by_sqrt_depth"}) {
            if (!has(name))
                continue;
            const float value = scalar(name);
            const DataType type = m_file.get(name).storedType;
            const bool isNumber = type == DataType::Float32 || type == DataType::Float16 || type == DataType::BFloat16;
            w.embeddingScale = isNumber ? value : (value != 0.0f ? w.embeddingScale : 1.0f);
        }
        if (has(scope + "/position_encodings/encodings"))
            w.positionEncodings = matrix(scope + "/position_encodings/encodings", std::nullopt, depth);
        w.embeddingNorm = optionalLayerNorm(scope + "/layernorm_embedding", depth);
        w.finalNorm = optionalLayerNorm(scope + "/layer_norm", depth);
    }

    // Every variable must have been used, or be a hint that changes nothing
    // for this engine.
    void checkAllUsed() const
    {
        for (const auto& [name, variable] : m_file.variables()) {
            if (m_used.count(name))
                continue;
            const std::string key = lastComponent(name);
            if (key == "keep_in_float32" || key == "alignment_layer" || key == "alignment_heads"
                || key == "embeddings_merge")
                continue;
            const bool isOffFlag = variable.isScalar() && variable.value(0) == 0.0f;
            if (isOffFlag
                && (key == "alibi" || key == "alibi_use_positive_positions" || key == "scale_alibi"
                    || key == "multi_query_attention"))
                continue;
            throw unsupported("the model variable " + name);
        }
    }

    std::runtime_error invalid(const std::string& what) const
    {
        return std::runtime_error("The translation model is not valid: " + what + ".");
    }

    std::runtime_error unsupported(const std::string& what) const
    {
        return std::runtime_error("The translation model uses a feature that this helper does not support: " + what
                                  + ".");
    }

private:
    static bool isRawInteger(const Variable& v)
    {
        return (v.storedType == DataType::Int8 || v.storedType == DataType::Int16 || v.storedType == DataType::Int32)
               && !v.dequantised;
    }

    static std::string expected(std::optional<std::size_t> rows, std::optional<std::size_t> columns)
    {
        return "[" + (rows ? std::to_string(*rows) : std::string("any")) + ", "
               + (columns ? std::to_string(*columns) : std::string("any")) + "]";
    }

    const ModelFile& m_file;
    std::set<std::string> m_used;
};

} // namespace

TransformerWeights TransformerWeights::fromModelFile(const ModelFile& file)
{
    const std::string& kind = file.modelKind();
    if (!kind.empty() && kind != "TransformerSpec" && kind != "TransformerBase" && kind != "TransformerBig")
        throw std::runtime_error("The translation model is of the kind \"" + kind
                                 + "\"; this helper runs Transformer encoder-decoder models only.");
    if (file.layoutRevision() > kNewestLayoutRevision)
        throw std::runtime_error("The translation model uses layout revision " + std::to_string(file.layoutRevision())
                                 + ", newer than this helper reads (" + std::to_string(kNewestLayoutRevision) + ").");
    const std::size_t defaultHeads = kind == "TransformerBig" ? 16 : 8;

    Builder b(file);
    TransformerWeights w;
    w.warmPages = file.pageWarmer();
    w.checkFile = file.changeCheck();

    if (b.has("encoder/embeddings_1/weight"))
        throw b.unsupported("several source embeddings (source factors)");
    const std::string encoderEmbeddings = b.has("encoder/embeddings_0/weight") ? "encoder/embeddings_0/weight"
                                                                               : "encoder/embeddings/weight";
    const Matrix sourceEmbeddings = b.matrix(encoderEmbeddings, std::nullopt, std::nullopt);
    const std::size_t depth = sourceEmbeddings.columns;
    if (depth == 0)
        throw b.invalid("the embeddings are empty");
    w.modelDepth = depth;

    b.stack("encoder", w.encoder, sourceEmbeddings, defaultHeads);
    for (std::size_t i = 0; b.has("encoder/layer_" + std::to_string(i) + "/self_attention/linear_0/weight"); ++i) {
        const std::string scope = "encoder/layer_" + std::to_string(i);
        EncoderLayerWeights layer;
        layer.selfAttention = b.selfAttention(scope + "/self_attention", depth, w.encoder.heads);
        layer.feedForward = b.feedForward(scope + "/ffn", depth);
        w.encoder.layers.push_back(std::move(layer));
    }

    const Matrix targetEmbeddings = b.matrix("decoder/embeddings/weight", std::nullopt, depth);
    b.stack("decoder", w.decoder, targetEmbeddings, defaultHeads);
    for (std::size_t i = 0; b.has("decoder/layer_" + std::to_string(i) + "/self_attention/linear_0/weight"); ++i) {
        const std::string scope = "decoder/layer_" + std::to_string(i);
        DecoderLayerWeights layer;
        layer.selfAttention = b.selfAttention(scope + "/self_attention", depth, w.decoder.heads);
        if (!b.has(scope + "/attention/linear_0/weight"))
            throw b.unsupported("a decoder layer without attention over the source (" + scope + ")");
        layer.crossAttention = b.crossAttention(scope + "/attention", depth, w.decoder.heads);
        layer.feedForward = b.feedForward(scope + "/ffn", depth);
        w.decoder.layers.push_back(std::move(layer));
    }
    if (w.encoder.layers.empty() || w.decoder.layers.empty())
        throw b.invalid("the encoder or the decoder has no layers");
    w.decoder.projection = b.linear("decoder/projection", targetEmbeddings.rows, depth);
    if (const auto zero = b.attribute("decoder", "start_from_zero_embedding"))
        w.decoder.startFromZeroEmbedding = *zero != 0.0f;

    b.checkAllUsed();
    return w;
}

} // namespace qrv::mt
