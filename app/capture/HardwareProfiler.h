// SPDX-License-Identifier: MIT
#pragma once

#include "capture/HardwareProfile.h"

#include <QObject>
#include <QString>

#include <utility>

namespace qrv {

struct MachineFacts;

// Detects the machine profile once and keeps it for the life of the process.
// shared() detects the running machine on first use (thread-safe); tests make
// their own profiler over a fixture root laid out like "/".
class HardwareProfiler final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HardwareProfiler)

public:
    // Detects the machine whose kernel files lie below `root`.
    explicit HardwareProfiler(const QString& root, QObject* parent = nullptr);

    static HardwareProfiler& shared();

    const HardwareProfile& profile() const { return m_profile; }

    // The detection, over the facts read below a root folder.
    static HardwareProfile detectProfile(const MachineFacts& facts);
    // The Apple chip family and tier named by a processor brand text.
    static std::pair<ChipFamily, ChipTier> parseChip(const QString& brand, bool isAppleSilicon);

private:
    HardwareProfile m_profile;
};

} // namespace qrv
