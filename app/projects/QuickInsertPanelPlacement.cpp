// SPDX-License-Identifier: MIT
#include "projects/QuickInsertPanelPlacement.h"

#include "core/AppPaths.h"

#include <QRegularExpression>
#include <QSettings>

#include <algorithm>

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

QRect QuickInsertPanelPlacement::clearOf(const QRect& centred, const QRect& other, const QRect& visible)
{
    if (!centred.intersects(other))
        return centred;
    constexpr int kGap = 8;
    const QSize size = centred.size();
    const QRect candidates[] = {
        centred,
        QRect(QPoint(other.left() - kGap - size.width(), centred.top()), size),
        QRect(QPoint(other.right() + 1 + kGap, centred.top()), size),
        QRect(QPoint(centred.left(), other.bottom() + 1 + kGap), size),
        QRect(QPoint(centred.left(), other.top() - kGap - size.height()), size),
    };
    const auto covered = [&other](const QRect& frame) {
        const QRect shared = frame.intersected(other);
        return qint64(shared.width()) * shared.height();
    };
    QRect best = centred;
    qint64 bestCovered = covered(centred);
    for (const QRect& candidate : candidates) {
        const QRect moved = clampedFrame(candidate, visible);
        if (const qint64 area = covered(moved); area < bestCovered) {
            best = moved;
            bestCovered = area;
        }
    }
    return best;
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
