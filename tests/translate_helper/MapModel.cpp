// SPDX-License-Identifier: MIT
#include "MapModel.h"

#include "TestModel.h"

#include <QDir>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace qrv::test {

const std::map<std::string, std::string>& mapModelDictionary()
{
    static const std::map<std::string, std::string> dictionary{
        {"привет", "hello"},
        {"мир.", "world."},
        {"мир", "world"},
        {"кот", "cat"},
        {"спит.", "sleeps."},
        {"спит", "sleeps"},
        {"собака", "dog"},
        {"лает!", "barks!"},
        {"где", "where"},
        {"дом?", "home?"},
        {"число", "number"},
        {"3.5", "3.5"},
        {"да...", "yes..."},
        {"нет?!", "no?!"},
        {"хорошо.", "good."},
        {"утро", "morning"},
        {"и", "and"},
        {"тут", "here"},
        {"там", "there"},
        {"один", "one"},
        {"два", "two"},
        {"три", "three"},
        {"четыре", "four"},
        {"пять", "five"},
        {"шесть", "six"},
        {"семь", "seven"},
        {"восемь", "eight"},
        {"девять", "nine"},
        {"десять", "ten"},
        {"ночь", "night"},
        {"\"цитата\"", "\"quote\""},
        {"путь\\к", "path\\to"},
    };
    return dictionary;
}

void writeMapModel(const std::string& folder, const MapModelOptions& options)
{
    QDir().mkpath(QString::fromStdString(folder));
    const std::string kWordStart = "\xE2\x96\x81";
    std::string sourceCorpus;
    std::string targetCorpus;
    for (const auto& [ru, en] : mapModelDictionary()) {
        sourceCorpus += ru + " ";
        targetCorpus += en + " ";
    }
    sourceCorpus += "\n";
    targetCorpus += "\n";
    const std::string sourceModel = trainSentencePiece(folder, "source-training", sourceCorpus);
    const std::string targetModel = trainSentencePiece(folder, "target-training", targetCorpus);
    std::filesystem::copy_file(sourceModel, folder + "/source.spm", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(targetModel, folder + "/target.spm", std::filesystem::copy_options::overwrite_existing);

    // Vocabulary: the special tokens, then the pieces of both tokenizers.
    std::vector<std::string> tokens{"</s>", "<unk>", "<s>"};
    for (const auto& modelPath : {sourceModel, targetModel}) {
        for (const std::string& piece : sentencePiecePieces(modelPath)) {
            if (std::find(tokens.begin(), tokens.end(), piece) == tokens.end())
                tokens.push_back(piece);
        }
    }
    const auto idOf = [&](const std::string& token) {
        const auto it = std::find(tokens.begin(), tokens.end(), token);
        if (it == tokens.end())
            throw std::logic_error("no token " + token);
        return static_cast<std::size_t>(it - tokens.begin());
    };

    const std::size_t v = tokens.size();
    const std::size_t p = options.positions;
    TestTransformerConfig config;
    config.vocabulary = v;
    config.positions = p;
    config.decoderPositions = options.decoderPositions;
    config.depth = 2 * v + p; // source-token slots, previous-target-token slots, position slots
    config.heads = 1;
    config.ffn = 4;
    config.encoderLayers = 1;
    config.decoderLayers = 1;
    config.preNorm = true;
    config.finalNorm = false;
    config.activation = 0;
    config.floatEmbeddingScale = 1.0f;
    config.startFromZeroEmbedding = true;
    config.projectionBias = true;
    config.queriesScale = 1.0f;
    TestTransformer model(config);
    model.tokens() = tokens;

    const std::size_t d = config.depth;
    const auto sourceSlot = [](std::size_t token) { return token; };
    const auto targetSlot = [&](std::size_t token) { return v + token; };
    const auto positionSlot = [&](std::size_t position) { return 2 * v + position; };

    for (std::size_t token = 0; token < v; ++token) {
        model.weight("encoder/embeddings_0/weight")[token * d + sourceSlot(token)] = 1.0f;
        model.weight("decoder/embeddings/weight")[token * d + targetSlot(token)] = 1.0f;
    }
    const std::size_t targetPositions = options.decoderPositions > 0 ? options.decoderPositions : p;
    for (std::size_t position = 0; position < p; ++position)
        model.weight("encoder/position_encodings/encodings")[position * d + positionSlot(position)] = 1.0f;
    for (std::size_t position = 0; position < targetPositions; ++position)
        model.weight("decoder/position_encodings/encodings")[position * d + positionSlot(position)] = 1.0f;
    // The query picks the (normalised) target position, the key the source
    // position: they meet only where the two are equal.
    auto& query = model.weight("decoder/layer_0/attention/linear_0/weight");
    auto& keyValue = model.weight("decoder/layer_0/attention/linear_1/weight");
    auto& output = model.weight("decoder/layer_0/attention/linear_2/weight");
    for (std::size_t position = 0; position < p; ++position) {
        query[positionSlot(position) * d + positionSlot(position)] = 30.0f;
        keyValue[positionSlot(position) * d + positionSlot(position)] = 1.0f;
    }
    // The value and the output carry the attended source token into the
    // target's source-token slots.
    for (std::size_t token = 0; token < v; ++token) {
        keyValue[(d + sourceSlot(token)) * d + sourceSlot(token)] = 1.0f;
        output[sourceSlot(token) * d + sourceSlot(token)] = 1.0f;
    }

    auto& projection = model.weight("decoder/projection/weight");
    const auto map = [&](const std::string& from, const std::string& to) {
        projection[idOf(to) * d + sourceSlot(idOf(from))] = 10.0f;
    };
    for (const auto& [ru, en] : mapModelDictionary())
        map(kWordStart + ru, kWordStart + en);
    if (options.neverEnding) {
        map("</s>", kWordStart + "hello");
        model.weight("decoder/projection/bias")[idOf("</s>")] = -100.0f;
    } else {
        map("</s>", "</s>");
    }
    model.writeFolder(folder);
}

} // namespace qrv::test
