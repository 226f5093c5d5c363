// SPDX-License-Identifier: MIT
#include "projects/QuickInsertPanelPlacement.h"

#include "core/AppPaths.h"

#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace qrv {

namespace {
const QString kFrameKey = QStringLiteral("projectQuickInsertPanelFrame");
const QString kDisplayModeKey = QStringLiteral("projectQuickInsertDisplayMode");
} // namespace

std::optional<QRect> QuickInsertPanelPlacement::loadFrame()
{
    const auto settings = AppPaths::openSettings();
    return frameFromText(settings->value(kFrameKey).toString());
}

void QuickInsertPanelPlacement::saveFrame(const QRect& frame)
{
    const auto settings = AppPaths::openSettings();
    settings->setValue(kFrameKey, frameText(frame));
}

QuickInsertPanelPlacement::DisplayMode QuickInsertPanelPlacement::loadDisplayMode()
{
    const auto settings = AppPaths::openSettings();
    return settings->value(kDisplayModeKey).toString() == QLatin1String("favorites") ? DisplayMode::Favorites
                                                                                     : DisplayMode::Tree;
}

void QuickInsertPanelPlacement::saveDisplayMode(DisplayMode mode)
{
    const auto settings = AppPaths::openSettings();
    settings->setValue(kDisplayModeKey,
                       mode == DisplayMode::Favorites ? QStringLiteral("favorites") : QStringLiteral("tree"));
}

QRect QuickInsertPanelPlacement::clampedFrame(const QRect& frame, const QRect& visible)
{
    const int width = std::min(std::max(frame.width(), kMinimumSize.width()),
                               std::min(visible.width(), kMaximumSize.width()));
    const int height = std::min(std::max(frame.height(), kMinimumSize.height()),
                                std::min(visible.height(), kMaximumSize.height()));
    const int visibleRight = visible.x() + visible.width();
    const int visibleBottom = visible.y() + visible.height();
    const int x = std::min(std::max(frame.x(), visible.x()), visibleRight - width);
    const int y = std::min(std::max(frame.y(), visible.y()), visibleBottom - height);
    return QRect(x, y, width, height);
}

QRect QuickInsertPanelPlacement::clearOf(const QRect& frame, const QRect& other, const QRect& visible)
{
    const QRect start = clampedFrame(frame, visible);
    if (!start.intersects(other))
        return start;
    constexpr int kGap = 8;
    const QRect strips[] = {
        QRect(visible.topLeft(), QPoint(other.left() - kGap - 1, visible.bottom())),
        QRect(QPoint(other.right() + kGap + 1, visible.top()), visible.bottomRight()),
        QRect(QPoint(visible.left(), other.bottom() + kGap + 1), visible.bottomRight()),
        QRect(visible.topLeft(), QPoint(visible.right(), other.top() - kGap - 1)),
    };
    std::optional<QRect> best;
    const auto area = [](const QRect& r) { return qint64(r.width()) * r.height(); };
    const auto moved = [&start](const QRect& r) {
        return qint64(std::abs(r.x() - start.x())) + std::abs(r.y() - start.y());
    };
    for (const QRect& strip : strips) {
        if (strip.width() < kMinimumSize.width() || strip.height() < kMinimumSize.height())
            continue;
        const int width = std::min(start.width(), strip.width());
        const int height = std::min(start.height(), strip.height());
        const int x = std::clamp(start.x(), strip.left(), strip.right() + 1 - width);
        const int y = std::clamp(start.y(), strip.top(), strip.bottom() + 1 - height);
        const QRect candidate(x, y, width, height);
        if (!best || area(candidate) > area(*best)
            || (area(candidate) == area(*best) && moved(candidate) < moved(*best)))
            best = candidate;
    }
    return best.value_or(start);
}

QString QuickInsertPanelPlacement::frameText(const QRect& frame)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

std::optional<QRect> QuickInsertPanelPlacement::frameFromText(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*\{\s*\{\s*(-?\d+(?:\.\d+)?)\s*,\s*(-?\d+(?:\.\d+)?)\s*\}\s*,\s*\{\s*(\d+(?:\.\d+)?)\s*,\s*(\d+(?:\.\d+)?)\s*\}\s*\}\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return qRound(match.captured(group).toDouble()); };
    const QRect frame(number(1), number(2), number(3), number(4));
    if (frame.width() <= 0 || frame.height() <= 0)
        return std::nullopt;
    return frame;
}

} // namespace qrv
