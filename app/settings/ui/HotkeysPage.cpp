// SPDX-License-Identifier: MIT
#include "settings/ui/HotkeysPage.h"

#include "core/AppSettings.h"
#include "core/HotkeyAppRuleCatalogue.h"
#include "core/KeyDisplayName.h"
#include "core/Localizer.h"
#include "settings/ui/SettingsSection.h"
#include "settings/ui/ShortcutKeyFilter.h"
#include "settings/ui/TooltipHelpIcon.h"
#include "widgets/ForeignName.h"
#include "widgets/Palette.h"
#include "widgets/SeparatorRule.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TypeScale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace qrv {

namespace {

constexpr int kMinimumTimeout = 10;
constexpr int kMaximumTimeout = 600;
constexpr int kIconSize = 20;
// The widest an application's name or its ids are shown in its rule's row.
constexpr int kLongestNameWidth = 420;

int index(ShortcutTarget target)
{
    return static_cast<int>(target);
}

const char* titleKey(ShortcutTarget target)
{
    switch (target) {
    case ShortcutTarget::voiceInput:
        return "voice_input_hotkey";
    case ShortcutTarget::projectFileMode:
        return "project_file_hotkey";
    case ShortcutTarget::clipboardInsertion:
        return "clipboard_insertion_hotkey";
    }
    return "";
}

const char* helpKey(ShortcutTarget target)
{
    switch (target) {
    case ShortcutTarget::voiceInput:
        return "voice_input_hotkey_help";
    case ShortcutTarget::projectFileMode:
        return "project_file_hotkey_help";
    case ShortcutTarget::clipboardInsertion:
        return "clipboard_insertion_help";
    }
    return "";
}

QString targetName(const char* raw)
{
    return QString::fromLatin1(raw).replace(QLatin1Char('_'), QLatin1Char('-'));
}

// An image drawn into a 20 × 20 square, its aspect ratio kept.
QPixmap fittedIcon(const QImage& image, qreal opacity, qreal ratio)
{
    const int pixels = qRound(kIconSize * ratio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity);
    const QImage scaled = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(QPoint((pixels - scaled.width()) / 2, (pixels - scaled.height()) / 2), scaled);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

HotkeysPage::HotkeysPage(Parts parts, InterfaceLanguage language, QWidget* parent)
    : QWidget(parent), m_parts(std::move(parts)), m_language(language),
      m_recorder(new ShortcutRecorder(m_parts.settings, this)), m_keyFilter(new ShortcutKeyFilter(*m_recorder, this))
{
    AppSettings& settings = m_parts.settings;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* section = new SettingsSection(text("hotkeys"), this);
    section->setObjectName(QStringLiteral("qrv-section-hotkeys"));
    m_hotkeySection = section;

    section->addRow(makeHotkeyRow(ShortcutTarget::voiceInput));
    section->addRow(makeHotkeyRow(ShortcutTarget::projectFileMode));

    m_clipboardInsertion = new QCheckBox(text("clipboard_insertion_enabled"), section);
    m_clipboardInsertion->setObjectName(QStringLiteral("qrv-hotkeys-clipboard-insertion"));
    m_clipboardInsertion->setToolTip(text("clipboard_insertion_help"));
    m_clipboardInsertion->setChecked(settings.clipboardInsertionEnabled());
    connect(m_clipboardInsertion, &QCheckBox::toggled, &settings, &AppSettings::setClipboardInsertionEnabled);
    followSetting(m_clipboardInsertion, settings, &AppSettings::clipboardInsertionEnabledChanged);
    section->addRow(m_clipboardInsertion);

    QWidget* clipboardRow = makeHotkeyRow(ShortcutTarget::clipboardInsertion);
    clipboardRow->setEnabled(settings.clipboardInsertionEnabled());
    connect(&settings, &AppSettings::clipboardInsertionEnabledChanged, clipboardRow, [this, clipboardRow](bool on) {
        if (!on && m_recorder->target() == ShortcutTarget::clipboardInsertion)
            m_recorder->stop();
        clipboardRow->setEnabled(on);
    });
    section->addRow(clipboardRow);

    m_refusal = SettingsLabels::caption(QString(), Palette::red(), section);
    m_refusal->setObjectName(QStringLiteral("qrv-hotkeys-refusal"));
    m_refusal->hide();
    section->addRow(m_refusal);

    // Silence timeout: applied when the editing ends.
    auto* timeoutRow = new QWidget(section);
    timeoutRow->setObjectName(QStringLiteral("qrv-hotkeys-timeout-row"));
    timeoutRow->setToolTip(text("toggle_silence_timeout_help"));
    auto* timeoutLayout = new QHBoxLayout(timeoutRow);
    timeoutLayout->setContentsMargins(0, 0, 0, 0);
    timeoutLayout->setSpacing(8);
    auto* timeoutTitle = new QLabel(text("toggle_silence_timeout"), timeoutRow);
    timeoutTitle->setWordWrap(true);
    timeoutLayout->addWidget(timeoutTitle, 1);
    m_timeout = new QLineEdit(QString::number(settings.toggleSilenceTimeoutSeconds()), timeoutRow);
    m_timeout->setObjectName(QStringLiteral("qrv-hotkeys-silence-timeout"));
    timeoutTitle->setBuddy(m_timeout); // assistive tools read the field by its title
    m_timeout->setFixedWidth(76);
    m_timeout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_timeout->setToolTip(text("toggle_silence_timeout_help"));
    connect(m_timeout, &QLineEdit::editingFinished, this, &HotkeysPage::applySilenceTimeout);
    connect(&settings, &AppSettings::toggleSilenceTimeoutSecondsChanged, m_timeout, [this](int seconds) {
        if (!m_timeout->hasFocus() || !m_timeout->isModified())
            m_timeout->setText(QString::number(seconds));
    });
    timeoutLayout->addWidget(m_timeout);
    QLabel* seconds = SettingsLabels::caption(text("seconds"), Palette::secondary(this), timeoutRow);
    seconds->setWordWrap(false);
    seconds->setFont(font());
    timeoutLayout->addWidget(seconds);
    section->addRow(timeoutRow);

    m_autoPaste = new QCheckBox(text("auto_paste_after_transcription"), section);
    m_autoPaste->setObjectName(QStringLiteral("qrv-hotkeys-auto-paste"));
    m_autoPaste->setToolTip(text("auto_paste_after_transcription"));
    m_autoPaste->setChecked(settings.autoPasteEnabled());
    connect(m_autoPaste, &QCheckBox::toggled, &settings, &AppSettings::setAutoPasteEnabled);
    followSetting(m_autoPaste, settings, &AppSettings::autoPasteEnabledChanged);
    section->addRow(m_autoPaste);

    m_autoCopy = new QCheckBox(text("auto_copy"), section);
    m_autoCopy->setObjectName(QStringLiteral("qrv-hotkeys-auto-copy"));
    m_autoCopy->setToolTip(text("auto_copy"));
    m_autoCopy->setChecked(settings.autoCopyResult());
    connect(m_autoCopy, &QCheckBox::toggled, &settings, &AppSettings::setAutoCopyResult);
    followSetting(m_autoCopy, settings, &AppSettings::autoCopyResultChanged);
    section->addRow(m_autoCopy);

    auto* resetRow = new QHBoxLayout;
    resetRow->setContentsMargins(0, 0, 0, 0);
    resetRow->addStretch(1);
    m_reset = new QPushButton(text("reset_hotkeys"), section);
    m_reset->setObjectName(QStringLiteral("qrv-hotkeys-reset"));
    m_reset->setToolTip(text("reset_hotkeys"));
    m_reset->setAutoDefault(false);
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_recorder->stop();
        m_refusal->hide();
        m_parts.settings.setToggleHotkey(KeyCombo::defaultToggleHotkey());
        m_parts.settings.setProjectFileHotkey(KeyCombo::defaultProjectFileHotkey());
        m_parts.settings.setClipboardInsertionHotkey(KeyCombo::defaultClipboardInsertionHotkey());
    });
    resetRow->addWidget(m_reset);
    section->addLayout(resetRow);
    section->addRow(makeSeparatorRule(section));
    section->addRow(makeAppsSection());
    layout->addWidget(section);

    connect(m_recorder, &ShortcutRecorder::targetChanged, this, [this](std::optional<ShortcutTarget> target) {
        if (target)
            m_refusal->hide();
        refreshRecordButtons();
    });
    connect(m_recorder, &ShortcutRecorder::refused, this, &HotkeysPage::showRefusal);
    // A hotkey that was taken ends what a refused try said about it.
    connect(m_recorder, &ShortcutRecorder::saved, m_refusal, &QWidget::hide);
    for (auto signal : {&AppSettings::toggleHotkeyChanged, &AppSettings::projectFileHotkeyChanged,
                        &AppSettings::clipboardInsertionHotkeyChanged})
        connect(&settings, signal, this, &HotkeysPage::refreshRecordButtons);
    refreshRecordButtons();

    refreshRunningApplications();
}

HotkeysPage::~HotkeysPage()
{
    // A timeout still being typed is kept, as leaving the field would.
    if (m_timeout->isModified())
        applySilenceTimeout();
    // The field loses its focus while the base class tears the children
    // down; its editing-finished signal must not reach this half-destroyed
    // page then.
    disconnect(m_timeout, nullptr, this, nullptr);
}

QString HotkeysPage::text(const char* key) const
{
    return localizedString(QString::fromLatin1(key), m_language);
}

QWidget* HotkeysPage::makeHotkeyRow(ShortcutTarget target)
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("qrv-hotkey-row-") + targetName(titleKey(target)));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* title = new QLabel(text(titleKey(target)), row);
    title->setWordWrap(true);
    layout->addWidget(title, 1);
    auto* button = new QPushButton(row);
    button->setObjectName(QStringLiteral("qrv-hotkey-record-") + targetName(titleKey(target)));
    button->setToolTip(text(helpKey(target)));
    button->setAutoDefault(false);
    button->setMinimumWidth(140);
    connect(button, &QPushButton::clicked, this, [this, target] { m_recorder->toggle(target); });
    layout->addWidget(button);
    layout->addWidget(new TooltipHelpIcon(text(helpKey(target)), row));
    m_recordButtons[index(target)] = button;
    m_hotkeyRows[index(target)] = row;
    return row;
}

QPushButton* HotkeysPage::recordButton(ShortcutTarget target) const
{
    return m_recordButtons[index(target)];
}

QWidget* HotkeysPage::hotkeyRow(ShortcutTarget target) const
{
    return m_hotkeyRows[index(target)];
}

void HotkeysPage::refreshRecordButtons()
{
    for (ShortcutTarget target : kShortcutTargets) {
        QPushButton* button = m_recordButtons[index(target)];
        if (!button)
            continue;
        button->setText(m_recorder->target() == target
                            ? text("press_shortcut")
                            : keyLabel(ShortcutRecorder::hotkey(m_parts.settings, target), m_language));
    }
}

void HotkeysPage::showRefusal(ShortcutRecorder::Refusal reason, const KeyCombo& combo, ShortcutTarget other)
{
    const QString name = keyDisplayName(combo, m_language);
    if (reason == ShortcutRecorder::Refusal::bareKey)
        m_refusal->setText(text("hotkey_refused_bare_key").arg(name));
    else
        m_refusal->setText(text("hotkey_refused_taken").arg(name, text(titleKey(other))));
    // Said under the row being recorded, where the user looks.
    if (const auto recording = m_recorder->target()) {
        QVBoxLayout* body = m_hotkeySection->body();
        QWidget* row = hotkeyRow(*recording);
        if (row && body->indexOf(row) >= 0 && body->indexOf(m_refusal) != body->indexOf(row) + 1) {
            body->removeWidget(m_refusal);
            body->insertWidget(body->indexOf(row) + 1, m_refusal);
        }
    }
    m_refusal->show();
}

int HotkeysPage::silenceTimeoutFromText(const QString& text)
{
    QString numerals;
    for (const QChar character : text) {
        if (character.isNumber())
            numerals.append(character);
    }
    bool ok = false;
    int value = numerals.toInt(&ok, 10);
    if (!ok)
        value = kMinimumTimeout;
    return std::clamp(value, kMinimumTimeout, kMaximumTimeout);
}

void HotkeysPage::applySilenceTimeout()
{
    const int seconds = silenceTimeoutFromText(m_timeout->text());
    m_timeout->setModified(false);
    if (seconds != m_parts.settings.toggleSilenceTimeoutSeconds())
        m_parts.settings.setToggleSilenceTimeoutSeconds(seconds);
    m_timeout->setText(QString::number(m_parts.settings.toggleSilenceTimeoutSeconds()));
}

void HotkeysPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_recorder->stop();
}

QWidget* HotkeysPage::makeAppsSection()
{
    AppSettings& settings = m_parts.settings;
    auto* apps = new QWidget(this);
    apps->setObjectName(QStringLiteral("qrv-hotkeys-apps"));
    apps->setToolTip(text("hotkey_apps_mode_help"));
    auto* layout = new QVBoxLayout(apps);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(8);
    auto* modeTitle = new QLabel(text("hotkey_apps_mode"), apps);
    modeRow->addWidget(modeTitle);
    m_mode = new QComboBox(apps);
    m_mode->setObjectName(QStringLiteral("qrv-hotkeys-apps-mode"));
    m_mode->setToolTip(text("hotkey_apps_mode_help"));
    for (HotkeyAppActivationMode mode : kAllHotkeyAppActivationModes) {
        m_mode->addItem(text(mode == HotkeyAppActivationMode::allExceptSelected ? "hotkey_apps_all_except_selected"
                                                                                : "hotkey_apps_selected_only"),
                        rawValue(mode));
    }
    m_mode->setCurrentIndex(m_mode->findData(rawValue(settings.hotkeyAppActivationMode())));
    connect(m_mode, &QComboBox::activated, this, [this](int row) {
        if (const auto mode = hotkeyAppActivationModeFromRawValue(m_mode->itemData(row).toString()))
            m_parts.settings.setHotkeyAppActivationMode(*mode);
    });
    connect(&settings, &AppSettings::hotkeyAppActivationModeChanged, this, [this](HotkeyAppActivationMode mode) {
        m_mode->setCurrentIndex(m_mode->findData(rawValue(mode)));
        rebuildRules();
    });
    modeRow->addWidget(m_mode);
    modeRow->addStretch(1);
    layout->addLayout(modeRow);

    auto* refreshRow = new QHBoxLayout;
    m_refresh = new QPushButton(text("refresh_list"), apps);
    m_refresh->setObjectName(QStringLiteral("qrv-hotkeys-apps-refresh"));
    m_refresh->setIcon(symbolIcon(QStringLiteral("arrow.clockwise"), Palette::primary(this), 14));
    m_refresh->setToolTip(text("refresh_list"));
    m_refresh->setAutoDefault(false);
    connect(m_refresh, &QPushButton::clicked, this, &HotkeysPage::refreshRunningApplications);
    refreshRow->addWidget(m_refresh);
    refreshRow->addStretch(1);
    layout->addLayout(refreshRow);

    m_rules = new QWidget(apps);
    m_rules->setObjectName(QStringLiteral("qrv-hotkeys-apps-rules"));
    m_rulesLayout = new QVBoxLayout(m_rules);
    m_rulesLayout->setContentsMargins(0, 0, 0, 0);
    m_rulesLayout->setSpacing(0);
    layout->addWidget(m_rules);
    connect(&settings, &AppSettings::hotkeyAppRulesChanged, this, &HotkeysPage::rebuildRules);
    return apps;
}

void HotkeysPage::refreshRunningApplications()
{
    m_running = m_parts.runningApplications ? m_parts.runningApplications() : QList<RunningApplication>();
    HotkeyAppRuleCatalogue(m_parts.settings).refreshRunning(m_running);
    rebuildRules();
}

QImage HotkeysPage::iconFor(const QString& appId) const
{
    if (m_parts.applicationIcon) {
        const QImage image = m_parts.applicationIcon(appId);
        if (!image.isNull())
            return image;
    }
    for (const RunningApplication& application : m_running) {
        if (application.appId == appId && !application.icon.isNull())
            return application.icon;
    }
    return {};
}

void HotkeysPage::rebuildRules()
{
    // The rows go on a later turn: the click that changed the rules may still
    // be running in one of them.
    while (QLayoutItem* item = m_rulesLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const HotkeyAppActivationMode mode = m_parts.settings.hotkeyAppActivationMode();
    const QList<HotkeyAppRow> rows = HotkeyAppRuleCatalogue::rows(m_parts.settings.hotkeyAppRules(), mode);
    const QString checkboxHelp = text(mode == HotkeyAppActivationMode::selectedOnly
                                          ? "hotkey_apps_selected_means_allowed"
                                          : "hotkey_apps_selected_means_blocked");
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const HotkeyAppRow& application = rows.at(i);
        auto* row = new QWidget(m_rules);
        row->setObjectName(QStringLiteral("qrv-hotkey-app-") + application.appIds.first());
        row->setProperty("appIds", application.appIds);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 6, 8, 6);
        rowLayout->setSpacing(10);

        // One tick for all the application's ids; a half tick when only some
        // of them carry the flag (a list stored before they were shown
        // together), which the next click completes. What the box shows
        // after any change (a click, Space, an assistive tool's toggle) is
        // stored for every id.
        auto* check = new QCheckBox(row);
        check->setObjectName(QStringLiteral("qrv-hotkey-app-check"));
        check->setCheckState(application.selection == HotkeyAppRow::Selection::all    ? Qt::Checked
                             : application.selection == HotkeyAppRow::Selection::some ? Qt::PartiallyChecked
                                                                                      : Qt::Unchecked);
        check->setToolTip(checkboxHelp);
        check->setAccessibleName(application.displayName);
        check->setAccessibleDescription(application.isRunning
                                            ? checkboxHelp + QStringLiteral(". ") + text("hotkey_apps_running_now")
                                            : checkboxHelp);
        const QStringList appIds = application.appIds;
        connect(check, &QCheckBox::stateChanged, this, [this, appIds](int state) {
            if (state != Qt::PartiallyChecked)
                HotkeyAppRuleCatalogue(m_parts.settings).setSelected(appIds, state == Qt::Checked);
        });
        rowLayout->addWidget(check);

        auto* icon = new QLabel(row);
        icon->setObjectName(QStringLiteral("qrv-hotkey-app-icon"));
        icon->setFixedSize(kIconSize, kIconSize);
        QImage image;
        for (const QString& appId : application.appIds) {
            image = iconFor(appId);
            if (!image.isNull())
                break;
        }
        if (!image.isNull()) {
            icon->setPixmap(fittedIcon(image, application.isRunning ? 1.0 : 0.72, devicePixelRatioF()));
            icon->setProperty("symbol", QString());
        } else {
            const QColor ink = application.isRunning ? Palette::accent(this) : Palette::secondary(this);
            icon->setPixmap(symbolPixmap(QStringLiteral("macwindow"), ink, 16, devicePixelRatioF()));
            icon->setAlignment(Qt::AlignCenter);
            icon->setProperty("symbol", QStringLiteral("macwindow"));
        }
        rowLayout->addWidget(icon);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* nameRow = new QHBoxLayout;
        nameRow->setSpacing(6);
        // The application's own name and ids, as they are, a long one
        // shortened in its middle.
        auto* name = new QLabel(row);
        name->setObjectName(QStringLiteral("qrv-hotkey-app-name"));
        showName(name, application.displayName, kLongestNameWidth);
        nameRow->addWidget(name);
        if (application.isRunning) {
            QLabel* running = SettingsLabels::caption(text("hotkey_apps_running"), Palette::green(), row);
            running->setObjectName(QStringLiteral("qrv-hotkey-app-running"));
            running->setWordWrap(false);
            applyTextStyle(running, TypeScale::footnote.withWeight(QFont::Medium));
            nameRow->addWidget(running);
        }
        nameRow->addStretch(1);
        texts->addLayout(nameRow);
        // The ids, the running one first.
        QLabel* id = SettingsLabels::caption(QString(), Palette::secondary(this), row);
        id->setObjectName(QStringLiteral("qrv-hotkey-app-ids"));
        id->setWordWrap(false);
        QFont mono = id->font();
        mono.setFamily(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        id->setFont(mono);
        showName(id, application.appIds.join(QStringLiteral(", ")), kLongestNameWidth);
        texts->addWidget(id);
        rowLayout->addLayout(texts, 1);
        m_rulesLayout->addWidget(row);
        if (i + 1 < rows.size())
            m_rulesLayout->addWidget(makeSeparatorRule(m_rules));
    }
}

QWidget* HotkeysPage::ruleRow(const QString& appId) const
{
    for (QWidget* row : m_rules->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!row->isHidden() && row->property("appIds").toStringList().contains(appId))
            return row;
    }
    return nullptr;
}

QList<QWidget*> HotkeysPage::ruleRows() const
{
    QList<QWidget*> rows;
    for (QWidget* row : m_rules->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!row->isHidden() && row->property("appIds").isValid())
            rows.append(row);
    }
    return rows;
}

QCheckBox* HotkeysPage::ruleCheckBox(const QString& appId) const
{
    QWidget* row = ruleRow(appId);
    return row ? row->findChild<QCheckBox*>(QStringLiteral("qrv-hotkey-app-check")) : nullptr;
}

QLabel* HotkeysPage::ruleIcon(const QString& appId) const
{
    QWidget* row = ruleRow(appId);
    return row ? row->findChild<QLabel*>(QStringLiteral("qrv-hotkey-app-icon")) : nullptr;
}

} // namespace qrv

#include "moc_HotkeysPage.cpp"
