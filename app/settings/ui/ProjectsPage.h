// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QWidget>

class QPushButton;

namespace qrv {

class AppNavigator;

// The projects page of the settings window: the button that opens the
// projects window (or brings an open one to the front) and a note on how a
// dictation inserts project files. It keeps no state.
class ProjectsPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectsPage)

public:
    ProjectsPage(AppNavigator& navigator, InterfaceLanguage language, QWidget* parent = nullptr);

    QPushButton* manageButton() const { return m_manage; }

private:
    QPushButton* m_manage = nullptr;
};

} // namespace qrv
