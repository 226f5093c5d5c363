// SPDX-License-Identifier: MIT
#pragma once

// Checks shared by the screenshot tests. Header-only: only tests that link
// Qt Widgets include it.

#include "core/InterfaceLanguage.h"
#include "support/TestUtil.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace qrv::test {

// The folder under the build tree's artifacts/ where a test saves pictures
// for people to look at, made if it is missing.
inline QString artifactsDir(const QString& subfolder)
{
    const QString dir = binaryDir() + QStringLiteral("/artifacts/") + subfolder;
    QDir().mkpath(dir);
    return dir;
}

// Whether a wrapping label given a maximum height (deliberately limited to a
// few lines) must still show all its lines.
enum class HeightLimitedLabels { mustFit, mayClip };

// The widget's class, object name and text, to say which widget a check is
// about.
inline std::string describeWidget(const QWidget* widget)
{
    std::string text = widget->metaObject()->className();
    if (!widget->objectName().isEmpty())
        text += " #" + widget->objectName().toStdString();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        text += " \"" + label->text().left(60).toStdString() + '"';
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text += " \"" + button->text().left(60).toStdString() + '"';
    return text;
}

// No visible widget under `root` reaches past the edge of what shows it: its
// window, or for the content of a scroll area, the width of the area's
// viewport when the area does not scroll sideways. A page wider than its
// window is cut off at the edge however well each text fits its own widget.
inline void expectInsideWindow(QWidget* root, const std::string& where)
{
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root) || widget->isWindow())
            continue;
        // The nearest scroll area whose viewport holds the widget, if any.
        QWidget* viewport = nullptr;
        const QAbstractScrollArea* area = nullptr;
        for (QWidget* up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
            area = qobject_cast<const QAbstractScrollArea*>(up->parentWidget());
            if (area && area->viewport() == up) {
                viewport = up;
                break;
            }
            area = nullptr;
        }
        if (viewport) {
            if (area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                continue;
            const int left = widget->mapTo(viewport, QPoint(0, 0)).x();
            EXPECT_LE(left + widget->width(), viewport->width() + 1)
                << where << ": " << describeWidget(widget) << " reaches past the right edge of its scroll area";
            continue;
        }
        QWidget* window = widget->window();
        const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
        EXPECT_LE(inWindow.right(), window->width())
            << where << ": " << describeWidget(widget) << " reaches past the right edge of its window";
        EXPECT_LE(inWindow.bottom(), window->height())
            << where << ": " << describeWidget(widget) << " reaches past the bottom edge of its window";
    }
}

// Every visible control under `root` that a user acts on (a button, a text
// field, a choice, a slider, a list) has a name for assistive tools: its
// text, a buddy label, or an accessible name. A control inside a spin box
// is named by the spin box, a scroll bar by its area, and a disabled spacer
// button says nothing.
inline void expectEveryControlNamed(QWidget* root, const std::string& where)
{
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || !w->isEnabled())
            continue;
        const bool control = qobject_cast<QAbstractButton*>(w) || w->inherits("QLineEdit") || w->inherits("QComboBox")
                             || w->inherits("QAbstractSlider") || w->inherits("QAbstractSpinBox")
                             || w->inherits("QTextEdit") || w->inherits("QPlainTextEdit");
        if (!control || w->inherits("QScrollBar") || qobject_cast<QAbstractSpinBox*>(w->parentWidget())
            || qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
        const QString name = accessible ? accessible->text(QAccessible::Name).trimmed() : QString();
        EXPECT_FALSE(name.isEmpty()) << where << ": " << describeWidget(w) << " has no name for assistive tools";
    }
}

// Every visible text under `root` fits the space it was given: a one-line
// label, a button or a combo box is as wide as its text needs, a wrapping
// label as tall as its lines need; and no visible widget reaches past its
// window's edge.
inline void expectNothingClipped(QWidget* root, const std::string& where,
                                 HeightLimitedLabels limited = HeightLimitedLabels::mustFit)
{
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        if (label->wordWrap()) {
            if (limited == HeightLimitedLabels::mayClip && label->maximumHeight() < QWIDGETSIZE_MAX)
                continue;
            EXPECT_LE(label->heightForWidth(label->width()), label->height() + 1)
                << where << ": " << label->text().toStdString();
        } else {
            EXPECT_LE(label->sizeHint().width(), label->width() + 1) << where << ": " << label->text().toStdString();
        }
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(root) && !button->text().isEmpty()) {
            EXPECT_LE(button->sizeHint().width(), button->width() + 1) << where << ": " << button->text().toStdString();
        }
    }
    for (QComboBox* box : root->findChildren<QComboBox*>()) {
        if (box->isVisibleTo(root)) {
            EXPECT_LE(box->sizeHint().width(), box->width() + 1) << where << ": " << box->currentText().toStdString();
        }
    }
    expectInsideWindow(root, where);
    expectEveryControlNamed(root, where);
}

// The English texts of the interface's string tables `tables` (the names
// of files in resources/strings/en/, without .json), less those with a
// placeholder, which never show as they stand.
inline QSet<QString> englishTexts(const QStringList& tables)
{
    QSet<QString> texts;
    for (const QString& name : tables) {
        QFile table(sourceDir() + QStringLiteral("/resources/strings/en/%1.json").arg(name));
        EXPECT_TRUE(table.open(QIODevice::ReadOnly)) << "no string table " << name.toStdString();
        const QJsonObject object = QJsonDocument::fromJson(table.readAll()).object();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!it.value().toString().contains(QLatin1Char('%')))
                texts.insert(it.value().toString());
    }
    return texts;
}

// Every visible text under `root` fits its space (expectNothingClipped)
// and, on a screen in another language than English, no label or button
// says one of `english`: a text left untranslated.
inline void expectReadable(QWidget* root, InterfaceLanguage language, const QSet<QString>& english,
                           const std::string& where)
{
    expectNothingClipped(root, where);
    if (language == InterfaceLanguage::english)
        return;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root) && !label->text().isEmpty() && label->pixmap().isNull()) {
            EXPECT_FALSE(english.contains(label->text())) << where << ": English text " << label->text().toStdString();
        }
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(root) && !button->text().isEmpty()) {
            EXPECT_FALSE(english.contains(button->text()))
                << where << ": English text " << button->text().toStdString();
        }
    }
}

// The top-level `window`, its window manager's frame included, lies inside
// the available area of its screen (the screen less panels), and so does
// each widget in `mustShow` (a window's own buttons): nothing of it is off
// the screen or under a panel. Waits (bounded) for the window manager to
// frame the window first.
inline void expectInsideAvailableArea(QWidget* window, const std::string& where,
                                      std::initializer_list<const QWidget*> mustShow = {})
{
    ASSERT_NE(window, nullptr) << where;
    waitUntil([&] { return window->frameGeometry() != window->geometry(); }, std::chrono::seconds(5));
    const QScreen* screen = window->screen();
    ASSERT_NE(screen, nullptr) << where;
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    const auto text = [](const QRect& r) {
        return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+"
               + std::to_string(r.y());
    };
    EXPECT_TRUE(area.contains(frame)) << where << ": the window's frame " << text(frame) << " is not inside "
                                      << text(area);
    for (const QWidget* widget : mustShow) {
        ASSERT_NE(widget, nullptr) << where;
        const QRect global(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        EXPECT_TRUE(widget->isVisible() && area.contains(global) && window->geometry().contains(global))
            << where << ": " << widget->objectName().toStdString() << " at " << text(global);
    }
}

} // namespace qrv::test
