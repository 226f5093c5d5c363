// SPDX-License-Identifier: MIT
#include "core/ByteCountText.h"

#include "core/Localizer.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace qrv {

QString byteCountText(qint64 bytes, InterfaceLanguage language)
{
    static constexpr std::array<const char*, 5> units{"size.bytes", "size.kb", "size.mb", "size.gb", "size.tb"};
    const QLocale locale(rawValue(language));
    auto text = [language](size_t unit, const QString& number) {
        return localizedString(QString::fromLatin1(units[unit]), language).arg(number);
    };
    if (bytes < 1000)
        return text(0, locale.toString(qMax<qint64>(bytes, 0)));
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
    return text(unit, locale.toString(rounded, 'f', whole ? 0 : 1));
}

} // namespace qrv
