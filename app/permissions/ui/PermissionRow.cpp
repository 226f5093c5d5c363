// SPDX-License-Identifier: MIT
#include "permissions/ui/PermissionRow.h"

#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "permissions/PermissionsService.h"
#include "widgets/ForeignName.h"
#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TypeScale.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qrv {

namespace {
constexpr int kCompactIconSize = 16;
constexpr int kDetailedIconSize = 18;
// The most a device's name takes of the reason's line and of the list: a
// longer one gives way in its middle, so the row never widens its window.
constexpr int kLongestNameWidth = 240;
constexpr int kLongestListedNameWidth = 320;
} // namespace

PermissionRow::PermissionRow(PermissionKind kind, PermissionsService& permissions, AppSettings& settings, Style style,
                             QWidget* parent)
    : QWidget(parent), m_kind(kind), m_permissions(permissions), m_settings(settings), m_style(style)
{
    setObjectName(QStringLiteral("qrv-permission-row-") + titleKey(kind));
    auto* row = new QHBoxLayout(this);
    m_icon = new QLabel(this);
    m_title = new QLabel(this);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("qrv-permission-action"));
    m_reason = new QLabel(this);
    m_reason->setObjectName(QStringLiteral("qrv-permission-reason"));
    m_reason->setWordWrap(true);
    // It may name a device, which is shown as it is, never as markup.
    m_reason->setTextFormat(Qt::PlainText);
    applyTextStyle(m_reason, TypeScale::Scaled::caption);
    applySecondaryColor(m_reason);
    if (kind == PermissionKind::microphone) {
        m_picker = new QComboBox(this);
        m_picker->setObjectName(QStringLiteral("qrv-permission-microphone-picker"));
        m_picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_picker->setMinimumContentsLength(18);
        m_picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_picker->setVisible(false);
        connect(m_picker, &QComboBox::activated, this, [this](int index) {
            const QString source = m_picker->itemData(index).toString();
            // Stored as the Microphone page stores it; the service reads the
            // new choice at once.
            if (!source.isEmpty() && m_settings.selectedMicrophoneUID() != std::optional<QString>(source))
                m_settings.setSelectedMicrophoneUID(source);
        });
    }
    if (style == Style::compact) {
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        m_icon->setFixedWidth(kCompactIconSize + 2);
        row->addWidget(m_icon, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(m_title);
        column->addWidget(m_reason);
        if (m_picker)
            column->addWidget(m_picker);
        row->addLayout(column, 1);
        row->addWidget(m_button, 0, Qt::AlignTop);
    } else {
        // A card on the control background, like the other grouped rows.
        setAttribute(Qt::WA_StyledBackground, true);
        setStyleSheet(QStringLiteral("qrv--PermissionRow { background: %1; border-radius: 8px; }")
                          .arg(Palette::css(Palette::controlBackground(this))));
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(10);
        row->setAlignment(Qt::AlignTop);
        m_icon->setFixedWidth(kDetailedIconSize);
        m_icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        row->addWidget(m_icon, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        applyTextStyle(m_title, TypeScale::Scaled::subheadline);
        m_description = new QLabel(this);
        m_description->setWordWrap(true);
        applyTextStyle(m_description, TypeScale::Scaled::caption);
        applySecondaryColor(m_description);
        column->addWidget(m_title);
        column->addWidget(m_description);
        column->addWidget(m_reason);
        if (m_picker)
            column->addWidget(m_picker);
        row->addLayout(column, 1);
        applyTextStyle(m_button, TypeScale::Scaled::caption);
        row->addWidget(m_button, 0, Qt::AlignTop);
    }

    connect(m_button, &QPushButton::clicked, this, [this] { requestPermission(m_permissions, m_kind); });
    connect(&permissions, &PermissionsService::accessibilityGrantedChanged, this, &PermissionRow::redraw);
    connect(&permissions, &PermissionsService::inputMonitoringGrantedChanged, this, &PermissionRow::redraw);
    connect(&permissions, &PermissionsService::microphoneAuthorizationStatusChanged, this, &PermissionRow::redraw);
    connect(&settings, &AppSettings::interfaceLanguageChanged, this, &PermissionRow::redraw);
    redraw();
}

void PermissionRow::redraw()
{
    const InterfaceLanguage language = m_settings.interfaceLanguage();
    const bool granted = isPermissionGranted(m_permissions, m_kind);
    m_shownGranted = granted;
    const QColor color = granted ? Palette::green() : Palette::red();
    const QString symbol = granted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill");
    const QString title = localizedString(titleKey(m_kind), language);
    m_title->setText(title);
    m_icon->setAccessibleName(granted ? QStringLiteral("granted") : QStringLiteral("missing"));

    if (m_style == Style::compact) {
        m_icon->setPixmap(symbolPixmap(symbol, color, kCompactIconSize, devicePixelRatioF()));
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, color);
        m_title->setPalette(palette);
    } else {
        m_icon->setPixmap(symbolPixmap(symbol, color, kDetailedIconSize, devicePixelRatioF()));
        m_description->setText(localizedString(descriptionKey(m_kind), language));
    }

    // Why it is missing; or, granted, which microphone records when it is
    // not the chosen one.
    const QString reasonKey = granted ? grantedNoteKey(m_permissions, m_kind) : missingReasonKey(m_permissions, m_kind);
    QString reason = reasonKey.isEmpty() ? QString() : localizedString(reasonKey, language);
    QString name;
    if (reason.contains(QStringLiteral("%1"))) {
        name = granted ? m_permissions.recordingMicrophone() : m_permissions.missingMicrophone();
        reason = reason.arg(elidedName(name, m_reason->fontMetrics(), kLongestNameWidth));
    }
    m_reason->setText(reason);
    m_reason->setToolTip(plainToolTip(name));
    m_reason->setVisible(!reasonKey.isEmpty());
    showMicrophones();

    // A button only where it does something: opening settings a program is
    // installed for, while the permission is missing.
    const QString pane = settingsPane(m_kind);
    const bool canOpen = !granted && !pane.isEmpty() && m_permissions.canOpenSystemSettings(pane);
    const QString buttonText = localizedString(openSettingsKey(m_kind), language);
    m_button->setText(buttonText);
    m_button->setToolTip(buttonText);
    m_button->setVisible(canOpen);
}

void PermissionRow::showMicrophones()
{
    if (!m_picker)
        return;
    const bool choosing = canChooseMicrophone(m_permissions, m_kind);
    QStringList names;
    for (const AudioInputSource& source : m_permissions.microphones())
        names.append(source.name);
    const QString prompt = localizedString(QStringLiteral("permission.choose_microphone"),
                                           m_settings.interfaceLanguage());
    m_picker->setPlaceholderText(prompt);
    m_picker->setAccessibleName(prompt);
    m_picker->setToolTip(prompt);
    // Rebuilt only when the list changed, so an open list is not pulled
    // away under the pointer by a reading that changed nothing.
    if (names != m_listedMicrophones) {
        m_listedMicrophones = names;
        m_picker->clear();
        for (const AudioInputSource& source : m_permissions.microphones()) {
            m_picker->addItem(elidedName(source.description, m_picker->fontMetrics(), kLongestListedNameWidth),
                              source.name);
            m_picker->setItemData(m_picker->count() - 1,
                                  plainToolTip(source.description + QLatin1Char('\n') + source.name), Qt::ToolTipRole);
        }
    }
    m_picker->setCurrentIndex(-1);
    m_picker->setVisible(choosing);
}

} // namespace qrv

#include "moc_PermissionRow.cpp"
