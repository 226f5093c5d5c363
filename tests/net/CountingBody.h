// SPDX-License-Identifier: MIT
#pragma once

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace qrv::test {

// A body of zeros made as it is read, counting into `taken` how much was
// read: how far an upload took its source.
class CountingBody final : public QIODevice {
public:
    CountingBody(qint64 size, qint64& taken) : m_size(size), m_taken(taken) { open(QIODevice::ReadOnly); }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = std::min(max, m_size - pos());
        if (n <= 0)
            return 0;
        std::memset(data, 0, size_t(n));
        m_taken += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 m_size;
    qint64& m_taken;
};

} // namespace qrv::test
