// SPDX-License-Identifier: MIT
#include "shell/mainview/MainOnboarding.h"

#include "core/Localizer.h"

#include <algorithm>

namespace qrv {

QList<MainOnboardingStep> mainOnboardingSteps(InterfaceLanguage language, bool supportsLocalModels,
                                              const QString& toggleHotkeyName, const QString& projectFileHotkeyName,
                                              const QString& clipboardHotkeyName)
{
    auto text = [language](const char* key) { return localizedString(QString::fromLatin1(key), language); };
    using T = MainOnboardingTarget;
    using P = MainOnboardingPlacement;
    QList<MainOnboardingStep> steps;
    steps.append({T::record, T::record, text("onboarding.main.record").arg(toggleHotkeyName), P::above});
    steps.append({T::projectDictation, T::projectDictation,
                  text("onboarding.main.project_dictation").arg(projectFileHotkeyName), P::above});
    steps.append({T::projects, T::projects, text("onboarding.main.projects"), P::below});
    steps.append({T::history, T::history, text("onboarding.main.history"), P::above});
    if (supportsLocalModels)
        steps.append({T::engine, T::engine, text("onboarding.main.engine"), P::above});
    steps.append({T::format, T::format, text("onboarding.main.format"), P::above});
    steps.append({T::language, T::language, text("onboarding.main.language"), P::above});
    steps.append({T::translation, T::translation, text("onboarding.main.translation"), P::above});
    steps.append({T::settings, T::settings, text("onboarding.main.settings"), P::below});
    steps.append({T::clipboardInsertion, std::nullopt,
                  text("onboarding.main.clipboard_insertion").arg(clipboardHotkeyName), P::center});
    return steps;
}

QPointF mainOnboardingBubbleCenter(const std::optional<QRectF>& targetRect, const QSizeF& containerSize,
                                   MainOnboardingPlacement placement, const MainOnboardingBubbleGeometry& geometry)
{
    const double w = geometry.bubbleWidth;
    const double W = containerSize.width();
    const double H = containerSize.height();
    const double h = geometry.estimatedBubbleHeight / 2.0;
    const double x = targetRect ? std::min(W - w / 2.0 - 10.0, std::max(10.0 + w / 2.0, targetRect->center().x()))
                                : W / 2.0;
    double y = H / 2.0;
    switch (placement) {
    case MainOnboardingPlacement::above: {
        const double a = targetRect ? targetRect->top() : H / 2.0;
        y = std::max(8.0 + h, a - h - 8.0);
        break;
    }
    case MainOnboardingPlacement::below: {
        const double a = targetRect ? targetRect->bottom() : H / 2.0;
        y = std::min(a + h + 8.0, H - h - 8.0);
        break;
    }
    case MainOnboardingPlacement::center:
        break;
    }
    return {x, y};
}

double mainOnboardingArrowOffset(const std::optional<QRectF>& targetRect, const QPointF& bubbleCenter,
                                 const MainOnboardingBubbleGeometry& geometry)
{
    if (!targetRect)
        return 0;
    const double limit = geometry.bubbleWidth / 2.0 - geometry.arrowSize.width();
    const double d = targetRect->center().x() - bubbleCenter.x();
    return std::min(limit, std::max(-limit, d));
}

QPainterPath mainOnboardingBubblePath(const QRectF& R, MainOnboardingPlacement placement, double arrowOffset,
                                      const QSizeF& arrowSize, double r)
{
    QPainterPath path;
    if (placement == MainOnboardingPlacement::center) {
        path.addRoundedRect(R, r, r);
        return path;
    }
    const double s = arrowSize.width() / 2.0;
    const double t = arrowSize.height();
    const double ax = std::min(std::max(R.left() + r + s, R.center().x() + arrowOffset), R.right() - r - s);
    QRectF B = R;
    if (placement == MainOnboardingPlacement::below) {
        B.setTop(R.top() + t);
        path.moveTo(B.left() + r, B.top());
        path.lineTo(ax - s, B.top());
        path.lineTo(ax, R.top());
        path.lineTo(ax + s, B.top());
        path.lineTo(B.right() - r, B.top());
        path.quadTo(B.right(), B.top(), B.right(), B.top() + r);
        path.lineTo(B.right(), B.bottom() - r);
        path.quadTo(B.right(), B.bottom(), B.right() - r, B.bottom());
    } else {
        B.setBottom(R.bottom() - t);
        path.moveTo(B.left() + r, B.top());
        path.lineTo(B.right() - r, B.top());
        path.quadTo(B.right(), B.top(), B.right(), B.top() + r);
        path.lineTo(B.right(), B.bottom() - r);
        path.quadTo(B.right(), B.bottom(), B.right() - r, B.bottom());
        path.lineTo(ax + s, B.bottom());
        path.lineTo(ax, R.bottom());
        path.lineTo(ax - s, B.bottom());
    }
    path.lineTo(B.left() + r, B.bottom());
    path.quadTo(B.left(), B.bottom(), B.left(), B.bottom() - r);
    path.lineTo(B.left(), B.top() + r);
    path.quadTo(B.left(), B.top(), B.left() + r, B.top());
    path.closeSubpath();
    return path;
}

QPainterPath mainOnboardingScrimPath(const std::optional<QRectF>& highlightRect, double cornerRadius,
                                     const QSizeF& containerSize)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(QPointF(0, 0), containerSize));
    if (highlightRect)
        path.addRoundedRect(*highlightRect, cornerRadius, cornerRadius);
    return path;
}

bool isMainOnboardingHotkeyLine(const QString& line)
{
    return line.startsWith(QStringLiteral("Hotkey:"));
}

bool mainOnboardingMessageNeedsScrolling(const QString& message)
{
    return message.size() > 180 || message.split(QLatin1Char('\n')).size() > 4;
}

} // namespace qrv
