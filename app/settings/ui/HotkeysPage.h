// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "platform/RunningApplications.h"
#include "settings/ui/ShortcutRecorder.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace qrv {

class AppSettings;
class ShortcutKeyFilter;
class SettingsSection;
struct HotkeyAppRule;

// The hotkeys page of the settings window: the three hotkeys with their
// recorder, clipboard insertion, the silence timeout of a hotkey dictation,
// automatic pasting and copying, the reset of the hotkeys, and the
// applications in which the hotkeys work.
//
// Every control writes the preferences at once, except the silence timeout,
// which is read when its editing ends (Return, leaving the field, leaving the
// page), so typing "25" never stores a 2 on the way. A refused recording
// says why under the hotkey rows. The application list is refreshed with the
// running applications when the page is built and on its button.
class HotkeysPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HotkeysPage)

public:
    struct Parts {
        AppSettings& settings;
        // The applications with a window now.
        std::function<QList<RunningApplication>()> runningApplications;
        // The icon of an application by its id (its desktop entry's icon), or
        // a null image.
        std::function<QImage(const QString& appId)> applicationIcon;
    };

    HotkeysPage(Parts parts, InterfaceLanguage language, QWidget* parent = nullptr);
    ~HotkeysPage() override;

    // The silence timeout a field text stands for: its numerals read as a
    // decimal number, 10 when there is none or it does not read, within
    // 10...600.
    static int silenceTimeoutFromText(const QString& text);

    ShortcutRecorder& recorder() { return *m_recorder; }
    QPushButton* recordButton(ShortcutTarget target) const;
    QWidget* hotkeyRow(ShortcutTarget target) const;
    QLabel* refusalLabel() const { return m_refusal; }
    QCheckBox* clipboardInsertion() const { return m_clipboardInsertion; }
    QLineEdit* silenceTimeout() const { return m_timeout; }
    QCheckBox* autoPaste() const { return m_autoPaste; }
    QCheckBox* autoCopy() const { return m_autoCopy; }
    QPushButton* resetButton() const { return m_reset; }
    QComboBox* activationMode() const { return m_mode; }
    QPushButton* refreshButton() const { return m_refresh; }
    // The row of the application one of whose ids is `appId`, or null.
    QWidget* ruleRow(const QString& appId) const;
    // The rows of the list, one per application, in their order.
    QList<QWidget*> ruleRows() const;
    // The check box of the application one of whose ids is `appId`, or null.
    QCheckBox* ruleCheckBox(const QString& appId) const;
    // The icon shown for that application, or null.
    QLabel* ruleIcon(const QString& appId) const;
    QWidget* rulesList() const { return m_rules; }

    // Rebuilds the rule list with the running applications.
    void refreshRunningApplications();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeHotkeyRow(ShortcutTarget target);
    QWidget* makeAppsSection();
    void refreshRecordButtons();
    void showRefusal(ShortcutRecorder::Refusal reason, const KeyCombo& combo, ShortcutTarget other);
    void applySilenceTimeout();
    void rebuildRules();
    QImage iconFor(const QString& appId) const;
    QString text(const char* key) const;

    Parts m_parts;
    InterfaceLanguage m_language;
    ShortcutRecorder* m_recorder;
    ShortcutKeyFilter* m_keyFilter;
    QList<RunningApplication> m_running;
    QPushButton* m_recordButtons[3] = {};
    QWidget* m_hotkeyRows[3] = {};
    QLabel* m_refusal = nullptr;
    SettingsSection* m_hotkeySection = nullptr; // holds the hotkey rows and the refusal under one of them
    QCheckBox* m_clipboardInsertion = nullptr;
    QLineEdit* m_timeout = nullptr;
    QCheckBox* m_autoPaste = nullptr;
    QCheckBox* m_autoCopy = nullptr;
    QPushButton* m_reset = nullptr;
    QComboBox* m_mode = nullptr;
    QPushButton* m_refresh = nullptr;
    QWidget* m_rules = nullptr;
    QVBoxLayout* m_rulesLayout = nullptr;
};

} // namespace qrv
