// SPDX-License-Identifier: MIT
// The model catalogue and the rating of each model for a machine.
#include "capture/WhisperModel.h"
#include "capture/HardwareProfile.h"
#include "capture/ModelCompatibility.h"

#include <gtest/gtest.h>

using namespace qrv;

namespace {

HardwareProfile machine(ChipFamily family, ChipTier tier, qint64 memoryGB)
{
    HardwareProfile p;
    p.chipFamily = family;
    p.chipTier = tier;
    p.memoryGB = memoryGB;
    p.isAppleSilicon = family != ChipFamily::intel && !isCpuClassFamily(family);
    p.chipDisplayName = QStringLiteral("Apple M");
    return p;
}

// The ratings of the six models in catalogue order as letters, e.g. "RRWNNN".
std::string ratings(const HardwareProfile& p)
{
    std::string out;
    for (const WhisperModel model : WhisperModel::allCases()) {
        switch (ModelCompatibility::evaluate(model, p)) {
        case ModelCompatibility::recommended:
            out += 'R';
            break;
        case ModelCompatibility::workable:
            out += 'W';
            break;
        case ModelCompatibility::notRecommended:
            out += 'N';
            break;
        }
    }
    return out;
}

std::string names(const std::array<WhisperModel, 6>& models)
{
    std::string out;
    for (const WhisperModel m : models)
        out += m.rawValue().mid(15).toStdString() + ' ';
    return out;
}

} // namespace

TEST(WhisperModel, StoredIdentifiersReadStrictlyOrLeniently)
{
    const struct {
        const char* text;
        std::optional<WhisperModel> lenient;
        std::optional<WhisperModel> strict;
    } rows[] = {
        {"openai_whisper-tiny", WhisperModel::tiny, WhisperModel::tiny},
        {"openai_whisper-large-v3", WhisperModel::largeV3, WhisperModel::largeV3},
        {"openai_whisper-large-v3_turbo", WhisperModel::turbo, WhisperModel::turbo},
        {"openai_whisper-large-v3-turbo", WhisperModel::turbo, std::nullopt},
        {"openai_whisper-large-v3-v20240930_turbo", WhisperModel::turbo, std::nullopt},
        {"openai_whisper-large-v3-v20240930_turbo_632MB", WhisperModel::turbo, std::nullopt},
        {"openai_whisper-large-v3-v20240930", std::nullopt, std::nullopt},
        {"OpenAI_Whisper-Tiny", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        const auto lenient = WhisperModel::fromModelName(QString::fromUtf8(row.text));
        const auto strict = WhisperModel::fromRawValue(QString::fromUtf8(row.text));
        EXPECT_EQ(lenient.has_value(), row.lenient.has_value()) << row.text;
        EXPECT_EQ(strict.has_value(), row.strict.has_value()) << row.text;
        if (lenient && row.lenient) {
            EXPECT_EQ(*lenient, *row.lenient) << row.text;
        }
        if (strict && row.strict) {
            EXPECT_EQ(*strict, *row.strict) << row.text;
        }
    }
}

TEST(WhisperModel, CatalogueOrdersFoldersAndFiles)
{
    EXPECT_EQ(names(WhisperModel::allCases()), "tiny base small medium large-v3 large-v3_turbo ");
    EXPECT_EQ(names(WhisperModel::byQualityDescending()), "large-v3 medium large-v3_turbo small base tiny ");
    EXPECT_EQ(names(WhisperModel::byQualityAscending()), "tiny base small medium large-v3_turbo large-v3 ");
    EXPECT_EQ(WhisperModel(WhisperModel::turbo).qualityRank(), WhisperModel(WhisperModel::medium).qualityRank());
    for (const WhisperModel m : WhisperModel::allCases())
        EXPECT_EQ(m.localFolderNames().first(), m.rawValue());
    EXPECT_EQ(WhisperModel(WhisperModel::largeV3).localFolderNames().size(), 2);
    EXPECT_EQ(WhisperModel(WhisperModel::turbo).localFolderNames().size(), 4);
    EXPECT_EQ(WhisperModel(WhisperModel::small).localFolderNames().size(), 1);
    EXPECT_EQ(WhisperModel(WhisperModel::medium).ggmlFileName(), QStringLiteral("ggml-medium-q5_0.bin"));
    EXPECT_EQ(WhisperModel(WhisperModel::turbo).ggmlFileName(), QStringLiteral("ggml-large-v3-turbo-q5_0.bin"));
}

TEST(ModelCompatibility, RawValuesRoundTrip)
{
    for (const auto v :
         {ModelCompatibility::recommended, ModelCompatibility::workable, ModelCompatibility::notRecommended})
        EXPECT_EQ(ModelCompatibility::fromRawValue(ModelCompatibility(v).rawValue()), ModelCompatibility(v));
    EXPECT_EQ(ModelCompatibility(ModelCompatibility::notRecommended).rawValue(), QStringLiteral("notRecommended"));
    EXPECT_FALSE(ModelCompatibility::fromRawValue(QStringLiteral("Recommended")).has_value());
}

struct RatingRow {
    const char* name;
    ChipFamily family;
    ChipTier tier;
    qint64 memoryGB;
    const char* expected; // tiny base small medium largeV3 turbo
    WhisperModel recommended;
};

class Rating : public ::testing::TestWithParam<RatingRow> {};

TEST_P(Rating, MatchesTheTableAndMemoryRules)
{
    const RatingRow& row = GetParam();
    const HardwareProfile p = machine(row.family, row.tier, row.memoryGB);
    EXPECT_EQ(ratings(p), row.expected);
    EXPECT_EQ(p.recommendedWhisperModel().rawValue(), row.recommended.rawValue());
}

INSTANTIATE_TEST_SUITE_P(
    Machines, Rating,
    ::testing::ValuesIn(std::vector<RatingRow>{
        // Apple chips, 16 GB: the table as it stands.
        {"intel_mac", ChipFamily::intel, ChipTier::unknown, 16, "RRWNNN", WhisperModel::base},
        {"m1", ChipFamily::m1, ChipTier::base, 16, "RRRWNW", WhisperModel::small},
        {"m1_pro", ChipFamily::m1, ChipTier::pro, 16, "RRRRWR", WhisperModel::medium},
        {"m2", ChipFamily::m2, ChipTier::base, 16, "RRRWWR", WhisperModel::turbo},
        {"m3", ChipFamily::m3, ChipTier::base, 16, "RRRWWR", WhisperModel::turbo},
        {"m2_pro", ChipFamily::m2, ChipTier::pro, 16, "RRRRRR", WhisperModel::largeV3},
        {"m4", ChipFamily::m4, ChipTier::base, 16, "RRRRRR", WhisperModel::largeV3},
        {"m5_uses_its_family_row", ChipFamily::m5, ChipTier::max, 16, "RRRRRR", WhisperModel::largeV3},
        {"unknown_apple_chip_uses_the_unknown_row", ChipFamily::unknown, ChipTier::base, 16, "RRRWWW",
         WhisperModel::small},
        {"intel_with_a_tier_uses_the_intel_row", ChipFamily::intel, ChipTier::pro, 16, "RRWNNN", WhisperModel::base},
        // Memory rules on Apple chips.
        {"m1_max_8GB_keeps_large_workable", ChipFamily::m1, ChipTier::max, 8, "RRRRWR", WhisperModel::medium},
        {"m4_8GB_drops_large_to_workable", ChipFamily::m4, ChipTier::base, 8, "RRRRWR", WhisperModel::medium},
        {"m1_8GB_never_raises_large", ChipFamily::m1, ChipTier::base, 8, "RRRWNW", WhisperModel::small},
        {"m2_pro_4GB_keeps_turbo", ChipFamily::m2, ChipTier::pro, 4, "RRRNNR", WhisperModel::turbo},
        {"m4_7GB", ChipFamily::m4, ChipTier::ultra, 7, "RRRNNR", WhisperModel::turbo},
        // Linux CPU classes, rated by tier.
        {"cpu_base_16GB", ChipFamily::x86_64_v3, ChipTier::base, 16, "RRWNNW", WhisperModel::base},
        {"cpu_pro_16GB", ChipFamily::x86_64_v3, ChipTier::pro, 16, "RRRWNW", WhisperModel::small},
        {"cpu_max_16GB", ChipFamily::x86_64_v4, ChipTier::max, 16, "RRRRWR", WhisperModel::medium},
        {"cpu_ultra_16GB", ChipFamily::arm64, ChipTier::ultra, 16, "RRRRRR", WhisperModel::largeV3},
        {"v2_is_rated_like_the_other_classes", ChipFamily::x86_64_v2, ChipTier::pro, 16, "RRRWNW", WhisperModel::small},
        // Memory rules on CPU classes: turbo needs as much as medium.
        {"cpu_ultra_8GB", ChipFamily::x86_64_v4, ChipTier::ultra, 8, "RRRRWR", WhisperModel::medium},
        {"cpu_ultra_6GB_drops_turbo", ChipFamily::x86_64_v4, ChipTier::ultra, 6, "RRRNNN", WhisperModel::small},
        {"cpu_base_4GB", ChipFamily::arm64, ChipTier::base, 4, "RRWNNN", WhisperModel::base},
    }),
    [](const auto& info) { return std::string(info.param.name); });
