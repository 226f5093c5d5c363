// SPDX-License-Identifier: MIT
#pragma once

#include "utility_windows/WhatsNewContent.h"
#include "utility_windows/WhatsNewLibrary.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QSettings;
class QWidget;

namespace qrv {

class AppSettings;

// Shows once, after an update, a floating panel with what changed in this
// version, and remembers which version the user has seen.
//
// Two stored values (strings, in `store`):
//   "whatsNew.lastLaunchedVersion"  the version the launch check last settled
//   "whatsNew.lastSeenVersion"      the last version whose launch panel closed
// Versions are compared for equality only: any other version is new, an
// older one too.
//
// The launch check (presentIfNeeded) records the version on the very first
// run without showing anything; a later version with content for the
// interface language (or English) opens the panel, and the version counts
// as seen only when that panel is closed — by its button or by the window's
// close button. A version without content is recorded and not looked at
// again. The developer preview (showManually) always opens, with built-in
// content when there is none, and never touches the stored values.
//
// Main thread only; the store and the settings outlive the presenter.
class WhatsNewPresenter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WhatsNewPresenter)
public:
    static inline const QString kLastLaunchedVersionKey = QStringLiteral("whatsNew.lastLaunchedVersion");
    static inline const QString kLastSeenVersionKey = QStringLiteral("whatsNew.lastSeenVersion");

    // `version` gives the app's version (appVersionString unless replaced).
    WhatsNewPresenter(QSettings& store, AppSettings& settings, WhatsNewLibrary library = WhatsNewLibrary(),
                      std::function<QString()> version = {}, QObject* parent = nullptr);
    ~WhatsNewPresenter() override;

    void presentIfNeeded();
    void showManually();

    // Opens the panel (closing an open one first, unmarked); the content's
    // version is marked seen when it closes if `markSeenOnClose`.
    void present(const WhatsNewContent& content, bool markSeenOnClose);
    // Marks `version` seen when given, then closes the panel.
    void closeWindow(const std::optional<QString>& version);
    void markSeen(const QString& version);

    QWidget* window() const { return m_window; }
    std::optional<QString> versionToMarkAsSeenOnClose() const { return m_versionToMarkAsSeenOnClose; }

private:
    std::optional<WhatsNewContent> contentFor(const QString& version) const;
    void windowClosedByUser(QWidget* window);

    QSettings& m_store;
    AppSettings& m_settings;
    WhatsNewLibrary m_library;
    std::function<QString()> m_version;
    QPointer<QWidget> m_window;
    std::optional<QString> m_versionToMarkAsSeenOnClose;
};

} // namespace qrv
