// SPDX-License-Identifier: MIT
#pragma once

#include "capture/HardwareProfile.h"
#include "core/SettingsPage.h"
#include "platform/RunningApplications.h"
#include "widgets/Confirmation.h"
#include "widgets/DelayedWork.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qrv {

class AnalyticsService;
class AppNavigator;
class AppSettings;
class AudioRecorder;
class DeveloperUnlock;
class TranslationModelStore;
class LocalWhisperService;
class LoginItemSetting;
class OpenAIKeyEntry;
class OpenAIKeyStorage;
class PermissionsService;
class QuickInsertPanel;
class SettingsReset;
class SoundPlayer;
class TextHoverButton;
class TranscriptionFilterStore;
class TranscriptionHistoryStore;
class WhisperModelStore;

// What the settings window is built with; everything outlives the view.
struct SettingsViewParts {
    AppSettings& settings;
    OpenAIKeyStorage& openAIKey;
    WhisperModelStore& whisperModels;
    LocalWhisperService& whisperService;
    TranslationModelStore& translation;
    TranscriptionHistoryStore& history;
    TranscriptionFilterStore& rules;
    AppNavigator& navigator;
    // The recorder a dictation records with: the microphone page lists its
    // devices, and its level meter runs while the window is shown.
    AudioRecorder& recorder;
    // The machine the model ratings speak of.
    HardwareProfile profile;
    // The questions of the window (the full reset, a slow model).
    PresentConfirmation confirm = messageBoxConfirmation();
    // The product's web site; empty when this build has none, and then the
    // footer shows no link to it.
    QString website = {};
    // The applications running now, and an application's icon by its id,
    // for the hotkeys page's application rules.
    std::function<QList<RunningApplication>()> runningApplications = {};
    std::function<QImage(const QString& appId)> applicationIcon = {};
    // The services of the general and microphone pages; a page leaves out
    // the rows of a service it is not given.
    LoginItemSetting* loginItem = nullptr;
    SoundPlayer* sounds = nullptr;
    PermissionsService* permissions = nullptr;
    AnalyticsService* analytics = nullptr;
    // The quick-insert panel, kept on screen as a pinned-files panel while
    // developer mode and its switch are both on.
    QuickInsertPanel* pinnedFilesPanel = nullptr;
    // Delayed steps of the pages (the history limit waits for its value to
    // settle).
    RunAfter runAfter = timerRunAfter();
};

// The settings window's content: a view 960 wide and up to 760 tall (down
// to 520 on a low screen, where the page scrolls) with the sidebar of
// pages and actions, the page header, the scrolling grouped form of the
// selected page, and the footer (web site, Close on Escape). Pages are
// built when shown and again when the interface language changes; what
// they edit lives in the stores, so nothing is lost by that. The view state
// (the selected page, the typed key, the unlock count) starts afresh with
// every new view.
class SettingsView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsView)

public:
    static constexpr int kWidth = 960;
    static constexpr int kHeight = 760;
    static constexpr int kMinimumHeight = 520;

    SettingsView(SettingsViewParts parts, SettingsPage initialPage, QWidget* parent = nullptr);
    ~SettingsView() override;

    SettingsPage selectedPage() const { return m_selected; }
    // Shows `page` ("open settings at page X" while the window is open
    // too), the developer page also while it is not listed.
    void selectPage(SettingsPage page);

    void setUpdateAvailable(bool available);
    bool isUpdateAvailable() const { return m_updateAvailable; }

    // The full reset, after asking.
    void requestReset();
    void closeWindow();

    // The widgets, for tests and screenshots.
    QList<TextHoverButton*> pageRows() const { return m_pageRows; }
    TextHoverButton* pageRow(SettingsPage page) const;
    TextHoverButton* actionEntry(const QString& key) const;
    QWidget* page() const { return m_page; }
    QLabel* headerTitle() const { return m_headerTitle; }
    QLabel* versionLabel() const { return m_version; }
    TextHoverButton* updateButton() const { return m_updateButton; }
    QPushButton* closeButton() const { return m_close; }
    TextHoverButton* websiteButton() const { return m_website; }
    QScrollArea* scrollArea() const { return m_scroll; }
    OpenAIKeyEntry& keyEntry() { return *m_keyEntry; }
    DeveloperUnlock& developerUnlock() { return *m_unlock; }

    // "Quorvellantis (v1.4.2)": the version with a v in front unless it has one.
    static QString versionText(const QString& displayName, const QString& version);

signals:
    // The footer's link to the web site was clicked.
    void websiteRequested(const QString& url);
    // The developer page asked for the developer log window.
    void developerLogRequested();
    // Close or Escape: the hosting window should close. Unconnected, the
    // view closes its own window.
    void closeRequested();
    // The user confirmed the full reset; it runs right after. The host closes
    // the windows the settings do not own (the developer log).
    void resettingAllSettings();

protected:
    // Shows the pinned-files panel when developer mode and its switch are
    // both on, closes it otherwise; on a language change it is shown anew
    // in the new language. Closing the window leaves a shown panel alone.
    void syncPinnedFilesPanel();
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Escape that no field of the page took closes the window. An open
    // drop-down is a popup window of its own: it takes its Escape and
    // closes alone.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString text(const char* key) const;
    void build();
    void rebuildSidebar();
    void rebuildPage();
    // The table of pages: each page's title and how it is made.
    struct PageEntry;
    static const PageEntry& pageEntry(SettingsPage page);
    QWidget* makePage(SettingsPage page);
    QWidget* makeGeneralPage();
    QWidget* makeSpeechRecognitionPage();
    QWidget* makeMicrophonePage();
    QWidget* makeHotkeysPage();
    QWidget* makeProjectsPage();
    QWidget* makeDeveloperPage();
    void refreshUpdateRow();
    // Starts the recorder's level monitoring on the chosen device while the
    // window is shown and no recording runs.
    void startMonitoring();

    SettingsViewParts m_parts;
    std::unique_ptr<OpenAIKeyEntry> m_keyEntry;
    std::unique_ptr<SettingsReset> m_reset;
    DeveloperUnlock* m_unlock;
    SettingsPage m_selected = SettingsPage::general;
    bool m_updateAvailable = false;

    QWidget* m_sidebarList = nullptr;
    QVBoxLayout* m_sidebarLayout = nullptr;
    QList<TextHoverButton*> m_pageRows;
    QList<TextHoverButton*> m_actionEntries;
    QLabel* m_version = nullptr;
    TextHoverButton* m_updateButton = nullptr;
    QLabel* m_headerPrefix = nullptr;
    QLabel* m_headerTitle = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPointer<QWidget> m_page;
    TextHoverButton* m_website = nullptr;
    QPushButton* m_close = nullptr;
    QWidget* m_mainRow = nullptr;
};

} // namespace qrv
