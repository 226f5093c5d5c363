// SPDX-License-Identifier: MIT
#include "settings/ui/MicrophonePage.h"

#include "capture/AudioRecorder.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "settings/ui/HoverHighlightButton.h"
#include "settings/ui/MicrophoneLevelMeter.h"
#include "settings/ui/SettingsSection.h"
#include "settings/ui/SettingsSliderRow.h"
#include "widgets/ForeignName.h"
#include "widgets/Palette.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qrv {

namespace {

// The item data of the "system default" entry: no device stored.
const QVariant kNoDevice;

// The widest a device's name is shown in the list, beside its "not
// connected" mark too: a longer one gives way in its middle, so the list
// never grows wider than the window and the mark stays in sight.
constexpr int kLongestShownNameWidth = 320;

} // namespace

MicrophonePage::MicrophonePage(AppSettings& settings, AudioRecorder& recorder, InterfaceLanguage language,
                               QWidget* parent)
    : QWidget(parent), m_settings(settings), m_recorder(recorder), m_interfaceLanguage(language)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    auto* section = new SettingsSection(text("microphone"), this);
    section->setObjectName(QStringLiteral("qrv-section-microphone"));
    layout->addWidget(section);
    layout->addStretch(1);

    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(new QLabel(text("device"), section));
    deviceRow->addSpacing(12);
    m_devices = new QComboBox(section);
    m_devices->setObjectName(QStringLiteral("qrv-microphone-device"));
    m_devices->setToolTip(text("device"));
    // A long device name is elided inside the box, never widens the page.
    m_devices->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_devices->setMinimumContentsLength(18);
    m_devices->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    deviceRow->addWidget(m_devices, 1);
    section->addLayout(deviceRow);
    // Shown while the sound server could not be asked for the devices.
    m_listUnreadable = SettingsLabels::caption(text("settings.microphone.list_unreadable"), Palette::secondary(this),
                                               section);
    m_listUnreadable->setObjectName(QStringLiteral("qrv-microphone-list-unreadable"));
    section->addRow(m_listUnreadable);
    // Shown while the server has no microphone: "System default" would only
    // reach an output's monitor, which is never recorded.
    m_noMicrophone = SettingsLabels::caption(text("settings.microphone.none_connected"), Palette::secondary(this),
                                             section);
    m_noMicrophone->setObjectName(QStringLiteral("qrv-microphone-none-connected"));
    section->addRow(m_noMicrophone);
    // Shown while the system default is chosen and it is an output's
    // monitor; it points at the list above.
    m_defaultIsMonitor = SettingsLabels::caption(text("settings.microphone.default_input_is_monitor"),
                                                 Palette::secondary(this), section);
    m_defaultIsMonitor->setObjectName(QStringLiteral("qrv-microphone-default-is-monitor"));
    section->addRow(m_defaultIsMonitor);
    showDevices();
    connect(m_devices, &QComboBox::activated, this, [this](int index) {
        const QVariant data = m_devices->itemData(index);
        const std::optional<QString> chosen = data.isValid() ? std::optional<QString>(data.toString())
                                                             : std::optional<QString>();
        if (chosen != m_settings.selectedMicrophoneUID())
            m_settings.setSelectedMicrophoneUID(chosen);
    });
    connect(&m_recorder, &AudioRecorder::availableMicrophonesChanged, this, &MicrophonePage::showDevices);
    connect(&m_settings, &AppSettings::selectedMicrophoneUIDChanged, this, &MicrophonePage::showDevices);

    m_threshold = new SettingsSliderRow(
        text("silence_threshold"), kThresholdMinimum, kThresholdMaximum,
        [language = m_interfaceLanguage](double value) { return thresholdText(value, language); }, 48, section);
    m_threshold->setObjectName(QStringLiteral("qrv-silence-threshold"));
    m_threshold->setToolTip(text("silence_threshold_help"));
    m_threshold->setValue(m_settings.silenceThreshold());
    connect(m_threshold, &SettingsSliderRow::edited, this, [this](double value) {
        const double clamped = std::clamp(value, kThresholdMinimum, kThresholdMaximum);
        m_settings.setSilenceThreshold(clamped);
        // Speech detection uses the new threshold at once, recording or not.
        m_recorder.setSilenceThreshold(static_cast<float>(clamped));
    });
    section->addRow(m_threshold);

    m_gain = new SettingsSliderRow(
        text("microphone_gain"), kGainMinimum, kGainMaximum,
        [language = m_interfaceLanguage](double value) { return gainText(value, language); }, 44, section);
    m_gain->setObjectName(QStringLiteral("qrv-microphone-gain"));
    m_gain->setToolTip(text("microphone_gain_help"));
    m_gain->setValue(m_settings.microphoneGain());
    // The recorder takes the stored gain from the settings (see
    // linkMicrophoneGain); the page only stores it.
    connect(m_gain, &SettingsSliderRow::edited, this,
            [this](double value) { m_settings.setMicrophoneGain(std::clamp(value, kGainMinimum, kGainMaximum)); });
    section->addRow(m_gain);
    SettingsSliderRow::alignTitles({m_threshold, m_gain});

    m_meter = new MicrophoneLevelMeter(section);
    m_meter->setObjectName(QStringLiteral("qrv-microphone-meter"));
    m_meter->setToolTip(text("silence_threshold_help"));
    m_meter->setThreshold(m_settings.silenceThreshold());
    m_meter->setLevel(m_recorder.currentMicrophoneLevel());
    section->addRow(m_meter);
    connect(&m_recorder, &AudioRecorder::currentMicrophoneLevelChanged, m_meter,
            [this] { m_meter->setLevel(m_recorder.currentMicrophoneLevel()); });
    connect(&m_settings, &AppSettings::silenceThresholdChanged, this, [this] {
        m_meter->setThreshold(m_settings.silenceThreshold());
        if (std::abs(m_threshold->value() - m_settings.silenceThreshold()) > 1e-9)
            m_threshold->setValue(m_settings.silenceThreshold());
    });
    connect(&m_settings, &AppSettings::microphoneGainChanged, this, [this] {
        if (std::abs(m_gain->value() - m_settings.microphoneGain()) > 1e-9)
            m_gain->setValue(m_settings.microphoneGain());
    });

    TextHoverButton::Look look;
    look.ink = [](const QWidget* w) { return Palette::accent(w); };
    look.textPixelSize = 11;
    look.padding = QMargins(4, 2, 4, 2);
    m_refresh = new TextHoverButton(text("refresh_list"), look, 4, HoverTint::accent, section);
    m_refresh->setObjectName(QStringLiteral("qrv-microphone-refresh"));
    m_refresh->setToolTip(text("refresh_list"));
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { m_recorder.refreshAvailableMicrophones(); });
    auto* refreshRow = new QHBoxLayout;
    refreshRow->addWidget(m_refresh);
    refreshRow->addStretch(1);
    section->addLayout(refreshRow);
}

QString MicrophonePage::text(const char* key) const
{
    return localizedString(QString::fromLatin1(key), m_interfaceLanguage);
}

QString MicrophonePage::thresholdText(double threshold, InterfaceLanguage language)
{
    return QLocale(rawValue(language)).toString(threshold, 'f', 3);
}

QString MicrophonePage::gainText(double gain, InterfaceLanguage language)
{
    return QLocale(rawValue(language)).toString(gain, 'f', 1) + QChar(0x00D7);
}

void MicrophonePage::showDevices()
{
    // The notes say what a press would meet: the recorder's one decision
    // over its last listing.
    const std::optional<QString> stored = m_settings.selectedMicrophoneUID();
    const AudioInputChoice choice = m_recorder.inputFor(stored.value_or(QString()));
    m_listUnreadable->setVisible(choice.refusal == CaptureOpenFailure::ServerUnreachable
                                 || choice.refusal == CaptureOpenFailure::ServerNotAnswering);
    m_noMicrophone->setVisible(
        choice.refusal == CaptureOpenFailure::NoMicrophone
        || (choice.refusal == CaptureOpenFailure::ChosenMicrophoneMissing && choice.microphones.empty()));
    m_defaultIsMonitor->setVisible(choice.refusal == CaptureOpenFailure::DefaultInputIsMonitor);
    m_devices->clear();
    int current = -1;
    for (const MicrophoneDevice& device : m_recorder.availableMicrophones()) {
        if (device.id.isEmpty()) {
            m_devices->addItem(text("settings.microphone.system_default"), kNoDevice);
            if (!stored || stored->isEmpty())
                current = m_devices->count() - 1;
        } else {
            m_devices->addItem(elidedName(device.name, m_devices->fontMetrics(), kLongestShownNameWidth), device.id);
            m_devices->setItemData(m_devices->count() - 1, plainToolTip(device.name + QLatin1Char('\n') + device.id),
                                   Qt::ToolTipRole);
            if (stored && *stored == device.id)
                current = m_devices->count() - 1;
        }
    }
    if (m_devices->findData(kNoDevice) < 0) {
        // The recorder has not listed the devices yet: the default entry is
        // always there.
        m_devices->insertItem(0, text("settings.microphone.system_default"), kNoDevice);
        if (!stored || stored->isEmpty())
            current = 0;
        else if (current >= 0)
            ++current;
    }
    if (current < 0 && stored) {
        // A stored device that is not connected stays the choice until the
        // user makes another, marked so; it cannot be chosen again from the
        // list. Called by its name when it was listed in this process (the
        // sound server forgets an unplugged device's name), else by its id;
        // the id is always in the tooltip.
        const QString name = choice.chosenName.isEmpty() ? *stored : choice.chosenName;
        m_devices->addItem(localizedString(QStringLiteral("settings.microphone.unavailable"), m_interfaceLanguage)
                               .arg(elidedName(name, m_devices->fontMetrics(), kLongestShownNameWidth)),
                           *stored);
        current = m_devices->count() - 1;
        m_devices->setItemData(current, plainToolTip(name == *stored ? name : name + QLatin1Char('\n') + *stored),
                               Qt::ToolTipRole);
        if (auto* model = qobject_cast<QStandardItemModel*>(m_devices->model()))
            model->item(current)->setEnabled(false);
    }
    m_devices->setCurrentIndex(current);
}

} // namespace qrv

#include "moc_MicrophonePage.cpp"
