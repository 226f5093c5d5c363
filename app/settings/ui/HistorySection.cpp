// SPDX-License-Identifier: MIT
#include "settings/ui/HistorySection.h"

#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "history/TranscriptionHistoryStore.h"
#include "settings/ui/SettingsSection.h"
#include "widgets/Palette.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace qrv {

namespace {
constexpr int kMinimumLimit = 1;
constexpr int kMaximumLimit = 50;
} // namespace

HistorySection::HistorySection(AppSettings& settings, TranscriptionHistoryStore& history, RunAfter runAfter,
                               InterfaceLanguage language, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_history(history), m_runAfter(std::move(runAfter)),
      m_interfaceLanguage(language)
{
    setObjectName(QStringLiteral("qrv-section-history"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* section = new SettingsSection(localizedString(QStringLiteral("history"), language), this);
    layout->addWidget(section);

    const QString limitText = localizedString(QStringLiteral("history_limit"), language);
    auto* limitRow = new QHBoxLayout;
    limitRow->addWidget(new QLabel(limitText, section));
    limitRow->addStretch(1);
    m_limit = new QSpinBox(section);
    m_limit->setObjectName(QStringLiteral("qrv-history-limit"));
    m_limit->setRange(kMinimumLimit, kMaximumLimit);
    m_limit->setToolTip(limitText);
    m_limit->setAccessibleName(limitText);
    // A typed number counts when editing ends: typing "25" never passes
    // through a limit of 2.
    m_limit->setKeyboardTracking(false);
    m_limit->setValue(m_settings.transcriptionHistoryLimit());
    connect(m_limit, &QSpinBox::valueChanged, this, &HistorySection::limitEdited);
    limitRow->addWidget(m_limit);
    section->addLayout(limitRow);

    m_pending = new QWidget(section);
    m_pending->setObjectName(QStringLiteral("qrv-history-limit-pending"));
    auto* pendingRow = new QHBoxLayout(m_pending);
    pendingRow->setContentsMargins(0, 0, 0, 0);
    m_pendingText = SettingsLabels::caption(QString(), Palette::orange(), m_pending);
    pendingRow->addWidget(m_pendingText, 1);
    m_keep = new QPushButton(localizedString(QStringLiteral("settings.history_limit.keep"), language), m_pending);
    m_keep->setObjectName(QStringLiteral("qrv-history-limit-keep"));
    m_keep->setAutoDefault(false);
    connect(m_keep, &QPushButton::clicked, this, [this] {
        cancelPending();
        const QSignalBlocker blocker(m_limit);
        m_limit->setValue(m_settings.transcriptionHistoryLimit());
    });
    pendingRow->addWidget(m_keep);
    m_deleteNow = new QPushButton(localizedString(QStringLiteral("settings.history_limit.delete_now"), language),
                                  m_pending);
    m_deleteNow->setObjectName(QStringLiteral("qrv-history-limit-delete-now"));
    m_deleteNow->setAutoDefault(false);
    QPalette destructive = m_deleteNow->palette();
    destructive.setColor(QPalette::ButtonText, Palette::red());
    m_deleteNow->setPalette(destructive);
    connect(m_deleteNow, &QPushButton::clicked, this, &HistorySection::apply);
    pendingRow->addWidget(m_deleteNow);
    m_pending->setVisible(false);
    section->addRow(m_pending);

    connect(&m_settings, &AppSettings::transcriptionHistoryLimitChanged, this, [this] {
        if (m_pendingLimit)
            return;
        const QSignalBlocker blocker(m_limit);
        m_limit->setValue(m_settings.transcriptionHistoryLimit());
    });

    const QString notificationsText = localizedString(QStringLiteral("exclusion_notifications"), language);
    m_notifications = new QCheckBox(notificationsText, section);
    m_notifications->setObjectName(QStringLiteral("qrv-exclusion-notifications"));
    m_notifications->setToolTip(notificationsText);
    m_notifications->setChecked(m_settings.showExclusionNotifications());
    connect(m_notifications, &QCheckBox::toggled, &m_settings, &AppSettings::setShowExclusionNotifications);
    followSetting(m_notifications, m_settings, &AppSettings::showExclusionNotificationsChanged);
    section->addRow(m_notifications);
}

void HistorySection::limitEdited(int value)
{
    const int limit = std::clamp(value, kMinimumLimit, kMaximumLimit);
    const bool deletes = limit < m_settings.transcriptionHistoryLimit() && limit < m_history.items().size();
    if (!deletes) {
        cancelPending();
        if (limit != m_settings.transcriptionHistoryLimit())
            m_settings.setTranscriptionHistoryLimit(limit);
        return;
    }
    m_pendingLimit = limit;
    const quint64 generation = ++m_generation;
    showPending();
    m_runAfter(kSettleDelay, this, [this, generation] {
        if (generation == m_generation)
            apply();
    });
}

void HistorySection::apply()
{
    const std::optional<int> limit = m_pendingLimit;
    cancelPending();
    if (limit && *limit != m_settings.transcriptionHistoryLimit())
        m_settings.setTranscriptionHistoryLimit(*limit);
}

void HistorySection::cancelPending()
{
    ++m_generation;
    m_pendingLimit.reset();
    m_pending->setVisible(false);
}

void HistorySection::showPending()
{
    m_pendingText->setText(
        localizedString(QStringLiteral("settings.history_limit.pending"), m_interfaceLanguage).arg(*m_pendingLimit));
    m_pending->setVisible(true);
}

} // namespace qrv

#include "moc_HistorySection.cpp"
