// SPDX-License-Identifier: MIT
#pragma once

#include "projects/ui/FolderChooser.h"

#include <QList>
#include <QStringList>

namespace qrv::test {

// A folder chooser that gives the answers queued in `answers`, one per call
// (nothing, as a cancelled dialog, once they run out), and records each
// dialog's title.
class FakeFolderChooser final : public FolderChooser {
public:
    std::optional<QString> chooseFolder(QWidget*, const QString& title) override
    {
        titles << title;
        if (answers.isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    }

    QList<std::optional<QString>> answers;
    QStringList titles;
};

} // namespace qrv::test
