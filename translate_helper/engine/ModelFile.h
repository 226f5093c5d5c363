// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qrv::mt {

// Element types a converted model may store, numbered as in the file.
enum class DataType : std::uint8_t { Float32 = 0, Int8 = 1, Int16 = 2, Int32 = 3, Float16 = 4, BFloat16 = 5 };

// A run of values of one type: either held in memory of its own, or read in
// place from the mapped model file (then it keeps the mapping alive). Read in
// place, a weight costs no copy and no zero-filled memory, and only the
// pages that a translation reads are ever brought in. A float matrix read in
// place may start off a float boundary (the file packs its variables without
// padding): `aligned()` says so, and such values are read only through
// unaligned loads (memcpy, the float kernels), never through operator[].
template <typename T>
class Values {
public:
    Values() = default;
    explicit Values(std::vector<T> owned)
    {
        auto held = std::make_shared<const std::vector<T>>(std::move(owned));
        m_data = held->data();
        m_size = held->size();
        m_keeper = std::move(held);
    }
    // `size` values at `data`, kept alive by `keeper` (the mapping, or the
    // memory they were copied into).
    Values(const T* data, std::size_t size, std::shared_ptr<const void> keeper)
        : m_data(data), m_size(size), m_keeper(std::move(keeper))
    {}

    const T* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    bool aligned() const { return reinterpret_cast<std::uintptr_t>(m_data) % alignof(T) == 0; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }

private:
    const T* m_data = nullptr;
    std::size_t m_size = 0;
    std::shared_ptr<const void> m_keeper;
};

using FloatValues = Values<float>;

// An 8-bit weight matrix as the file stores it, with one scale per row:
// the value at (r, c) is values[r · columns + c] / scales[r]. Kept in 8 bits
// so its products run on 8-bit integers and it takes a quarter of the memory.
struct Int8Rows {
    Values<std::int8_t> values; // [rows × columns]
    std::vector<float> scales;  // [rows]
};

// One variable of the model after loading. Values are held as float, except
// 8-bit matrices with row scales, which stay in 8 bits (`int8`). Float and
// 8-bit matrices are read in place from the mapped file, a float matrix even
// where the file places it off a float boundary (`data->aligned()` is then
// false); float vectors and single values are copied when they lie off a
// float boundary, so they can be read as floats. Weights stored in
// reduced precision or quantised to 16 bits are turned into float while the
// file is read, and integer attributes (head counts, flags) convert exactly.
struct Variable {
    std::vector<std::size_t> shape;
    std::shared_ptr<const FloatValues> data; // null for an 8-bit matrix
    std::shared_ptr<const Int8Rows> int8;    // set for an 8-bit matrix with row scales
    DataType storedType = DataType::Float32;
    bool dequantised = false; // an integer weight that carries its scale

    std::size_t size() const { return data ? data->size() : (int8 ? int8->values.size() : 0); }
    bool isScalar() const { return data && data->size() == 1; }
    // The float values; only for a variable that is not an 8-bit matrix, and
    // on a float boundary only when data->aligned().
    const float* values() const { return data->data(); }
    // Value i, through the row scale for an 8-bit matrix.
    float value(std::size_t i) const
    {
        if (data) {
            float v;
            std::memcpy(&v, reinterpret_cast<const unsigned char*>(data->data()) + i * sizeof v, sizeof v);
            return v;
        }
        const std::size_t columns = int8->values.size() / int8->scales.size();
        return static_cast<float>(int8->values[i]) / int8->scales[i / columns];
    }
};

// The weights file "model.bin" of a converted Transformer model: a header
// (format version, model kind and its layout revision), the variables with
// their rank, shape, element type and bytes, and an alias table that lets one
// stored variable serve under several names (tied embeddings). Format
// versions 1 to 6 are read. The file is mapped, not read: the variables that
// are stored as they are used point into the mapping, which lives as long as
// any of them. Anything but a regular file is refused before it is read. Every
// fault is a std::runtime_error whose message names the file and what is
// wrong with it.
class ModelFile {
public:
    static constexpr std::uint32_t kNewestFormatVersion = 6;

    explicit ModelFile(const std::string& path);

    std::uint32_t formatVersion() const { return m_formatVersion; }
    const std::string& modelKind() const { return m_modelKind; }
    std::uint32_t layoutRevision() const { return m_layoutRevision; }

    // Brings the mapped file's pages in from the first to the last (a
    // translation reads nearly every page, and the first read of each costs
    // a fault). In the background it starts, once, a thread that does it
    // while the caller goes on, and stops early when the mapping goes;
    // otherwise the caller reads them itself before it returns, which costs
    // less than meeting each page first inside the products. The returned
    // function keeps the mapping alive and may be called after this object
    // is gone.
    std::function<void(bool inBackground)> pageWarmer() const;

    // Throws when the file was cut short or written while it was mapped:
    // the pages past a new end read as zeros from then on, and a file
    // written in place shows its new bytes, so whatever was read from them
    // must not be used. The returned function asks the same, keeps the
    // mapping alive and may be called after this object is gone.
    void throwIfChanged() const;
    std::function<void()> changeCheck() const;

    bool has(const std::string& name) const { return m_variables.count(name) != 0; }
    // Throws when the model lacks the variable.
    const Variable& get(const std::string& name) const;
    const std::map<std::string, Variable>& variables() const { return m_variables; }

private:
    void read();

    std::shared_ptr<const void> m_mapping; // the MappedFile
    std::string m_path;
    std::uint32_t m_formatVersion = 0;
    std::string m_modelKind;
    std::uint32_t m_layoutRevision = 1;
    std::map<std::string, Variable> m_variables;
};

// Half-precision conversions, exposed for the tests' model writer.
float halfToFloat(std::uint16_t bits);
float bfloat16ToFloat(std::uint16_t bits);

} // namespace qrv::mt
