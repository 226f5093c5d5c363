// SPDX-License-Identifier: MIT
#include "settings/ui/ProjectsPage.h"

#include "core/AppNavigator.h"
#include "core/Localizer.h"
#include "settings/ui/SettingsSection.h"
#include "widgets/Palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qrv {

ProjectsPage::ProjectsPage(AppNavigator& navigator, InterfaceLanguage language, QWidget* parent) : QWidget(parent)
{
    const auto text = [language](const char* key) { return localizedString(QString::fromLatin1(key), language); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* section = new SettingsSection(text("projects"), this);
    section->setObjectName(QStringLiteral("qrv-section-projects"));

    m_manage = new QPushButton(text("projects.manage"), section);
    m_manage->setObjectName(QStringLiteral("qrv-settings-open-projects"));
    m_manage->setToolTip(text("projects.manage"));
    m_manage->setAutoDefault(false);
    // Asked again while the window is open, the shell brings it to the front.
    connect(m_manage, &QPushButton::clicked, this, [&navigator] { navigator.showProjects(); });
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_manage);
    row->addStretch(1);
    section->addLayout(row);

    QLabel* note = SettingsLabels::caption(text("projects.file_mode"), Palette::secondary(this), section);
    note->setObjectName(QStringLiteral("qrv-projects-file-mode-note"));
    section->addRow(note);
    layout->addWidget(section);
}

} // namespace qrv

#include "moc_ProjectsPage.cpp"
