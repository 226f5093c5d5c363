// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

namespace qrv {

class AppSettings;

// The hidden gesture that unlocks developer mode while the settings window
// is shown: the digit 7 pressed eleven times, in any window of the app,
// other keys in between neither counting nor starting the count again. The
// eleventh press sets the unlocked and the enabled flag. Every key still
// reaches the widget it was typed into. The count starts from zero with
// every new watcher (each new settings window) and after reset().
class DeveloperUnlock final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeveloperUnlock)

public:
    static constexpr int kKey = Qt::Key_7;
    static constexpr int kPressCount = 11;

    explicit DeveloperUnlock(AppSettings& settings, QObject* parent = nullptr);
    ~DeveloperUnlock() override;

    // Watches the application's key presses (from the window's show to its hide).
    void start();
    void stop();
    bool isWatching() const { return m_watching; }
    int count() const { return m_count; }
    void reset() { m_count = 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppSettings& m_settings;
    int m_count = 0;
    bool m_watching = false;
};

} // namespace qrv
