// SPDX-License-Identifier: MIT
// Reading model.bin: every format version, every element type, aliases, and
// damaged or unsupported files.
#include "TestModel.h"

#include "support/TestUtil.h"
#include "translate_helper/engine/ModelFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

using qrv::mt::ModelFile;
using qrv::test::ModelBinWriter;
using qrv::test::Storage;

namespace {

std::string tempPath(const std::string& name)
{
    return qrv::test::testTempDir().toStdString() + "/" + name;
}

void expectValues(const qrv::mt::Variable& v, const std::vector<float>& expected)
{
    ASSERT_EQ(v.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(v.value(i), expected[i]) << "at " << i;
}

struct VersionRow {
    const char* name;
    std::uint32_t version;
    Storage storage;
};

class EveryFormatVersion : public ::testing::TestWithParam<VersionRow> {};

TEST_P(EveryFormatVersion, ReadsShapesValuesAndHeader)
{
    const VersionRow row = GetParam();
    ModelBinWriter writer;
    const std::vector<float> matrix{0.5f, -0.25f, 1.0f, 0.125f, -2.0f, 0.75f};
    writer.add("encoder/layer_0/ffn/linear_0/weight", {2, 3}, matrix, row.storage);
    writer.addScalar("encoder/num_heads", 8.0f, Storage::Int16);
    writer.addScalar("decoder/alignment_layer", -1.0f, Storage::Int16);
    const std::string path = tempPath(std::string(row.name) + ".bin");
    writer.write(path, row.version, "TransformerSpec", 7);

    const ModelFile file(path);
    EXPECT_EQ(file.formatVersion(), row.version);
    EXPECT_EQ(file.modelKind(), row.version >= 2 ? "TransformerSpec" : "");
    EXPECT_EQ(file.layoutRevision(), row.version >= 2 ? 7u : 1u);
    const auto& weight = file.get("encoder/layer_0/ffn/linear_0/weight");
    EXPECT_EQ(weight.shape, (std::vector<std::size_t>{2, 3}));
    if (row.storage == Storage::Int8 || row.storage == Storage::Int16) {
        EXPECT_TRUE(weight.dequantised);
        EXPECT_EQ(weight.int8 != nullptr, row.storage == Storage::Int8) << "8-bit matrices stay in 8 bits";
        expectValues(weight, qrv::test::quantisedValues(matrix, 2, row.storage));
        EXPECT_TRUE(file.has("encoder/layer_0/ffn/linear_0/weight_scale"));
    } else {
        expectValues(weight, matrix);
    }
    expectValues(file.get("encoder/num_heads"), {8.0f});
    expectValues(file.get("decoder/alignment_layer"), {-1.0f});
}

INSTANTIATE_TEST_SUITE_P(ModelFile, EveryFormatVersion,
                         ::testing::Values(VersionRow{"version_6_float32", 6, Storage::Float32},
                                           VersionRow{"version_6_float16", 6, Storage::Float16},
                                           VersionRow{"version_6_bfloat16", 6, Storage::BFloat16},
                                           VersionRow{"version_6_int8_with_row_scales", 6, Storage::Int8},
                                           VersionRow{"version_6_int16_with_one_scale", 6, Storage::Int16},
                                           VersionRow{"version_5_float16", 5, Storage::Float16},
                                           VersionRow{"version_4_int8", 4, Storage::Int8},
                                           VersionRow{"version_3_element_widths_instead_of_types", 3, Storage::Float32},
                                           VersionRow{"version_3_int16_by_width", 3, Storage::Int16},
                                           VersionRow{"version_2_without_aliases", 2, Storage::Float32},
                                           VersionRow{"version_1_without_header_name", 1, Storage::Float32}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModelFile, HalfPrecisionConversionCoversSubnormalsAndSpecials)
{
    EXPECT_EQ(qrv::mt::halfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(qrv::mt::halfToFloat(0xC000), -2.0f);
    EXPECT_EQ(qrv::mt::halfToFloat(0x0001), 5.9604644775390625e-8f); // smallest subnormal
    EXPECT_EQ(qrv::mt::halfToFloat(0x7BFF), 65504.0f);
    EXPECT_TRUE(std::isinf(qrv::mt::halfToFloat(0x7C00)));
    EXPECT_TRUE(std::isnan(qrv::mt::halfToFloat(0x7E00)));
    EXPECT_EQ(qrv::mt::bfloat16ToFloat(0x3F80), 1.0f);
    EXPECT_EQ(qrv::mt::bfloat16ToFloat(0xC0A0), -5.0f);
}

TEST(ModelFile, AnAliasSharesItsTargetAndItsScale)
{
    ModelBinWriter writer;
    const std::vector<float> embeddings{0.5f, -1.0f, 0.25f, 0.75f};
    writer.add("decoder/embeddings/weight", {2, 2}, embeddings, Storage::Int8);
    writer.alias("decoder/projection/weight", "decoder/embeddings/weight");
    const std::string path = tempPath("tied.bin");
    writer.write(path);

    const ModelFile file(path);
    const auto& projection = file.get("decoder/projection/weight");
    ASSERT_NE(projection.int8, nullptr);
    EXPECT_EQ(projection.int8, file.get("decoder/embeddings/weight").int8) << "tied weights are stored once";
    expectValues(projection, qrv::test::quantisedValues(embeddings, 2, Storage::Int8));
    ASSERT_TRUE(file.has("decoder/projection/weight_scale"));
    EXPECT_EQ(file.get("decoder/projection/weight_scale").data, file.get("decoder/embeddings/weight_scale").data);
}

// The file packs its variables without padding, so a variable's values start
// at whatever byte its name and shape leave them at: names one letter longer
// move them by one byte. Float matrices are read in place wherever they
// start; float vectors are copied onto a float boundary when they start off one.
TEST(ModelFile, FloatMatricesAreReadInPlaceAndVectorsOnAFloatBoundary)
{
    const std::vector<float> matrix{0.5f, -0.25f, 1.0f, 0.125f, -2.0f, 0.75f};
    int matricesOffABoundary = 0;
    for (const std::string name : {"m", "mm", "mmm", "mmmm"}) {
        ModelBinWriter writer;
        writer.add(name, {2, 3}, matrix);
        const std::string matrixPath = tempPath("matrix-" + name + ".bin");
        writer.write(matrixPath);
        const ModelFile matrixFile(matrixPath);
        const auto& weight = matrixFile.get(name);
        expectValues(weight, matrix);
        matricesOffABoundary += weight.data->aligned() ? 0 : 1;

        ModelBinWriter vectorWriter;
        vectorWriter.add(name, {6}, matrix);
        const std::string vectorPath = tempPath("vector-" + name + ".bin");
        vectorWriter.write(vectorPath);
        const ModelFile vectorFile(vectorPath);
        const auto& vector = vectorFile.get(name);
        EXPECT_TRUE(vector.data->aligned()) << name;
        for (std::size_t i = 0; i < matrix.size(); ++i)
            EXPECT_EQ(vector.values()[i], matrix[i]) << name << " at " << i;
    }
    // Three of four starts are off a float boundary; a copy would have moved them onto one.
    EXPECT_EQ(matricesOffABoundary, 3);
}

// The pages are brought in on a thread of their own; dropping the file while
// it still runs stops it before the mapping goes, and the values read the
// same whether or not it ran.
TEST(ModelFile, BringingPagesInStopsWhenTheFileIsDropped)
{
    const std::size_t rows = 1024;
    const std::size_t columns = 2048;
    std::vector<float> matrix(rows * columns);
    for (std::size_t i = 0; i < matrix.size(); ++i)
        matrix[i] = static_cast<float>(i % 1000) * 0.001f;
    ModelBinWriter writer;
    writer.add("m", {rows, columns}, matrix);
    const std::string path = tempPath("warmed.bin");
    writer.write(path);
    for (int round = 0; round < 20; ++round) {
        auto file = std::make_unique<ModelFile>(path);
        const std::function<void(bool)> warm = file->pageWarmer();
        warm(true);
        warm(true); // only the first call starts the thread
        EXPECT_EQ(file->get("m").value(rows * columns - 1), matrix.back());
        file.reset(); // the warmer keeps the mapping until it is dropped too
    }
    const auto file = std::make_unique<ModelFile>(path);
    file->pageWarmer()(true);
    expectValues(file->get("m"), matrix);
    file->pageWarmer()(false); // on this thread, before it returns
    expectValues(file->get("m"), matrix);
}

struct BrokenRow {
    const char* name;
    std::string (*bytes)();
    const char* messagePart;
};

class DamagedFile : public ::testing::TestWithParam<BrokenRow> {};

TEST_P(DamagedFile, IsRefusedWithAMessage)
{
    const BrokenRow row = GetParam();
    const std::string path = tempPath(std::string(row.name) + ".bin");
    const std::string bytes = row.bytes();
    std::ofstream(path, std::ios::binary) << bytes;
    try {
        ModelFile file(path);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(row.messagePart), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << "the message names the file: " << e.what();
    }
}

std::string bytesOf(std::initializer_list<unsigned char> list)
{
    return std::string(list.begin(), list.end());
}

std::string writtenModel(bool truncate, const std::string& extra = {})
{
    ModelBinWriter writer;
    writer.add("w", {2, 2}, {1, 2, 3, 4});
    const std::string path = tempPath("source.bin");
    writer.write(path);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (truncate)
        bytes.resize(bytes.size() - 6);
    return bytes + extra;
}

const BrokenRow kBrokenRows[] = {
    {"empty_file", [] { return std::string(); }, "truncated"},
    {"a_newer_format_version",
     [] {
         return bytesOf({7, 0, 0, 0});
     },
     "format version 7"},
    {"format_version_zero",
     [] {
         return bytesOf({0, 0, 0, 0});
     },
     "format version 0"},
    {"cut_inside_the_data", [] { return writtenModel(true); }, "truncated"},
    {"bytes_after_the_alias_table", [] { return writtenModel(false, "xx"); }, "unexpected data"},
    // version 6, model kind "" (length 1, its NUL), revision 0, one variable "w" of rank 0 and type 9
    {"an_unknown_element_type",
     [] { return bytesOf({6, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 'w', 0, 0, 9, 1, 0, 0, 0, 0}); },
     "element type 9"},
    // one variable "w" of shape [3] and type float32 that claims 4 bytes
    {"a_byte_count_that_does_not_match_the_shape",
     [] {
         return bytesOf(
             {6, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 'w', 0, 1, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0});
     },
     "byte count"},
};

INSTANTIATE_TEST_SUITE_P(ModelFile, DamagedFile, ::testing::ValuesIn(kBrokenRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModelFile, AMissingFileIsNamed)
{
    try {
        ModelFile file(tempPath("absent/model.bin"));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not open the translation model file: " + tempPath("absent/model.bin"));
    }
}

// A FIFO would block the open until another program wrote to it, a device
// might never end, and a folder holds no model: each is refused at once.
TEST(ModelFile, APathThatIsNotARegularFileIsRefusedWithoutBeingOpenedForReading)
{
    const std::string fifo = tempPath("fifo.bin");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = tempPath("folder.bin");
    std::filesystem::create_directories(folder);
    for (const std::string& path : {fifo, folder, std::string("/dev/zero")}) {
        try {
            ModelFile file(path);
            ADD_FAILURE() << path;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "The translation model file is not a regular file: " + path);
        }
    }
}

TEST(ModelFile, AnAliasToNothingIsRefused)
{
    ModelBinWriter writer;
    writer.add("a", {1}, {1.0f});
    writer.alias("b", "missing");
    const std::string path = tempPath("dangling.bin");
    writer.write(path);
    EXPECT_THROW(ModelFile file(path), std::runtime_error);
}

} // namespace
