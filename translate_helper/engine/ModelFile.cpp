// SPDX-License-Identifier: MIT
#include "ModelFile.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace qrv::mt {

static_assert(std::endian::native == std::endian::little,
              "model files are little-endian and are read in place");

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

std::size_t elementSize(DataType type)
{
    switch (type) {
    case DataType::Float32:
    case DataType::Int32:
        return 4;
    case DataType::Int16:
    case DataType::Float16:
    case DataType::BFloat16:
        return 2;
    case DataType::Int8:
        return 1;
    }
    return 0;
}

// Reads the file piece by piece and reports a short read as a truncated file.
class Reader
{
public:
    explicit Reader(const std::string& path)
        : m_path(path)
        , m_in(path, std::ios::binary)
    {
        if (!m_in)
            throw std::runtime_error("Could not open the translation model file: " + path);
        m_in.seekg(0, std::ios::end);
        m_size = static_cast<std::uint64_t>(m_in.tellg());
        m_in.seekg(0, std::ios::beg);
    }

    void bytes(void* out, std::uint64_t count)
    {
        if (count > remaining())
            truncated();
        m_in.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
        if (!m_in)
            truncated();
        m_pos += count;
    }

    template <typename T> T value()
    {
        T v{};
        bytes(&v, sizeof v);
        return v;
    }

    // A length that counts the closing NUL, then the bytes and the NUL.
    std::string string()
    {
        const auto length = value<std::uint16_t>();
        std::string s(length, '\0');
        if (length > 0)
            bytes(s.data(), length);
        if (!s.empty() && s.back() == '\0')
            s.pop_back();
        return s;
    }

    std::uint64_t remaining() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos == m_size; }

    [[noreturn]] void truncated() const
    {
        throw std::runtime_error("The translation model file is truncated or damaged: " + m_path);
    }

private:
    std::string m_path;
    std::ifstream m_in;
    std::uint64_t m_size = 0;
    std::uint64_t m_pos = 0;
};

// Sizes the vector for `count` elements without touching its memory yet,
// then asks for huge pages over it, so filling a large weight faults in 2 MiB
// pages rather than 4 KiB ones: a fresh process loading a model otherwise
// spends much of its load time in page faults.
template <typename T> void sizeForWeights(std::vector<T>& values, std::size_t count)
{
    values.reserve(count);
    const std::size_t bytes = count * sizeof(T);
    if (bytes >= kHugePage) {
        const auto start = reinterpret_cast<std::uintptr_t>(values.data());
        const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
        const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
        if (end > first)
            madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE); // a hint: failure changes nothing
    }
    values.resize(count);
}

DataType typeFromId(std::uint8_t id, const std::string& path, const std::string& name)
{
    if (id > static_cast<std::uint8_t>(DataType::BFloat16))
        throw std::runtime_error("The translation model stores variable " + name + " in element type "
                                 + std::to_string(id) + ", which this helper cannot read: " + path);
    return static_cast<DataType>(id);
}

// Files older than format version 4 only stored the element width.
DataType typeFromWidth(std::uint8_t width, const std::string& path, const std::string& name)
{
    switch (width) {
    case 4:
        return DataType::Float32;
    case 2:
        return DataType::Int16;
    case 1:
        return DataType::Int8;
    default:
        throw std::runtime_error("The translation model stores variable " + name
                                 + " with an unknown element width: " + path);
    }
}

struct RawVariable
{
    std::vector<std::size_t> shape;
    DataType type = DataType::Float32;
    std::vector<float> floats;          // filled for every floating type
    std::vector<std::int8_t> integers; // raw bytes of an integer type until it is converted
};

std::vector<float> integersToFloat(const RawVariable& raw)
{
    const std::size_t count = raw.integers.size() / elementSize(raw.type);
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        switch (raw.type) {
        case DataType::Int8:
            out[i] = static_cast<float>(raw.integers[i]);
            break;
        case DataType::Int16: {
            std::int16_t v;
            std::memcpy(&v, raw.integers.data() + 2 * i, 2);
            out[i] = static_cast<float>(v);
            break;
        }
        case DataType::Int32: {
            std::int32_t v;
            std::memcpy(&v, raw.integers.data() + 4 * i, 4);
            out[i] = static_cast<float>(v);
            break;
        }
        default:
            break;
        }
    }
    return out;
}

} // namespace

float halfToFloat(std::uint16_t h)
{
    const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000u) << 16;
    std::uint32_t exponent = (h >> 10) & 0x1Fu;
    std::uint32_t mantissa = h & 0x3FFu;
    std::uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            // Subnormal: shift the mantissa up until it is normalised.
            exponent = 127 - 15 + 1;
            while ((mantissa & 0x400u) == 0) {
                mantissa <<= 1;
                --exponent;
            }
            mantissa &= 0x3FFu;
            bits = sign | (exponent << 23) | (mantissa << 13);
        }
    } else if (exponent == 0x1F) {
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else {
        bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    }
    return std::bit_cast<float>(bits);
}

float bfloat16ToFloat(std::uint16_t bits)
{
    return std::bit_cast<float>(static_cast<std::uint32_t>(bits) << 16);
}

ModelFile::ModelFile(const std::string& path)
    : m_path(path)
{
    read();
}

const Variable& ModelFile::get(const std::string& name) const
{
    const auto it = m_variables.find(name);
    if (it == m_variables.end())
        throw std::runtime_error("The translation model lacks the variable " + name + ": " + m_path);
    return it->second;
}

void ModelFile::read()
{
    Reader in(m_path);
    m_formatVersion = in.value<std::uint32_t>();
    if (m_formatVersion < 1 || m_formatVersion > kNewestFormatVersion)
        throw std::runtime_error("The translation model has file format version " + std::to_string(m_formatVersion)
                                 + "; this helper reads versions 1 to " + std::to_string(kNewestFormatVersion)
                                 + ": " + m_path);
    if (m_formatVersion >= 2) {
        m_modelKind = in.string();
        m_layoutRevision = in.value<std::uint32_t>();
    }

    std::map<std::string, RawVariable> raw;
    const auto count = in.value<std::uint32_t>();
    for (std::uint32_t v = 0; v < count; ++v) {
        const std::string name = in.string();
        RawVariable var;
        const auto rank = in.value<std::uint8_t>();
        std::uint64_t elements = 1;
        for (std::uint8_t d = 0; d < rank; ++d) {
            const auto dim = in.value<std::uint32_t>();
            var.shape.push_back(dim);
            elements *= dim;
        }
        std::uint64_t byteCount;
        if (m_formatVersion >= 4) {
            var.type = typeFromId(in.value<std::uint8_t>(), m_path, name);
            byteCount = in.value<std::uint32_t>();
        } else {
            var.type = typeFromWidth(in.value<std::uint8_t>(), m_path, name);
            byteCount = std::uint64_t{in.value<std::uint32_t>()} * elementSize(var.type);
        }
        if (byteCount != elements * elementSize(var.type))
            throw std::runtime_error("The translation model's variable " + name
                                     + " has a byte count that does not match its shape: " + m_path);
        if (byteCount > in.remaining())
            in.truncated();

        switch (var.type) {
        case DataType::Float32:
            sizeForWeights(var.floats, elements);
            in.bytes(var.floats.data(), byteCount);
            break;
        case DataType::Float16:
        case DataType::BFloat16: {
            std::vector<std::uint16_t> halves(elements);
            in.bytes(halves.data(), byteCount);
            sizeForWeights(var.floats, elements);
            for (std::uint64_t i = 0; i < elements; ++i)
                var.floats[i] = var.type == DataType::Float16 ? halfToFloat(halves[i]) : bfloat16ToFloat(halves[i]);
            break;
        }
        case DataType::Int8:
        case DataType::Int16:
        case DataType::Int32:
            sizeForWeights(var.integers, byteCount);
            in.bytes(var.integers.data(), byteCount);
            break;
        }
        raw[name] = std::move(var);
    }

    std::vector<std::pair<std::string, std::string>> aliases;
    if (m_formatVersion >= 3) {
        const auto aliasCount = in.value<std::uint32_t>();
        for (std::uint32_t a = 0; a < aliasCount; ++a) {
            std::string alias = in.string();
            std::string target = in.string();
            aliases.emplace_back(std::move(alias), std::move(target));
        }
    }
    if (!in.atEnd())
        throw std::runtime_error("The translation model file has unexpected data after its alias table: "
                                 + m_path);

    // Integer weights that carry a scale are quantised: value = stored / scale,
    // with one scale per row (8-bit) or one for the whole matrix (16-bit).
    for (auto& [name, var] : raw) {
        if (var.type != DataType::Int8 && var.type != DataType::Int16 && var.type != DataType::Int32)
            continue;
        Variable out;
        out.shape = var.shape;
        out.storedType = var.type;
        const auto scaleIt = var.type == DataType::Int32 ? raw.end() : raw.find(name + "_scale");
        const RawVariable* scale = scaleIt == raw.end() ? nullptr : &scaleIt->second;
        if (scale && scale->type != DataType::Float32 && scale->type != DataType::Float16
            && scale->type != DataType::BFloat16)
            throw std::runtime_error("The translation model's scale " + scaleIt->first
                                     + " is not a floating-point value: " + m_path);
        const std::size_t rows = var.shape.empty() ? 1 : var.shape.front();
        if (scale && var.type == DataType::Int8 && var.shape.size() == 2 && rows > 0
            && (scale->floats.size() == rows || scale->floats.size() == 1)) {
            // An 8-bit matrix keeps its bytes as read; only the scales are copied.
            auto int8 = std::make_shared<Int8Rows>();
            int8->values = std::move(var.integers);
            int8->scales = scale->floats.size() == rows ? scale->floats
                                                        : std::vector<float>(rows, scale->floats.front());
            out.int8 = std::move(int8);
            out.dequantised = true;
            m_variables[name] = std::move(out);
            continue;
        }
        std::vector<float> values = integersToFloat(var);
        if (scale) {
            const std::size_t columns = rows == 0 ? 0 : values.size() / rows;
            if (scale->floats.size() == 1) {
                for (float& x : values)
                    x /= scale->floats.front();
            } else if (scale->floats.size() == rows) {
                for (std::size_t r = 0; r < rows; ++r)
                    for (std::size_t c = 0; c < columns; ++c)
                        values[r * columns + c] /= scale->floats[r];
            } else {
                throw std::runtime_error("The translation model's scale " + scaleIt->first
                                         + " does not match the rows of " + name + ": " + m_path);
            }
            out.dequantised = true;
        }
        out.data = std::make_shared<const std::vector<float>>(std::move(values));
        m_variables[name] = std::move(out);
        var.integers.clear();
        var.integers.shrink_to_fit();
    }
    for (auto& [name, var] : raw) {
        if (m_variables.count(name))
            continue;
        Variable out;
        out.shape = var.shape;
        out.storedType = var.type;
        out.data = std::make_shared<const std::vector<float>>(std::move(var.floats));
        m_variables[name] = std::move(out);
    }
    raw.clear();

    // An alias shares its target's data; a quantised target's scale is
    // shared under the alias's name as well.
    for (const auto& [alias, target] : aliases) {
        std::string resolved = target;
        for (int hops = 0; hops < 8 && !m_variables.count(resolved); ++hops) {
            const auto next = std::find_if(aliases.begin(), aliases.end(),
                                           [&](const auto& pair) { return pair.first == resolved; });
            if (next == aliases.end())
                break;
            resolved = next->second;
        }
        const auto it = m_variables.find(resolved);
        if (it == m_variables.end())
            throw std::runtime_error("The translation model's alias " + alias + " names the missing variable "
                                     + target + ": " + m_path);
        m_variables[alias] = it->second;
        const auto scale = m_variables.find(resolved + "_scale");
        if (scale != m_variables.end() && !m_variables.count(alias + "_scale"))
            m_variables[alias + "_scale"] = scale->second;
    }
}

} // namespace qrv::mt
