// SPDX-License-Identifier: MIT
#include "settings/ui/SettingsView.h"

#include "capture/AudioRecorder.h"
#include "capture/WhisperModelStore.h"
#include "core/AppNavigator.h"
#include "core/AppSettings.h"
#include "core/LocalizedText.h"
#include "core/Localizer.h"
#include "core/LoginItemSetting.h"
#include "core/OpenAIKeyEntry.h"
#include "dictation/QuickInsertPanel.h"
#include "permissions/PermissionsService.h"
#include "processing/TranscriptionFilterStore.h"
#include "processing/TranslationModelStore.h"
#include "settings/ui/DeveloperPage.h"
#include "settings/ui/DeveloperUnlock.h"
#include "settings/ui/GeneralPage.h"
#include "settings/ui/HotkeysPage.h"
#include "settings/ui/HoverHighlightButton.h"
#include "settings/ui/MicrophonePage.h"
#include "settings/ui/ProjectsPage.h"
#include "settings/ui/SettingsReset.h"
#include "settings/ui/SettingsSection.h"
#include "settings/ui/SpeechRecognitionPage.h"
#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TypeScale.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <utility>

namespace qrv {

namespace {

constexpr SettingsPage kListedPages[] = {SettingsPage::general, SettingsPage::speechRecognition,
                                         SettingsPage::microphone, SettingsPage::hotkeys, SettingsPage::projects};

QFrame* divider(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, Palette::separator(parent));
    line->setPalette(palette);
    return line;
}

// A page row: white on the accent colour when selected.
TextHoverButton::Look rowLook(bool selected)
{
    TextHoverButton::Look look;
    if (selected) {
        look.ink = [](const QWidget*) { return Palette::inkOnColor(); };
        look.fill = [](const QWidget* w) { return Palette::accent(w); };
    } else {
        look.ink = [](const QWidget* w) { return Palette::primary(w); };
    }
    look.weight = QFont::DemiBold;
    look.stretch = true;
    return look;
}

// Empties a layout. The widgets go on a later turn: the click that asked for
// the rebuild may still be running in one of them.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* child = item->layout())
            clearLayout(child);
        delete item;
    }
}

} // namespace

struct SettingsView::PageEntry {
    SettingsPage page;
    // The localisation key of its title (sidebar row and header).
    const char* titleKey;
    QWidget* (SettingsView::*make)();
};

const SettingsView::PageEntry& SettingsView::pageEntry(SettingsPage page)
{
    static const PageEntry kPages[] = {
        {SettingsPage::general, "general_settings", &SettingsView::makeGeneralPage},
        {SettingsPage::speechRecognition, "speech_recognition", &SettingsView::makeSpeechRecognitionPage},
        {SettingsPage::microphone, "microphone", &SettingsView::makeMicrophonePage},
        {SettingsPage::hotkeys, "hotkeys", &SettingsView::makeHotkeysPage},
        {SettingsPage::projects, "projects", &SettingsView::makeProjectsPage},
        {SettingsPage::developer, "developer_settings", &SettingsView::makeDeveloperPage},
    };
    for (const PageEntry& entry : kPages) {
        if (entry.page == page)
            return entry;
    }
    return kPages[0];
}

SettingsView::SettingsView(SettingsViewParts parts, SettingsPage initialPage, QWidget* parent)
    : QWidget(parent), m_parts(std::move(parts)), m_keyEntry(std::make_unique<OpenAIKeyEntry>(m_parts.openAIKey)),
      m_reset(std::make_unique<SettingsReset>(SettingsReset::Parts{m_parts.settings, m_parts.history, m_parts.rules,
                                                                   m_parts.whisperModels, m_parts.whisperService,
                                                                   m_parts.translation})),
      m_unlock(new DeveloperUnlock(m_parts.settings, this)), m_selected(initialPage)
{
    setObjectName(QStringLiteral("qrv-settings-view"));
    setMinimumSize(kWidth, kMinimumHeight);
    setMaximumSize(kWidth, kHeight);
    resize(kWidth, kHeight);
    m_keyEntry->loadStoredKey();
    // The rules as the file holds them now: what an earlier window left
    // blank or untrimmed comes back as it was saved.
    m_parts.rules.reload();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    build();

    connect(&m_parts.settings, &AppSettings::interfaceLanguageChanged, this, [this] {
        build();
        syncPinnedFilesPanel();
    });
    connect(&m_parts.settings, &AppSettings::developerModeEnabledChanged, this, [this] { syncPinnedFilesPanel(); });
    connect(&m_parts.settings, &AppSettings::developerShowPinnedFilesPanelChanged, this,
            [this] { syncPinnedFilesPanel(); });
    // The level meter listens to the chosen device while the window is
    // shown, and again after each dictation (a recording takes the input
    // over and leaves the meter at rest). The restart waits a turn: a stop
    // inside a new start must not reopen the meter.
    connect(&m_parts.settings, &AppSettings::selectedMicrophoneUIDChanged, this, [this] { startMonitoring(); });
    connect(
        &m_parts.recorder, &AudioRecorder::recordingStopped, this, [this] { startMonitoring(); }, Qt::QueuedConnection);
    connect(&m_parts.settings, &AppSettings::developerModeUnlockedChanged, this, [this](bool unlocked) {
        if (!unlocked)
            m_unlock->reset();
        rebuildSidebar();
        if (!unlocked && m_selected == SettingsPage::developer)
            selectPage(SettingsPage::general);
    });
}

SettingsView::~SettingsView() = default;

QString SettingsView::text(const char* key) const
{
    return localizedString(QString::fromLatin1(key), m_parts.settings.interfaceLanguage());
}

QString SettingsView::versionText(const QString& displayName, const QString& version)
{
    QString shown = version.trimmed();
    if (shown.isEmpty())
        shown = QStringLiteral("vunknown");
    else if (!shown.startsWith(QLatin1Char('v'), Qt::CaseInsensitive))
        shown.prepend(QLatin1Char('v'));
    return displayName + QStringLiteral(" (") + shown + QLatin1Char(')');
}

void SettingsView::build()
{
    auto* root = static_cast<QVBoxLayout*>(layout());
    clearLayout(root);
    m_pageRows.clear();
    m_actionEntries.clear();

    m_mainRow = new QWidget(this);
    auto* mainRow = new QHBoxLayout(m_mainRow);
    mainRow->setContentsMargins(0, 0, 0, 0);
    mainRow->setSpacing(0);

    // Sidebar: the page list and actions, then the version and update row.
    auto* sidebar = new QWidget(m_mainRow);
    sidebar->setObjectName(QStringLiteral("qrv-settings-sidebar"));
    sidebar->setFixedWidth(250);
    sidebar->setAutoFillBackground(true);
    QPalette sidebarPalette = sidebar->palette();
    sidebarPalette.setColor(QPalette::Window, Palette::windowBackground(this));
    sidebar->setPalette(sidebarPalette);
    auto* sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    sidebarLayout->setSpacing(8);
    auto* sidebarScroll = new QScrollArea(sidebar);
    sidebarScroll->setFrameShape(QFrame::NoFrame);
    sidebarScroll->setWidgetResizable(true);
    sidebarScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sidebarList = new QWidget(sidebarScroll);
    m_sidebarList->setAutoFillBackground(false);
    m_sidebarLayout = new QVBoxLayout(m_sidebarList);
    m_sidebarLayout->setContentsMargins(8, 14, 8, 12);
    m_sidebarLayout->setSpacing(3);
    sidebarScroll->setWidget(m_sidebarList);
    sidebarScroll->viewport()->setAutoFillBackground(false);
    sidebarLayout->addWidget(sidebarScroll, 1);

    // The version over the update button: side by side, a longer button
    // text (Russian, Ukrainian) would squeeze the version out of sight.
    auto* updateRow = new QVBoxLayout;
    updateRow->setContentsMargins(14, 0, 12, 16);
    updateRow->setSpacing(2);
    m_version = SettingsLabels::caption(versionText(appDisplayName(), appVersionString()), Palette::secondary(this),
                                        sidebar);
    m_version->setObjectName(QStringLiteral("qrv-settings-version"));
    m_version->setWordWrap(false);
    updateRow->addWidget(m_version, 0);
    TextHoverButton::Look updateLook;
    updateLook.ink = [](const QWidget* w) { return Palette::accent(w); };
    updateLook.textPixelSize = 11;
    updateLook.padding = QMargins(3, 2, 3, 2);
    m_updateButton = new TextHoverButton(text("update_now"), updateLook, 4, HoverTint::accent, sidebar);
    m_updateButton->setObjectName(QStringLiteral("qrv-settings-update-now"));
    m_updateButton->setToolTip(text("update_now"));
    connect(m_updateButton, &QAbstractButton::clicked, this, [this] { m_parts.navigator.checkForUpdates(); });
    updateRow->addWidget(m_updateButton, 0, Qt::AlignLeft);
    sidebarLayout->addLayout(updateRow);
    mainRow->addWidget(sidebar);
    mainRow->addWidget(divider(Qt::Vertical, m_mainRow));

    // Content column: the header, then the page in a scrolling form.
    auto* content = new QWidget(m_mainRow);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 18, 24, 18);
    header->setSpacing(8);
    const QFont titleFont = styledFont(font(), TypeScale::title);
    m_headerPrefix = new QLabel(text("settings"), content);
    m_headerPrefix->setFont(titleFont);
    QPalette secondary = m_headerPrefix->palette();
    secondary.setColor(QPalette::WindowText, Palette::secondary(this));
    m_headerPrefix->setPalette(secondary);
    header->addWidget(m_headerPrefix);
    auto* chevron = new QLabel(content);
    chevron->setPixmap(
        symbolPixmap(QStringLiteral("chevron.right"), Palette::secondary(this), 11, devicePixelRatioF()));
    header->addWidget(chevron);
    m_headerTitle = new QLabel(content);
    m_headerTitle->setObjectName(QStringLiteral("qrv-settings-title"));
    m_headerTitle->setFont(titleFont);
    header->addWidget(m_headerTitle);
    header->addStretch(1);
    contentLayout->addLayout(header);
    m_scroll = new QScrollArea(content);
    m_scroll->setObjectName(QStringLiteral("qrv-settings-form"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    contentLayout->addWidget(m_scroll, 1);
    mainRow->addWidget(content, 1);
    root->addWidget(m_mainRow, 1);

    root->addWidget(divider(Qt::Horizontal, this));
    auto* footerWidget = new QWidget(this);
    auto* footer = new QHBoxLayout(footerWidget);
    footer->setContentsMargins(18, 12, 18, 12);
    TextHoverButton::Look linkLook;
    linkLook.ink = [](const QWidget* w) { return Palette::accent(w); };
    linkLook.textPixelSize = 13;
    linkLook.padding = QMargins(6, 3, 6, 3);
    m_website = new TextHoverButton(text("visit_website"), linkLook, 4, HoverTint::accent, footerWidget);
    m_website->setObjectName(QStringLiteral("qrv-settings-website"));
    m_website->setToolTip(m_parts.website);
    m_website->setVisible(!m_parts.website.isEmpty());
    connect(m_website, &QAbstractButton::clicked, this, [this] {
        if (!m_parts.website.isEmpty())
            emit websiteRequested(m_parts.website);
    });
    footer->addWidget(m_website);
    footer->addStretch(1);
    m_close = new QPushButton(text("close"), footerWidget);
    m_close->setObjectName(QStringLiteral("qrv-settings-close"));
    m_close->setToolTip(text("close"));
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &SettingsView::closeWindow);
    footer->addWidget(m_close);
    root->addWidget(footerWidget);

    rebuildSidebar();
    refreshUpdateRow();
    rebuildPage();
}

void SettingsView::rebuildSidebar()
{
    clearLayout(m_sidebarLayout);
    m_pageRows.clear();
    m_actionEntries.clear();
    QList<SettingsPage> pages(std::begin(kListedPages), std::end(kListedPages));
    if (m_parts.settings.developerModeUnlocked())
        pages << SettingsPage::developer;
    for (SettingsPage page : pages) {
        const bool selected = page == m_selected;
        const TextHoverButton::Look look = rowLook(selected);
        const QString title = localizedString(QString::fromLatin1(pageEntry(page).titleKey),
                                              m_parts.settings.interfaceLanguage());
        auto* row = new TextHoverButton(title, look, 7, HoverTint::primary, m_sidebarList);
        row->setObjectName(QStringLiteral("qrv-settings-page-") + settingsPageRawValue(page));
        row->setToolTip(title);
        // The rows are one exclusive choice: assistive tools read them as
        // radio buttons, and checking one by any means (a click, Space, the
        // arrow keys, an accessibility action) shows its page.
        row->setCheckable(true);
        row->setChecked(selected);
        row->setAutoExclusive(true);
        row->setHighlightEnabled(!selected);
        connect(row, &QAbstractButton::toggled, this, [this, page](bool checked) {
            if (checked && page != m_selected)
                selectPage(page);
        });
        m_sidebarLayout->addWidget(row);
        m_pageRows << row;
    }
    m_sidebarLayout->addSpacing(8);
    m_sidebarLayout->addWidget(divider(Qt::Horizontal, m_sidebarList));
    m_sidebarLayout->addSpacing(8);
    struct Entry {
        const char* key;
        const char* help;
        QString symbol;
        std::function<void()> action;
    };
    QList<Entry> entries;
    entries << Entry{"onboarding.repeat", "onboarding.repeat.help", QString(), [this] {
                         m_parts.navigator.repeatMainOnboarding();
                         closeWindow();
                     }};
    entries << Entry{"feedback.open", "feedback.open", QString(), [this] { m_parts.navigator.showFeedback(); }};
    entries << Entry{"help", "help", QString(), [this] { m_parts.navigator.showHelp(); }};
    entries << Entry{"check_for_updates", "check_for_updates", QStringLiteral("arrow.triangle.2.circlepath"),
                     [this] { m_parts.navigator.checkForUpdates(); }};
    for (const Entry& entry : entries) {
        TextHoverButton::Look look;
        look.ink = [](const QWidget* w) { return Palette::primary(w); };
        look.symbol = entry.symbol;
        look.weight = QFont::DemiBold;
        look.stretch = true;
        auto* button = new TextHoverButton(text(entry.key), look, 7, HoverTint::primary, m_sidebarList);
        button->setObjectName(QStringLiteral("qrv-settings-action-") + QString::fromLatin1(entry.key));
        button->setProperty("entryKey", QString::fromLatin1(entry.key));
        button->setToolTip(text(entry.help));
        connect(button, &QAbstractButton::clicked, this, entry.action);
        m_sidebarLayout->addWidget(button);
        m_actionEntries << button;
    }
    m_sidebarLayout->addStretch(1);
}

void SettingsView::refreshUpdateRow()
{
    if (m_updateButton)
        m_updateButton->setVisible(m_updateAvailable);
}

void SettingsView::setUpdateAvailable(bool available)
{
    m_updateAvailable = available;
    refreshUpdateRow();
}

void SettingsView::selectPage(SettingsPage page)
{
    m_selected = page;
    for (TextHoverButton* row : std::as_const(m_pageRows)) {
        const bool selected = row->objectName() == QStringLiteral("qrv-settings-page-") + settingsPageRawValue(page);
        row->setLook(rowLook(selected));
        // An exclusive row cannot be unchecked on its own; the unlisted
        // developer page leaves every row unchecked.
        row->setAutoExclusive(false);
        row->setChecked(selected);
        row->setAutoExclusive(true);
        row->setHighlightEnabled(!selected);
    }
    rebuildPage();
}

void SettingsView::rebuildPage()
{
    m_headerTitle->setText(
        localizedString(QString::fromLatin1(pageEntry(m_selected).titleKey), m_parts.settings.interfaceLanguage()));
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("qrv-settings-page-holder"));
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(24, 4, 24, 24);
    m_page = makePage(m_selected);
    layout->addWidget(m_page);
    layout->addStretch(1);
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(holder);
}

QWidget* SettingsView::makePage(SettingsPage page)
{
    QWidget* result = (this->*pageEntry(page).make)();
    result->setObjectName(QStringLiteral("qrv-page-") + settingsPageRawValue(page));
    return result;
}

QWidget* SettingsView::makeGeneralPage()
{
    return new GeneralPage({m_parts.settings, m_parts.loginItem, m_parts.sounds, m_parts.permissions,
                            m_parts.analytics},
                           m_parts.settings.interfaceLanguage());
}

QWidget* SettingsView::makeSpeechRecognitionPage()
{
    // The models' states are read again whenever the page is shown.
    m_parts.whisperModels.refreshModelStates();
    m_parts.translation.refreshModelStates();
    // So are the models marked missing on the server: one it has gained is
    // offered again.
    m_parts.whisperModels.askHubAgainAboutMissing();
    auto* page = new SpeechRecognitionPage({m_parts.settings, m_parts.openAIKey, *m_keyEntry, m_parts.whisperModels,
                                            m_parts.whisperService, m_parts.translation, m_parts.profile,
                                            m_parts.confirm, &m_parts.rules, &m_parts.history, m_parts.analytics,
                                            m_parts.runAfter},
                                           m_parts.settings.interfaceLanguage());
    connect(page, &SpeechRecognitionPage::keyHelpRequested, this, [this] { m_parts.navigator.showOpenAIKeyHelp(); });
    return page;
}

QWidget* SettingsView::makeMicrophonePage()
{
    return new MicrophonePage(m_parts.settings, m_parts.recorder, m_parts.settings.interfaceLanguage());
}

QWidget* SettingsView::makeHotkeysPage()
{
    return new HotkeysPage({m_parts.settings, m_parts.runningApplications, m_parts.applicationIcon},
                           m_parts.settings.interfaceLanguage());
}

QWidget* SettingsView::makeProjectsPage()
{
    return new ProjectsPage(m_parts.navigator, m_parts.settings.interfaceLanguage());
}

QWidget* SettingsView::makeDeveloperPage()
{
    auto* page = new DeveloperPage({m_parts.settings, m_parts.navigator}, m_parts.settings.interfaceLanguage());
    connect(page, &DeveloperPage::developerLogRequested, this, &SettingsView::developerLogRequested);
    connect(page, &DeveloperPage::resetRequested, this, &SettingsView::requestReset);
    return page;
}

void SettingsView::requestReset()
{
    Confirmation question;
    question.title = text("developer.reset_settings.confirm_title");
    question.message = text("developer.reset_settings.confirm_message");
    question.cancelTitle = text("cancel");
    question.destructiveTitle = text("developer.reset_settings.button");
    QPointer<SettingsView> self(this);
    question.onConfirm = [self] {
        if (!self)
            return;
        emit self->resettingAllSettings();
        self->m_reset->run();
        self->m_keyEntry->loadStoredKey();
        self->selectPage(SettingsPage::general);
        // The shell drops this window and opens the first-run setup.
        self->m_parts.navigator.showSetup();
    };
    question.onCancel = [] {};
    m_parts.confirm(window(), std::move(question));
}

void SettingsView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        closeWindow();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsView::closeWindow()
{
    if (isSignalConnected(QMetaMethod::fromSignal(&SettingsView::closeRequested)))
        emit closeRequested();
    else
        window()->close();
}

TextHoverButton* SettingsView::pageRow(SettingsPage page) const
{
    const QString name = QStringLiteral("qrv-settings-page-") + settingsPageRawValue(page);
    for (TextHoverButton* row : m_pageRows)
        if (row->objectName() == name)
            return row;
    return nullptr;
}

TextHoverButton* SettingsView::actionEntry(const QString& key) const
{
    for (TextHoverButton* entry : m_actionEntries)
        if (entry->property("entryKey").toString() == key)
            return entry;
    return nullptr;
}

void SettingsView::syncPinnedFilesPanel()
{
    if (!m_parts.pinnedFilesPanel)
        return;
    if (m_parts.settings.developerModeEnabled() && m_parts.settings.developerShowPinnedFilesPanel())
        m_parts.pinnedFilesPanel->show(m_parts.settings.interfaceLanguage(), [](const PinnedProjectFile&, bool) {});
    else
        m_parts.pinnedFilesPanel->close();
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_unlock->start();
    syncPinnedFilesPanel();
    m_parts.recorder.refreshAvailableMicrophones();
    startMonitoring();
    // The login entry and the permissions can change while the window is
    // away (another tool, the desktop's settings): read them again each time
    // it appears, so the General page never shows a stale state.
    if (m_parts.loginItem)
        m_parts.loginItem->refresh();
    if (m_parts.permissions)
        m_parts.permissions->refresh();
}

void SettingsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_unlock->stop();
    m_parts.recorder.stopMonitoring(true);
}

void SettingsView::startMonitoring()
{
    // A recording has the input; the meter takes it back when it stops.
    if (!isVisible() || m_parts.recorder.isRecording())
        return;
    m_parts.recorder.startMonitoring(m_parts.settings.selectedMicrophoneUID().value_or(QString()));
}

} // namespace qrv

#include "moc_SettingsView.cpp"
