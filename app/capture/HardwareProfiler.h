// SPDX-License-Identifier: MIT
#pragma once

#include "capture/HardwareProfile.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <utility>

namespace qrv {

struct MachineFacts;

// Detects the machine profile once and keeps it for the life of the process.
// The app makes one over "/" at start; tests make their own over a fixture
// root laid out like "/".
class HardwareProfiler final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HardwareProfiler)

public:
    // Detects the machine whose kernel files lie below `root`, for this
    // build's recognition engine.
    explicit HardwareProfiler(const QString& root, QObject* parent = nullptr);
    // The same for an engine built to use `engineCpuFeatures` (names as
    // /proc/cpuinfo gives them; see WhisperEngine::requiredCpuFeatures()).
    HardwareProfiler(const QString& root, const QStringList& engineCpuFeatures, QObject* parent = nullptr);

    const HardwareProfile& profile() const { return m_profile; }

    // The detection, over the facts read below a root folder. A processor
    // that lacks an instruction the engine's build uses is rated below what
    // local models need.
    static HardwareProfile detectProfile(const MachineFacts& facts);
    static HardwareProfile detectProfile(const MachineFacts& facts, const QStringList& engineCpuFeatures);
    // The Apple chip family and tier named by a processor brand text.
    static std::pair<ChipFamily, ChipTier> parseChip(const QString& brand, bool isAppleSilicon);

private:
    HardwareProfile m_profile;
};

} // namespace qrv
