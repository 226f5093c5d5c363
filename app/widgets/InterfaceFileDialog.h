// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QFileDialog>

namespace qrv {

// A file dialog in the interface language rather than the system's. The
// desktop's own dialog follows the system locale whatever the app says, so
// this is Qt's dialog: its texts and file types come from Qt's catalogue,
// which the app installs for the interface language, and its dates and
// sizes are written in that language's locale.
class InterfaceFileDialog final : public QFileDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InterfaceFileDialog)
public:
    InterfaceFileDialog(QWidget* parent, const QString& title, const QString& directory, InterfaceLanguage language);
};

} // namespace qrv
