// SPDX-License-Identifier: MIT
#include "TranslationPipeline.h"

#include "engine/RegularFile.h"
#include "engine/Translator.h"

#include <sentencepiece_processor.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace qrv::translate {

namespace {

const std::string kEndMarker = "</s>";
const std::string kWordStart = "\xE2\x96\x81"; // U+2581, the tokenizer's mark of a word start

// Segments translated per round: enough to fill the translator's batches,
// few enough that a long text is never held as pieces all at once.
constexpr std::size_t kSegmentsPerRound = 256;
constexpr std::size_t kMinimumBound = 64;
constexpr std::size_t kMaximumBound = 128;

bool startsWord(const std::string& piece)
{
    return piece.compare(0, kWordStart.size(), kWordStart) == 0;
}

bool isTerminator(char byte)
{
    return byte == '.' || byte == '!' || byte == '?';
}

// Joins partial translations of one sentence with single spaces.
std::string joinParts(const std::vector<std::string>& parts)
{
    std::string joined;
    for (const std::string& part : parts) {
        if (part.empty())
            continue;
        if (!joined.empty())
            joined += ' ';
        joined += part;
    }
    return joined;
}

// Where to cut a run of pieces in two: the word start nearest the middle,
// else the middle itself.
std::size_t halfwayCut(const std::vector<std::string>& pieces)
{
    const std::size_t middle = pieces.size() / 2;
    for (std::size_t distance = 0; distance < pieces.size(); ++distance) {
        for (const std::size_t k : {middle - std::min(distance, middle), middle + distance}) {
            if (k >= 1 && k < pieces.size() && startsWord(pieces[k]))
                return k;
        }
    }
    return std::max<std::size_t>(middle, 1);
}

// Translates runs of source pieces to text. A run whose translation the
// decoding bound cut off is never taken as finished: it is cut in two and
// each half translated on its own, down to single pieces.
class SegmentTranslator {
public:
    SegmentTranslator(const mt::Translator& translator, const mt::TranslationOptions& options,
                      const sentencepiece::SentencePieceProcessor& target)
        : m_translator(translator), m_options(options), m_target(target)
    {}

    std::vector<std::string> translate(const std::vector<std::vector<std::string>>& segments) const
    {
        std::vector<std::vector<std::string>> batch;
        std::vector<std::size_t> bounds;
        batch.reserve(segments.size());
        for (const auto& pieces : segments) {
            std::vector<std::string> entry = pieces;
            entry.push_back(kEndMarker);
            bounds.push_back(decodingBound(entry.size()));
            batch.push_back(std::move(entry));
        }
        const std::vector<mt::TranslationResult> results = m_translator.translate_batch(batch, m_options, 0,
                                                                                        mt::BatchType::Examples,
                                                                                        bounds);

        std::vector<std::string> texts(segments.size());
        std::vector<std::vector<std::string>> halves;
        std::vector<std::size_t> cut;
        for (std::size_t i = 0; i < results.size(); ++i) {
            std::vector<std::string> tokens = results[i].output();
            if (results[i].complete) {
                texts[i] = detokenize(std::move(tokens));
                continue;
            }
            const auto& pieces = segments[i];
            if (pieces.size() < 2)
                throw std::runtime_error("The translation of a sentence did not end within " + std::to_string(bounds[i])
                                         + " tokens.");
            const std::size_t at = halfwayCut(pieces);
            halves.emplace_back(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(at));
            halves.emplace_back(pieces.begin() + static_cast<std::ptrdiff_t>(at), pieces.end());
            cut.push_back(i);
        }
        if (!cut.empty()) {
            const std::vector<std::string> parts = translate(halves);
            for (std::size_t k = 0; k < cut.size(); ++k)
                texts[cut[k]] = joinParts({parts[2 * k], parts[2 * k + 1]});
        }
        return texts;
    }

private:
    std::string detokenize(std::vector<std::string> tokens) const
    {
        std::erase(tokens, kEndMarker);
        std::string text;
        const auto status = m_target.Decode(tokens, &text);
        if (!status.ok())
            throw std::runtime_error("Could not turn the translated pieces into text: " + status.ToString());
        return text;
    }

    const mt::Translator& m_translator;
    const mt::TranslationOptions& m_options;
    const sentencepiece::SentencePieceProcessor& m_target;
};

} // namespace

bool isWhitespace(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

bool isBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), isWhitespace);
}

std::size_t longestWordBytes(std::string_view text)
{
    std::size_t longest = 0;
    std::size_t current = 0;
    for (const char byte : text) {
        current = isWhitespace(byte) ? 0 : current + 1;
        longest = std::max(longest, current);
    }
    return longest;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t feed = text.find('\n', start);
        if (feed == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, feed - start));
        start = feed + 1;
    }
    if (!text.empty() && text.back() == '\n')
        lines.pop_back();
    return lines;
}

std::vector<std::string> splitSentences(const std::string& line)
{
    std::vector<std::string> sentences;
    std::string current;
    std::size_t i = 0;
    while (i < line.size()) {
        const char byte = line[i];
        current += byte;
        if (isTerminator(byte) && (i + 1 == line.size() || isWhitespace(line[i + 1]))) {
            sentences.push_back(std::move(current));
            current.clear();
            ++i;
            while (i < line.size() && isWhitespace(line[i]))
                ++i;
        } else {
            ++i;
        }
    }
    if (!current.empty())
        sentences.push_back(std::move(current));
    return sentences;
}

std::size_t decodingBound(std::size_t entries)
{
    return std::min(kMaximumBound, std::max(kMinimumBound, 3 * entries + 12));
}

std::vector<std::vector<std::string>> splitPieces(const std::vector<std::string>& pieces, std::size_t maxPieces)
{
    if (maxPieces == 0)
        throw std::invalid_argument("splitPieces needs room for at least one piece");
    std::vector<std::vector<std::string>> runs;
    std::size_t start = 0;
    while (pieces.size() - start > maxPieces) {
        std::size_t end = start + maxPieces;
        // Cut before the last word start of the run, unless that would leave it empty.
        std::size_t wordCut = end;
        while (wordCut > start + 1 && !startsWord(pieces[wordCut]))
            --wordCut;
        if (startsWord(pieces[wordCut]))
            end = wordCut;
        runs.emplace_back(pieces.begin() + static_cast<std::ptrdiff_t>(start),
                          pieces.begin() + static_cast<std::ptrdiff_t>(end));
        start = end;
    }
    if (start < pieces.size() || runs.empty())
        runs.emplace_back(pieces.begin() + static_cast<std::ptrdiff_t>(start), pieces.end());
    return runs;
}

void loadSentencePiece(sentencepiece::SentencePieceProcessor& processor, const std::string& path)
{
    // Read here rather than by the tokenizer library, which would open the
    // name without checking what it is or how large it is.
    const std::optional<mt::FileBytes> bytes = mt::readRegularFile(path);
    if (!bytes || !processor.LoadFromSerializedProto(bytes->view()).ok())
        throw std::runtime_error("Could not load SentencePiece model: " + path);
}

std::string translateText(const std::string& modelPath, const std::string& text)
{
    if (const std::size_t longest = longestWordBytes(text); longest > kMaxWordBytes)
        throw std::runtime_error("The text holds a word of " + std::to_string(longest)
                                 + " bytes; the helper translates words of at most " + std::to_string(kMaxWordBytes)
                                 + " bytes.");
    // How busy the processors are is measured while the tokenizers and the
    // model load, for the translator's choice of threads.
    const threads::IdleProcessorSampler idle(std::chrono::milliseconds(20));
    sentencepiece::SentencePieceProcessor source;
    sentencepiece::SentencePieceProcessor target;
    loadSentencePiece(source, modelPath + "/source.spm");
    loadSentencePiece(target, modelPath + "/target.spm");

    std::optional<mt::Translator> translator;
    {
        const mt::ModelLoader loader(modelPath);
        translator.emplace(loader, mt::ReplicaPoolConfig{}, &idle);
    }

    mt::TranslationOptions options;
    options.beam_size = 1;
    options.repetition_penalty = 1.35f;
    options.no_repeat_ngram_size = 2;
    options.disable_unk = true;
    options.replace_unknowns = true;
    options.max_input_length = 1024;
    options.max_decoding_length = kMinimumBound;

    const bool endsWithNewline = !text.empty() && text.back() == '\n';
    const std::vector<std::string> lines = splitLines(text);
    std::vector<std::vector<std::string>> sentences(lines.size());
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (!isBlank(lines[l]))
            sentences[l] = splitSentences(lines[l]);
    }

    // Each sentence becomes one segment, or several when it has more pieces
    // than the model has source positions, or none when the tokenizer keeps
    // nothing of it (a sentence of zero-width or control characters), which
    // translates to nothing. Sentences are tokenized and translated a round
    // at a time, so the pieces held at once stay bounded for a long text.
    const std::size_t maxTokens = translator->maxSourceTokens(options);
    if (maxTokens < 2)
        throw std::runtime_error("The translation model has too few source positions to translate with.");
    const SegmentTranslator segmentTranslator(*translator, options, target);
    std::vector<std::vector<std::string>> segments;
    std::vector<std::pair<std::size_t, std::size_t>> positions;
    std::vector<std::size_t> segmentCounts;
    const auto translateRound = [&] {
        const std::vector<std::string> parts = segmentTranslator.translate(segments);
        std::size_t next = 0;
        for (std::size_t k = 0; k < positions.size(); ++k) {
            const std::vector<std::string> sentenceParts(parts.begin() + static_cast<std::ptrdiff_t>(next),
                                                         parts.begin()
                                                             + static_cast<std::ptrdiff_t>(next + segmentCounts[k]));
            next += segmentCounts[k];
            sentences[positions[k].first][positions[k].second] = joinParts(sentenceParts);
        }
        segments.clear();
        positions.clear();
        segmentCounts.clear();
    };
    for (std::size_t l = 0; l < lines.size(); ++l) {
        for (std::size_t s = 0; s < sentences[l].size(); ++s) {
            std::vector<std::string> pieces;
            const auto status = source.Encode(sentences[l][s], &pieces);
            if (!status.ok())
                throw std::runtime_error("Could not split a sentence into pieces: " + status.ToString());
            if (pieces.empty()) {
                sentences[l][s].clear();
                continue;
            }
            auto runs = splitPieces(pieces, maxTokens - 1);
            segmentCounts.push_back(runs.size());
            positions.emplace_back(l, s);
            for (auto& run : runs)
                segments.push_back(std::move(run));
            if (segments.size() >= kSegmentsPerRound)
                translateRound();
        }
    }
    if (!segments.empty())
        translateRound();
    translator.reset();

    std::string result;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (l > 0)
            result += '\n';
        if (sentences[l].empty()) {
            result += lines[l];
            continue;
        }
        result += joinParts(sentences[l]);
    }
    if (endsWithNewline)
        result += '\n';
    return result;
}

} // namespace qrv::translate
