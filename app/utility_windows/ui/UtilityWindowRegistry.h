// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace qrv {

// A titled, closable, minimisable top-level window that hosts one view of
// the registry. It says when it closes, by its close button or from code.
class UtilityWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UtilityWindow)
public:
    explicit UtilityWindow(QWidget* content);

    QWidget* content() const { return m_content; }

signals:
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* m_content;
};

// The one place that makes, keeps, places, brings forward and forgets the
// app's small auxiliary windows (help, the legal documents, the permissions
// sheet, the OpenAI-key help). Each is known by an id, and at most one
// window exists per id: asking again for an id whose window is on screen
// only centres it on the app's active or main window again and brings it
// forward. A window belongs to the registry from the moment it is made until
// it closes; callers keep at most a flag that it is open and close it by id.
//
// Placement: a window opens centred on the active window, else on the main
// window (when either is another visible window), else centred in its
// screen's available area, and is always clamped into that area.
//
// Main thread only.
class UtilityWindowRegistry final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UtilityWindowRegistry)
public:
    using ContentFactory = std::function<QWidget*()>;

    // The app's registry, living for the process.
    static UtilityWindowRegistry& shared();

    explicit UtilityWindowRegistry(QObject* parent = nullptr);
    // Windows still open are closed (their onClose runs).
    ~UtilityWindowRegistry() override;

    // The app's main window, tried as anchor after the active window.
    void setMainWindowProvider(std::function<QWidget*()> provider);

    // Shows the window for `id`. A visible one is re-centred and brought
    // forward; the new title, content and onClose are then dropped. One that
    // is registered but not visible (minimised) is closed first (its onClose
    // runs) and replaced. Otherwise a new window of `size` with `title` is
    // made around `content()` (called only then), given `minimumSize`, and
    // `onClose` runs once when it closes by any means.
    void present(const QString& id, const QString& title, std::optional<QSize> minimumSize, QSize size,
                 std::function<void()> onClose, const ContentFactory& content);

    // Closes the window under `id`, if any; an unknown id changes nothing.
    void close(const QString& id);

    bool isRegistered(const QString& id) const { return m_entries.contains(id); }
    UtilityWindow* window(const QString& id) const;
    QStringList ids() const { return m_entries.keys(); }

private:
    struct Entry {
        QPointer<UtilityWindow> window;
        std::function<void()> onClose;
    };

    QWidget* anchorFor(const QWidget* window) const;
    void place(QWidget* window, QWidget* anchor) const;
    void bringForward(QWidget* window) const;
    // Forgets `id` if `window` is still its window, then runs its onClose.
    void unregister(const QString& id, const UtilityWindow* window);

    QHash<QString, Entry> m_entries;
    std::function<QWidget*()> m_mainWindow;
};

} // namespace qrv
