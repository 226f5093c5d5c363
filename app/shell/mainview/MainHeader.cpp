// SPDX-License-Identifier: MIT
#include "shell/mainview/MainHeader.h"

#include "core/AppSettings.h"
#include "core/LocalizedText.h"
#include "dictation/AppViewModel.h"
#include "history/ui/SymbolIcon.h"
#include "shell/mainview/ContentView.h"
#include "shell/mainview/PillButton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace qrv {

QString MainHeader::versionLabel(const QString& version)
{
    QString text = version.trimmed();
    if (text.isEmpty())
        text = QStringLiteral("vunknown");
    else if (!text.startsWith(QLatin1Char('v'), Qt::CaseInsensitive))
        text.prepend(QLatin1Char('v'));
    return QStringLiteral("(") + text + QStringLiteral(")");
}

MainHeader::MainHeader(ContentView& view, QWidget* parent)
    : QWidget(parent), m_view(view), m_title(new QLabel(this)), m_version(new QLabel(this)),
      m_update(new QPushButton(this)), m_settings(new PillButton(this)), m_projects(new PillButton(this))
{
    setObjectName(QStringLiteral("mainHeader"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 8, 12, 8);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    auto* titleGroup = new QHBoxLayout();
    titleGroup->setSpacing(4);
    QFont headline = m_title->font();
    headline.setPixelSize(13);
    headline.setWeight(QFont::DemiBold);
    m_title->setFont(headline);
    m_title->setObjectName(QStringLiteral("headerTitle"));
    headline.setWeight(QFont::Normal);
    m_version->setFont(headline);
    m_version->setObjectName(QStringLiteral("headerVersion"));
    titleGroup->addWidget(m_title);
    titleGroup->addWidget(m_version);
    titleRow->addStretch(1);
    titleRow->addLayout(titleGroup);
    m_update->setObjectName(QStringLiteral("updateButton"));
    m_update->setDefault(true);
    connect(m_update, &QPushButton::clicked, this,
            [this] { m_view.postNotification(MainViewNotification::checkForUpdates); });
    titleRow->addWidget(m_update);
    titleRow->addStretch(1);

    auto* buttonRow = new QHBoxLayout();
    buttonRow->setSpacing(6);
    m_settings->setObjectName(QStringLiteral("settingsButton"));
    {
        PillButton::Look look;
        look.symbol = QStringLiteral("gear");
        look.symbolSize = 15;
        look.ink = [](const QWidget* w) { return ViewColors::secondary(w); };
        look.horizontalPadding = 4;
        look.fixedSize = QSize(26, 24);
        look.radius = 6;
        m_settings->setLook(look);
    }
    connect(m_settings, &QAbstractButton::clicked, this,
            [this] { m_view.postNotification(MainViewNotification::showSettings); });
    m_projects->setObjectName(QStringLiteral("projectsButton"));
    connect(m_projects, &QAbstractButton::clicked, this,
            [this] { m_view.postNotification(MainViewNotification::showProjects); });
    buttonRow->addWidget(m_settings);
    buttonRow->addWidget(m_projects);
    buttonRow->addStretch(1);

    grid->addLayout(buttonRow, 0, 0);
    grid->addLayout(titleRow, 0, 0);
    m_view.registerAnchor(MainOnboardingTarget::settings, m_settings);
    m_view.registerAnchor(MainOnboardingTarget::projects, m_projects);
}

void MainHeader::refresh()
{
    const bool recording = m_view.environment().viewModel.state().isRecording();
    m_title->setText(appDisplayName());
    m_version->setText(versionLabel(appVersionString()));
    m_version->setStyleSheet(QStringLiteral("color: %1;").arg(ViewColors::css(ViewColors::secondary(this))));
    m_update->setText(m_view.text("update_now"));
    m_update->setToolTip(m_update->text());
    m_update->setVisible(m_view.isUpdateAvailable());
    m_update->setEnabled(!recording);
    m_settings->setToolTip(m_view.text("settings"));
    m_settings->setEnabled(!recording);
    {
        PillButton::Look look;
        look.symbol = QStringLiteral("folder");
        look.symbolSize = 14;
        look.text = m_view.text("projects");
        look.textPixelSize = 11;
        look.weight = QFont::DemiBold;
        look.ink = [](const QWidget* w) { return ViewColors::secondary(w); };
        look.spacing = 6;
        look.horizontalPadding = 8;
        look.minimumSize = QSize(0, 24);
        look.radius = 7;
        m_projects->setLook(look);
    }
    m_projects->setFixedHeight(24);
    m_projects->setToolTip(m_view.text("projects.manage"));
    m_projects->setEnabled(!recording);
}

HotkeyWarningRow::HotkeyWarningRow(ContentView& view, QWidget* parent)
    : QWidget(parent), m_view(view), m_icon(new QLabel(this)), m_message(new QLabel(this)),
      m_open(new QPushButton(this))
{
    setObjectName(QStringLiteral("hotkeyWarningRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    m_icon->setPixmap(symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), ViewColors::orange(), 14,
                                   devicePixelRatioF()));
    m_message->setWordWrap(true);
    QFont font = m_message->font();
    font.setPixelSize(11);
    m_message->setFont(font);
    m_message->setMaximumHeight(QFontMetrics(font).lineSpacing() * 2 + 2);
    m_open->setObjectName(QStringLiteral("openPermissionsButton"));
    connect(m_open, &QPushButton::clicked, this, [this] { m_view.openPermissionsOnboardingWindow(); });
    row->addWidget(m_icon);
    row->addWidget(m_message, 1);
    row->addWidget(m_open);
}

void HotkeyWarningRow::refresh()
{
    m_message->setText(m_view.text("hotkey_disabled"));
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg(ViewColors::css(ViewColors::secondary(this))));
    m_open->setText(m_view.text("open"));
    m_open->setToolTip(m_open->text());
}

} // namespace qrv
