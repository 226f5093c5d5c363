// SPDX-License-Identifier: MIT
#include "utility_windows/ui/WhatsNewPresenter.h"

#include "core/AppSettings.h"
#include "core/LocalizedText.h"
#include "utility_windows/ui/WhatsNewView.h"
#include "widgets/ScreenFit.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

namespace qrv {

namespace {

constexpr QSize kPanelSize(560, 620);

// The panel: titled and closable only, floating above other windows. It
// says when the user closes it with the window's own close button.
class WhatsNewPanel final : public QWidget {
public:
    explicit WhatsNewPanel(std::function<void()> closedByUser) : m_closedByUser(std::move(closedByUser))
    {
        setObjectName(QStringLiteral("qrv-whats-new-panel"));
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                       | Qt::WindowStaysOnTopHint);
        setWindowTitle(QString());
    }

    // From now on a close is the presenter's own.
    void detach() { m_closedByUser = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        if (auto closed = std::exchange(m_closedByUser, nullptr))
            closed();
    }

private:
    std::function<void()> m_closedByUser;
};

} // namespace

WhatsNewPresenter::WhatsNewPresenter(QSettings& store, AppSettings& settings, WhatsNewLibrary library,
                                     std::function<QString()> version, QObject* parent)
    : QObject(parent), m_store(store), m_settings(settings), m_library(std::move(library)),
      m_version(version ? std::move(version) : std::function<QString()>([] { return appVersionString(); }))
{}

WhatsNewPresenter::~WhatsNewPresenter()
{
    closeWindow(std::nullopt);
}

std::optional<WhatsNewContent> WhatsNewPresenter::contentFor(const QString& version) const
{
    if (auto content = m_library.loadContent(version, rawValue(m_settings.interfaceLanguage())))
        return content;
    return m_library.loadContent(version, QStringLiteral("en"));
}

void WhatsNewPresenter::presentIfNeeded()
{
    const QString version = m_version();
    const QVariant launched = m_store.value(kLastLaunchedVersionKey);
    if (!launched.isValid()) {
        // The first run that checks: nothing is new yet.
        m_store.setValue(kLastLaunchedVersionKey, version);
        m_store.sync();
        return;
    }
    if (launched.toString() == version)
        return;
    if (m_store.value(kLastSeenVersionKey).toString() == version && m_store.contains(kLastSeenVersionKey)) {
        m_store.setValue(kLastLaunchedVersionKey, version);
        m_store.sync();
        return;
    }
    const auto content = contentFor(version);
    if (!content) {
        m_store.setValue(kLastLaunchedVersionKey, version);
        m_store.sync();
        return;
    }
    present(*content, true);
}

void WhatsNewPresenter::showManually()
{
    const QString version = m_version();
    auto content = contentFor(version);
    present(content ? *content : WhatsNewLibrary::developerFallbackContent(version, m_settings.interfaceLanguage()),
            false);
}

void WhatsNewPresenter::present(const WhatsNewContent& content, bool markSeenOnClose)
{
    closeWindow(std::nullopt);
    m_versionToMarkAsSeenOnClose = markSeenOnClose ? std::optional<QString>(content.version) : std::nullopt;
    const InterfaceLanguage language = m_settings.interfaceLanguage();
    const QString title = whatsNewTitle(content.version, language);

    QPointer<WhatsNewPresenter> self(this);
    auto* panel = new WhatsNewPanel([self] {
        if (self)
            self->windowClosedByUser(self->m_window);
    });
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new WhatsNewView(content, title, language, m_library, panel);
    connect(view, &WhatsNewView::closeRequested, this, [this, version = content.version, markSeenOnClose] {
        closeWindow(markSeenOnClose ? std::optional<QString>(version) : std::nullopt);
    });
    layout->addWidget(view);
    panel->setFixedSize(kPanelSize);
    if (const QScreen* screen = panel->screen(); screen && !screen->availableGeometry().isEmpty())
        panel->move(ScreenFit::originCenteredOn(screen->availableGeometry(), kPanelSize, screen));
    m_window = panel;
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void WhatsNewPresenter::closeWindow(const std::optional<QString>& version)
{
    if (version)
        markSeen(*version);
    m_versionToMarkAsSeenOnClose.reset();
    if (QWidget* window = m_window) {
        m_window = nullptr;
        static_cast<WhatsNewPanel*>(window)->detach();
        window->close();
        window->deleteLater();
    }
}

void WhatsNewPresenter::markSeen(const QString& version)
{
    m_store.setValue(kLastSeenVersionKey, version);
    m_store.setValue(kLastLaunchedVersionKey, version);
    m_store.sync();
}

void WhatsNewPresenter::windowClosedByUser(QWidget* window)
{
    // The version is marked just after the close, not during it.
    QPointer<WhatsNewPresenter> self(this);
    QPointer<QWidget> closed(window);
    QTimer::singleShot(0, this, [self, closed] {
        if (!self)
            return;
        if (self->m_versionToMarkAsSeenOnClose)
            self->markSeen(*self->m_versionToMarkAsSeenOnClose);
        self->m_versionToMarkAsSeenOnClose.reset();
        if (self->m_window == closed) {
            self->m_window = nullptr;
            if (closed)
                closed->deleteLater();
        }
    });
}

} // namespace qrv

#include "moc_WhatsNewPresenter.cpp"
