// SPDX-License-Identifier: MIT
#pragma once

// Checks shared by the screenshot tests. Header-only: only tests that link
// Qt Widgets include it.

#include "support/TestUtil.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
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

// Every visible text under `root` fits the space it was given: a one-line
// label, a button or a combo box is as wide as its text needs, a wrapping
// label as tall as its lines need.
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
}

} // namespace qrv::test
