// SPDX-License-Identifier: MIT
#include "ModelFile.h"

#include "BusFaultGuard.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace qrv::mt {

static_assert(std::endian::native == std::endian::little, "model files are little-endian and are read in place");

namespace {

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

// The whole file mapped read-only. It is opened without waiting, so a FIFO
// or a device under the file's name is refused at once instead of blocking
// the open or never ending. Its pages are mapped all at once: a translation
// reads nearly every one of them (each decoding step reads every decoder
// weight and the output projection, the encoder every encoder weight), and
// mapping them in one call costs less than a fault for every few of them.
class MappedFile {
public:
    explicit MappedFile(const std::string& path)
    {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            throw std::runtime_error("Could not open the translation model file: " + path);
        struct stat info {};
        const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        if (!regular) {
            close(fd);
            throw std::runtime_error("The translation model file is not a regular file: " + path);
        }
        m_size = static_cast<std::uint64_t>(info.st_size);
        if (m_size > 0) {
            void* mapped = mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (mapped == MAP_FAILED) {
                close(fd);
                throw std::runtime_error("Could not map the translation model file into memory: " + path);
            }
            m_data = static_cast<const std::uint8_t*>(mapped);
            m_guard.emplace(m_data, m_size);
        }
        // Kept open to tell, later, whether the file was written meanwhile.
        m_fd = fd;
        m_modified = info.st_mtim;
    }
    ~MappedFile()
    {
        m_stop.store(true, std::memory_order_relaxed);
        if (m_warmer.joinable())
            m_warmer.join();
        if (m_data) {
            m_guard.reset();
            munmap(const_cast<std::uint8_t*>(m_data), m_size);
        }
        close(m_fd);
    }

    // Whether the file was cut short (see BusFaultGuard) or written while
    // mapped: what was read from it since may be zeros in place of its bytes
    // or a mix of two files. The mapping shows the file's current pages, so
    // a file written in place changes what is read without any fault.
    bool changed() const
    {
        if (m_guard && m_guard->cut())
            return true;
        struct stat info {};
        return fstat(m_fd, &info) != 0 || static_cast<std::uint64_t>(info.st_size) != m_size
               || info.st_mtim.tv_sec != m_modified.tv_sec || info.st_mtim.tv_nsec != m_modified.tv_nsec;
    }

    // Reads one byte of every page, first to last, on a thread of its own;
    // only the first call starts it.
    void startWarming() const
    {
        std::call_once(m_warmingStarted, [this] {
            if (m_size > 0)
                m_warmer = std::thread([this] { warm(); });
        });
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const std::uint8_t* data() const { return m_data; }
    std::uint64_t size() const { return m_size; }

    // Reads one byte of every page, first to last, on the calling thread
    // (the warming thread's work); stops early when the mapping goes.
    void warm() const
    {
        std::uint8_t sum = 0;
        for (std::uint64_t page = 0; page * kPage < m_size; ++page) {
            if (page % 64 == 0 && m_stop.load(std::memory_order_relaxed))
                break;
            sum ^= *static_cast<const volatile std::uint8_t*>(m_data + page * kPage);
        }
        (void)sum;
    }

private:
    static constexpr std::uint64_t kPage = 4096;

    const std::uint8_t* m_data = nullptr;
    std::uint64_t m_size = 0;
    std::optional<BusFaultGuard> m_guard;
    int m_fd = -1;
    timespec m_modified{};
    mutable std::once_flag m_warmingStarted;
    mutable std::thread m_warmer;
    std::atomic<bool> m_stop{false};
};

// Walks the mapped file piece by piece and reports a short read as a
// truncated file.
class Reader {
public:
    Reader(const MappedFile& file, const std::string& path) : m_path(path), m_data(file.data()), m_size(file.size()) {}

    // The next `count` bytes, in place.
    const std::uint8_t* bytes(std::uint64_t count)
    {
        if (count > remaining())
            truncated();
        const std::uint8_t* at = m_data + m_pos;
        m_pos += count;
        return at;
    }

    template <typename T>
    T value()
    {
        T v{};
        std::memcpy(&v, bytes(sizeof v), sizeof v);
        return v;
    }

    // A length that counts the closing NUL, then the bytes and the NUL.
    std::string string()
    {
        const auto length = value<std::uint16_t>();
        std::string s(reinterpret_cast<const char*>(bytes(length)), length);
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
    const std::uint8_t* m_data = nullptr;
    std::uint64_t m_size = 0;
    std::uint64_t m_pos = 0;
};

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

// A variable as the file stores it: its bytes, in place in the mapping.
struct RawVariable {
    std::vector<std::size_t> shape;
    DataType type = DataType::Float32;
    const std::uint8_t* bytes = nullptr;
    std::uint64_t byteCount = 0;

    std::size_t count() const { return static_cast<std::size_t>(byteCount / elementSize(type)); }
};

bool isFloating(DataType type)
{
    return type == DataType::Float32 || type == DataType::Float16 || type == DataType::BFloat16;
}

// A floating variable's values as float: in place when it is stored as
// float32 and is a matrix (its products and row reads load floats from any
// address) or lies on a float boundary; else copied (a float32 vector or
// value the file places between float boundaries, a few kilobytes at most)
// or converted into memory of its own.
FloatValues floatValues(const RawVariable& raw, const std::shared_ptr<const MappedFile>& file)
{
    const std::size_t count = raw.count();
    const bool onFloatBoundary = reinterpret_cast<std::uintptr_t>(raw.bytes) % alignof(float) == 0;
    if (raw.type == DataType::Float32 && (onFloatBoundary || raw.shape.size() == 2))
        return FloatValues(reinterpret_cast<const float*>(raw.bytes), count, file);
    if (raw.type == DataType::Float32) {
        std::vector<float> copy(count);
        if (count > 0) // an empty vector's data() may be null, which memcpy must not get
            std::memcpy(copy.data(), raw.bytes, count * sizeof(float));
        return FloatValues(std::move(copy));
    }
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t half;
        std::memcpy(&half, raw.bytes + 2 * i, 2);
        out[i] = raw.type == DataType::Float16 ? halfToFloat(half) : bfloat16ToFloat(half);
    }
    return FloatValues(std::move(out));
}

std::vector<float> integersToFloat(const RawVariable& raw)
{
    const std::size_t count = raw.count();
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        switch (raw.type) {
        case DataType::Int8:
            out[i] = static_cast<float>(static_cast<std::int8_t>(raw.bytes[i]));
            break;
        case DataType::Int16: {
            std::int16_t v;
            std::memcpy(&v, raw.bytes + 2 * i, 2);
            out[i] = static_cast<float>(v);
            break;
        }
        case DataType::Int32: {
            std::int32_t v;
            std::memcpy(&v, raw.bytes + 4 * i, 4);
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

ModelFile::ModelFile(const std::string& path) : m_path(path)
{
    try {
        read();
    } catch (const std::exception&) {
        throwIfChanged();
        throw;
    }
    throwIfChanged();
}

void ModelFile::throwIfChanged() const
{
    if (const auto file = std::static_pointer_cast<const MappedFile>(m_mapping); file && file->changed())
        throw std::runtime_error("The translation model file changed while it was in use: " + m_path);
}

std::function<void()> ModelFile::changeCheck() const
{
    std::shared_ptr<const MappedFile> file = std::static_pointer_cast<const MappedFile>(m_mapping);
    return [file, path = m_path] {
        if (file && file->changed())
            throw std::runtime_error("The translation model file changed while it was in use: " + path);
    };
}

const Variable& ModelFile::get(const std::string& name) const
{
    const auto it = m_variables.find(name);
    if (it == m_variables.end())
        throw std::runtime_error("The translation model lacks the variable " + name + ": " + m_path);
    return it->second;
}

std::function<void(bool inBackground)> ModelFile::pageWarmer() const
{
    std::shared_ptr<const MappedFile> file = std::static_pointer_cast<const MappedFile>(m_mapping);
    return [file](bool inBackground) {
        if (!file)
            return;
        if (inBackground)
            file->startWarming();
        else
            file->warm();
    };
}

void ModelFile::read()
{
    const auto file = std::make_shared<const MappedFile>(m_path);
    m_mapping = file;
    Reader in(*file, m_path);
    m_formatVersion = in.value<std::uint32_t>();
    if (m_formatVersion < 1 || m_formatVersion > kNewestFormatVersion)
        throw std::runtime_error("The translation model has file format version " + std::to_string(m_formatVersion)
                                 + "; this helper reads versions 1 to " + std::to_string(kNewestFormatVersion) + ": "
                                 + m_path);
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
        var.bytes = in.bytes(byteCount);
        var.byteCount = byteCount;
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
        throw std::runtime_error("The translation model file has unexpected data after its alias table: " + m_path);

    // Integer weights that carry a scale are quantised: value = stored / scale,
    // with one scale per row (8-bit) or one for the whole matrix (16-bit).
    for (auto& [name, var] : raw) {
        if (isFloating(var.type))
            continue;
        Variable out;
        out.shape = var.shape;
        out.storedType = var.type;
        const auto scaleIt = var.type == DataType::Int32 ? raw.end() : raw.find(name + "_scale");
        const RawVariable* scaleVariable = scaleIt == raw.end() ? nullptr : &scaleIt->second;
        if (scaleVariable && !isFloating(scaleVariable->type))
            throw std::runtime_error("The translation model's scale " + scaleIt->first
                                     + " is not a floating-point value: " + m_path);
        const FloatValues scale = scaleVariable ? floatValues(*scaleVariable, file) : FloatValues();
        const std::size_t rows = var.shape.empty() ? 1 : var.shape.front();
        if (scaleVariable && var.type == DataType::Int8 && var.shape.size() == 2 && rows > 0
            && (scale.size() == rows || scale.size() == 1)) {
            // An 8-bit matrix is read in place; only the scales are copied.
            auto int8 = std::make_shared<Int8Rows>();
            int8->values = Values<std::int8_t>(reinterpret_cast<const std::int8_t*>(var.bytes), var.count(), file);
            int8->scales = scale.size() == rows ? std::vector<float>(scale.begin(), scale.end())
                                                : std::vector<float>(rows, scale[0]);
            out.int8 = std::move(int8);
            out.dequantised = true;
            m_variables[name] = std::move(out);
            continue;
        }
        std::vector<float> values = integersToFloat(var);
        if (scaleVariable) {
            const std::size_t columns = rows == 0 ? 0 : values.size() / rows;
            if (scale.size() == 1) {
                for (float& x : values)
                    x /= scale[0];
            } else if (scale.size() == rows) {
                for (std::size_t r = 0; r < rows; ++r)
                    for (std::size_t c = 0; c < columns; ++c)
                        values[r * columns + c] /= scale[r];
            } else {
                throw std::runtime_error("The translation model's scale " + scaleIt->first
                                         + " does not match the rows of " + name + ": " + m_path);
            }
            out.dequantised = true;
        }
        out.data = std::make_shared<const FloatValues>(std::move(values));
        m_variables[name] = std::move(out);
    }
    for (auto& [name, var] : raw) {
        if (m_variables.count(name))
            continue;
        Variable out;
        out.shape = var.shape;
        out.storedType = var.type;
        out.data = std::make_shared<const FloatValues>(floatValues(var, file));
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
            throw std::runtime_error("The translation model's alias " + alias + " names the missing variable " + target
                                     + ": " + m_path);
        m_variables[alias] = it->second;
        const auto scale = m_variables.find(resolved + "_scale");
        if (scale != m_variables.end() && !m_variables.count(alias + "_scale"))
            m_variables[alias + "_scale"] = scale->second;
    }
}

} // namespace qrv::mt
