// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QWidget>

class QComboBox;
class QLabel;

namespace qrv {

class AppSettings;
class AudioRecorder;
class MicrophoneLevelMeter;
class SettingsSliderRow;
class TextHoverButton;

// The microphone page of the settings window: the input device (the system
// default first, then the sound server's capture sources; a stored device
// that is not connected now stays chosen, shown as a disabled "(not
// connected)" entry, and is never replaced behind the user's back), the
// silence threshold (0.003–0.05) and the gain (1–5), each stored as it
// moves, the live level meter against the threshold, and a button that lists
// the devices again; a note says when the sound server could not be asked
// for them, another when it has no microphone, a third when the system
// default is chosen and it is an output's monitor (pointing at the list
// above). Each is the recorder's one decision, AudioRecorder::inputFor(),
// and follows the sound server's news by itself. The meter follows the
// recorder's published level; the settings window starts and stops the
// recorder's monitoring.
// Main thread only; the settings and the recorder outlive the page.
class MicrophonePage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MicrophonePage)

public:
    static constexpr double kThresholdMinimum = 0.003;
    static constexpr double kThresholdMaximum = 0.05;
    static constexpr double kGainMinimum = 1.0;
    static constexpr double kGainMaximum = 5.0;

    MicrophonePage(AppSettings& settings, AudioRecorder& recorder, InterfaceLanguage language,
                   QWidget* parent = nullptr);

    // "%.3f" and "%.1fx".
    // "0.012" and "1.0×" in English; the decimal comma in Russian and Ukrainian.
    static QString thresholdText(double threshold, InterfaceLanguage language);
    static QString gainText(double gain, InterfaceLanguage language);

    QComboBox* devicePicker() const { return m_devices; }
    SettingsSliderRow* threshold() const { return m_threshold; }
    SettingsSliderRow* gain() const { return m_gain; }
    MicrophoneLevelMeter* meter() const { return m_meter; }
    TextHoverButton* refreshButton() const { return m_refresh; }
    QLabel* listUnreadableNote() const { return m_listUnreadable; }
    QLabel* noMicrophoneNote() const { return m_noMicrophone; }
    QLabel* defaultIsMonitorNote() const { return m_defaultIsMonitor; }

private:
    void showDevices();
    QString text(const char* key) const;

    AppSettings& m_settings;
    AudioRecorder& m_recorder;
    InterfaceLanguage m_interfaceLanguage;
    QComboBox* m_devices = nullptr;
    QLabel* m_listUnreadable = nullptr;
    QLabel* m_noMicrophone = nullptr;
    QLabel* m_defaultIsMonitor = nullptr;
    SettingsSliderRow* m_threshold = nullptr;
    SettingsSliderRow* m_gain = nullptr;
    MicrophoneLevelMeter* m_meter = nullptr;
    TextHoverButton* m_refresh = nullptr;
};

} // namespace qrv
