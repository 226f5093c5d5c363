// SPDX-License-Identifier: MIT
#include "onboarding/ByteCountText.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace qrv {

QString byteCountText(qint64 bytes, InterfaceLanguage language)
{
    const bool cyrillic = language != InterfaceLanguage::english;
    const std::array<QString, 5> units = cyrillic
        ? std::array<QString, 5>{QStringLiteral("байт"), QStringLiteral("КБ"), QStringLiteral("МБ"), QStringLiteral("ГБ"),
                                 QStringLiteral("ТБ")}
        : std::array<QString, 5>{QStringLiteral("bytes"), QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB"),
                                 QStringLiteral("TB")};
    const QLocale locale(rawValue(language));
    if (bytes < 1000)
        return QStringLiteral("%1 %2").arg(locale.toString(qMax<qint64>(bytes, 0)), units[0]);
    double value = double(bytes);
    size_t unit = 0;
    while (value >= 1000.0 && unit + 1 < units.size()) {
        value /= 1000.0;
        ++unit;
    }
    // Rounding may carry into the next unit (999,950 bytes is 1 MB).
    double rounded = value >= 100.0 ? std::round(value) : std::round(value * 10.0) / 10.0;
    if (rounded >= 1000.0 && unit + 1 < units.size()) {
        rounded = 1.0;
        ++unit;
    }
    const bool whole = std::fabs(rounded - std::round(rounded)) < 1e-9;
    return QStringLiteral("%1 %2").arg(locale.toString(rounded, 'f', whole ? 0 : 1), units[unit]);
}

} // namespace qrv
