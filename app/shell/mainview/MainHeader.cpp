// SPDX-License-Identifier: MIT
#include "shell/mainview/MainHeader.h"

#include "core/AppSettings.h"
#include "core/LocalizedText.h"
#include "dictation/DictationCoordinator.h"
#include "shell/mainview/MainViewText.h"
#include "widgets/Palette.h"
#include "widgets/PillButton.h"
#include "widgets/SymbolIcon.h"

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

MainHeader::MainHeader(const AppSettings& settings, const DictationCoordinator& coordinator, QWidget* parent)
    : QWidget(parent), m_appSettings(settings), m_coordinator(coordinator), m_title(new QLabel(this)),
      m_version(new QLabel(this)), m_update(new QPushButton(this)), m_settings(new PillButton(this)),
      m_projects(new PillButton(this))
{
    setObjectName(QStringLiteral("mainHeader"));
    // Two layers: the buttons at the leading edge, and the title group
    // centred across the full width; resizeEvent() keeps the title clear of
    // the buttons when the window is narrow or the texts are long.
    m_buttons = new QWidget(this);
    auto* buttonRow = new QHBoxLayout(m_buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(6);
    m_titleGroup = new QWidget(this);
    auto* titleRow = new QHBoxLayout(m_titleGroup);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(4);

    QFont headline = m_title->font();
    headline.setPixelSize(13);
    headline.setWeight(QFont::DemiBold);
    m_title->setFont(headline);
    m_title->setObjectName(QStringLiteral("headerTitle"));
    headline.setWeight(QFont::Normal);
    m_version->setFont(headline);
    m_version->setObjectName(QStringLiteral("headerVersion"));
    m_title->setParent(m_titleGroup);
    m_version->setParent(m_titleGroup);
    m_update->setParent(m_titleGroup);
    titleRow->addWidget(m_title);
    titleRow->addWidget(m_version);
    titleRow->addSpacing(4); // 8 between the title group and the update button
    m_update->setObjectName(QStringLiteral("updateButton"));
    m_update->setDefault(true);
    connect(m_update, &QPushButton::clicked, this, &MainHeader::checkForUpdatesRequested);
    titleRow->addWidget(m_update);

    m_settings->setParent(m_buttons);
    m_projects->setParent(m_buttons);
    m_settings->setObjectName(QStringLiteral("settingsButton"));
    {
        PillButton::Look look;
        look.symbol = QStringLiteral("gear");
        look.symbolSize = 15;
        look.ink = [](const QWidget* w) { return Palette::secondary(w); };
        look.horizontalPadding = 4;
        look.fixedSize = QSize(26, 24);
        look.radius = 6;
        m_settings->setLook(look);
    }
    connect(m_settings, &QAbstractButton::clicked, this, &MainHeader::settingsRequested);
    m_projects->setObjectName(QStringLiteral("projectsButton"));
    connect(m_projects, &QAbstractButton::clicked, this, &MainHeader::projectsRequested);
    buttonRow->addWidget(m_settings);
    buttonRow->addWidget(m_projects);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString MainHeader::text(const char* key) const
{
    return mainViewText(m_appSettings, key);
}

void MainHeader::setUpdateAvailable(bool available)
{
    m_isUpdateAvailable = available;
    refresh();
}

QSize MainHeader::sizeHint() const
{
    const QSize buttons = m_buttons->sizeHint();
    const QSize title = m_titleGroup->sizeHint();
    return {12 + buttons.width() + 8 + title.width() + 12, std::max(buttons.height(), title.height()) + 16};
}

QSize MainHeader::minimumSizeHint() const
{
    return sizeHint();
}

void MainHeader::resizeEvent(QResizeEvent*)
{
    layoutLayers();
}

void MainHeader::layoutLayers()
{
    const QSize buttons = m_buttons->sizeHint();
    const QSize title = m_titleGroup->sizeHint();
    m_buttons->setGeometry(12, (height() - buttons.height()) / 2, buttons.width(), buttons.height());
    int x = (width() - title.width()) / 2;
    x = std::max(x, 12 + buttons.width() + 8);
    x = std::min(x, width() - 12 - title.width());
    m_titleGroup->setGeometry(x, (height() - title.height()) / 2, title.width(), title.height());
}

void MainHeader::refresh()
{
    const bool recording = m_coordinator.state().isRecording();
    m_title->setText(appDisplayName());
    m_version->setText(versionLabel(appVersionString()));
    m_version->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::css(Palette::secondary(this))));
    m_update->setText(text("update_now"));
    m_update->setToolTip(m_update->text());
    m_update->setVisible(m_isUpdateAvailable);
    m_update->setEnabled(!recording);
    m_settings->setToolTip(text("settings"));
    // The gear shows no text: assistive tools read the button by this name.
    m_settings->setAccessibleName(text("settings"));
    m_settings->setEnabled(!recording);
    {
        PillButton::Look look;
        look.symbol = QStringLiteral("folder");
        look.symbolSize = 14;
        look.text = text("projects");
        look.textPixelSize = 11;
        look.weight = QFont::DemiBold;
        look.ink = [](const QWidget* w) { return Palette::secondary(w); };
        look.spacing = 6;
        look.horizontalPadding = 8;
        look.minimumSize = QSize(0, 24);
        look.radius = 7;
        m_projects->setLook(look);
    }
    m_projects->setFixedHeight(24);
    m_projects->setToolTip(text("projects.manage"));
    m_projects->setAccessibleName(text("projects"));
    m_projects->setAccessibleDescription(text("projects.manage"));
    m_projects->setEnabled(!recording);
    m_titleGroup->adjustSize();
    m_buttons->adjustSize();
    updateGeometry();
    layoutLayers();
}

HotkeyWarningRow::HotkeyWarningRow(const AppSettings& settings, QWidget* parent)
    : QWidget(parent), m_appSettings(settings), m_icon(new QLabel(this)), m_message(new QLabel(this)),
      m_open(new QPushButton(this))
{
    setObjectName(QStringLiteral("hotkeyWarningRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    m_icon->setPixmap(
        symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), Palette::orange(), 14, devicePixelRatioF()));
    m_message->setWordWrap(true);
    QFont font = m_message->font();
    font.setPixelSize(11);
    m_message->setFont(font);
    m_message->setMaximumHeight(QFontMetrics(font).lineSpacing() * 2 + 2);
    m_open->setObjectName(QStringLiteral("openPermissionsButton"));
    connect(m_open, &QPushButton::clicked, this, &HotkeyWarningRow::openPermissionsRequested);
    row->addWidget(m_icon);
    row->addWidget(m_message, 1);
    row->addWidget(m_open);
}

void HotkeyWarningRow::refresh()
{
    m_message->setText(mainViewText(m_appSettings, "hotkey_disabled"));
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::css(Palette::secondary(this))));
    m_open->setText(mainViewText(m_appSettings, "open"));
    m_open->setToolTip(m_open->text());
}

} // namespace qrv

#include "moc_MainHeader.cpp"
