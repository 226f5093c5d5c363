// SPDX-License-Identifier: MIT
#include "onboarding/ui/FirstRunSetupView.h"

#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "onboarding/ui/SetupPages.h"
#include "onboarding/ui/SetupPieces.h"
#include "onboarding/ui/ThirdPartyNoticesView.h"
#include "widgets/Palette.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace qrv {

using namespace SetupPieces;

namespace {

QString stepSymbol(SetupStep step)
{
    switch (step) {
    case SetupStep::welcome:
        return QStringLiteral("sparkles");
    case SetupStep::license:
        return QStringLiteral("doc.text");
    case SetupStep::permissions:
        return QStringLiteral("lock.shield");
    case SetupStep::mode:
        return QStringLiteral("slider.horizontal.3");
    case SetupStep::localModel:
        return QStringLiteral("internaldrive");
    case SetupStep::localDownload:
        return QStringLiteral("arrow.down.circle");
    case SetupStep::offerCloud:
        return QStringLiteral("cloud");
    case SetupStep::offerLocal:
        return QStringLiteral("internaldrive");
    case SetupStep::translation:
        return QStringLiteral("globe");
    case SetupStep::cloudKey:
        return QStringLiteral("key");
    case SetupStep::finish:
        return QStringLiteral("checkmark.circle");
    }
    return QString();
}

QFrame* divider(Qt::Orientation orientation)
{
    auto* line = new QFrame;
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::css(Palette::separator(nullptr))));
    return line;
}

} // namespace

FirstRunSetupView::FirstRunSetupView(FirstRunSetupParts parts, QWidget* parent) : QWidget(parent)
{
    m_setup = new FirstRunSetup(std::move(parts), this);
    setFixedSize(kSize);

    m_keyField = new QLineEdit;
    m_keyField->setObjectName(QStringLiteral("openAIKey"));
    m_keyField->setEchoMode(QLineEdit::Password);
    connect(m_keyField, &QLineEdit::textEdited, this, [this](const QString& value) { m_setup->setApiKeyInput(value); });
    m_pages = std::make_unique<SetupPages>(*m_setup, *m_keyField, [this] { openThirdPartyNotices(); });

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(12);
    header->addWidget(symbolLabel(QStringLiteral("wand.and.stars"), Palette::accent(this), 28));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    m_title = new QLabel;
    applyTextStyle(m_title, TypeScale::Stepped::title2);
    m_subtitle = new QLabel;
    applyTextStyle(m_subtitle, TypeScale::Stepped::caption);
    setTextColor(m_subtitle, Palette::secondary(this));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    root->addLayout(header);
    root->addWidget(divider(Qt::Horizontal));

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    m_sidebar = new QWidget;
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    m_sidebar->setFixedWidth(210);
    m_sidebar->setAutoFillBackground(true);
    m_sidebarLayout = new QVBoxLayout(m_sidebar);
    m_sidebarLayout->setContentsMargins(12, 12, 12, 12);
    m_sidebarLayout->setSpacing(6);
    body->addWidget(m_sidebar);
    body->addWidget(divider(Qt::Vertical));
    m_content = new QScrollArea;
    m_content->setFrameShape(QFrame::NoFrame);
    m_content->setWidgetResizable(true);
    m_content->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->addWidget(m_content, 1);
    root->addLayout(body, 1);
    root->addWidget(divider(Qt::Horizontal));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 14, 20, 14);
    footer->setSpacing(8);
    m_secondary = new QPushButton;
    m_secondary->setObjectName(QStringLiteral("secondary"));
    connect(m_secondary, &QPushButton::clicked, this, [this] { m_setup->performSecondaryAction(); });
    m_back = new QPushButton;
    m_back->setObjectName(QStringLiteral("back"));
    connect(m_back, &QPushButton::clicked, this, [this] { m_setup->goBack(); });
    m_primary = new QPushButton;
    m_primary->setObjectName(QStringLiteral("primary"));
    connect(m_primary, &QPushButton::clicked, this, [this] { m_setup->handlePrimaryAction(); });
    footer->addWidget(m_secondary);
    footer->addStretch(1);
    footer->addWidget(m_back);
    footer->addWidget(m_primary);
    root->addLayout(footer);

    // Return is the primary button's key on every page, the key field's too.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_primary->isEnabled() && !m_confirmation)
                m_setup->handlePrimaryAction();
        });
    }

    connect(m_setup, &FirstRunSetup::changed, this, &FirstRunSetupView::scheduleRefresh);
    connect(m_setup, &FirstRunSetup::focusKeyFieldRequested, this, [this] {
        // The key it holds (a rejected one, say) is selected: typing replaces
        // it, an arrow key mends it.
        QTimer::singleShot(0, m_keyField, [field = m_keyField] {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        });
    });
    refreshNow();
}

FirstRunSetupView::~FirstRunSetupView()
{
    // The page may hold the key field; it is the view's own.
    m_keyField->setParent(nullptr);
    delete m_keyField;
    if (m_noticesWindow)
        delete m_noticesWindow.data();
}

QString FirstRunSetupView::text(const char* key) const
{
    return localizedString(QString::fromLatin1(key), m_setup->parts().settings.interfaceLanguage());
}

void FirstRunSetupView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_appeared) {
        refreshNow();
        return;
    }
    m_appeared = true;
    m_setup->handleAppear();
    refreshNow();
}

void FirstRunSetupView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Light and dark follow the desktop's palette: the colours are the
    // pages' and the step list's own, so both are built again.
    if (event->type() == QEvent::PaletteChange) {
        m_pageState.reset();
        m_sidebarState.reset();
        scheduleRefresh();
    }
}

void FirstRunSetupView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hide the window manager makes (minimising) is no closing.
    if (!event->spontaneous() && m_appeared)
        m_setup->abandon();
}

void FirstRunSetupView::scheduleRefresh()
{
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    // A window no longer on screen draws nothing (a dropped one may outlive
    // the services it shows until its deletion comes round); showing it
    // again redraws it.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            refreshNow();
        else
            m_refreshScheduled = false;
    });
}

void FirstRunSetupView::refreshNow()
{
    m_refreshScheduled = false;
    m_title->setText(text("setup.title"));
    m_subtitle->setText(text("setup.subtitle"));
    if (window() != this)
        window()->setWindowTitle(text("setup.title"));
    refreshSidebar();
    refreshPage();
    refreshFooter();
    refreshConfirmations();
}

void FirstRunSetupView::refreshSidebar()
{
    const SidebarState state{m_setup->steps(), m_setup->step(), m_setup->parts().settings.interfaceLanguage()};
    if (m_sidebarState == state)
        return;
    m_sidebarState = state;
    while (QLayoutItem* item = m_sidebarLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QColor accent = Palette::accent(this);
    for (const SetupStep step : m_setup->steps()) {
        const bool current = step == m_setup->step();
        auto* row = new QFrame;
        row->setObjectName(QStringLiteral("stepRow"));
        row->setProperty("current", current);
        row->setStyleSheet(
            current ? QStringLiteral("QFrame#stepRow { background: %1; border-radius: 7px; }").arg(Palette::css(accent))
                    : QString());
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(10, 7, 10, 7);
        rowLayout->setSpacing(8);
        const QColor ink = current ? Palette::inkOnColor() : Palette::primary(this);
        QLabel* symbol = symbolLabel(stepSymbol(step), ink, 16);
        symbol->setFixedWidth(18);
        rowLayout->addWidget(symbol);
        auto* title = new QLabel(
            localizedString(setupStepTitleKey(step), m_setup->parts().settings.interfaceLanguage()));
        QFont font = title->font();
        font.setWeight(current ? QFont::DemiBold : QFont::Normal);
        title->setFont(font);
        setTextColor(title, ink);
        rowLayout->addWidget(title, 1);
        m_sidebarLayout->addWidget(row);
    }
    m_sidebarLayout->addStretch(1);
}

void FirstRunSetupView::refreshPage()
{
    const SetupStep step = m_setup->step();
    // The same page in the same state, changed only in how far a download
    // has come (its progress arrives many times a second): the page on
    // screen stays and only its bars move, so an open list, a pressed button
    // or the focus of the page is left as it is.
    SetupPageState state = m_pages->state(step);
    // The key field keeps the key as the setup holds it (a key the keyring
    // answered with late, an emptied field after a deletion).
    if (step == SetupStep::cloudKey && m_keyField->text() != m_setup->apiKeyInput())
        m_keyField->setText(m_setup->apiKeyInput());
    if (m_page && m_pageState && *m_pageState == state) {
        m_pages->updateProgress(m_page);
        return;
    }
    m_pageState = std::move(state);
    const bool keyFieldFocused = m_keyField->hasFocus();
    // The field's selection (a refused key, selected to be mended) outlives
    // the redraw as the field does.
    const int selectionStart = m_keyField->selectionStart();
    const int selectionLength = int(m_keyField->selectedText().size());
    // A control of the page that has the focus (a card chosen with Space or
    // through an assistive tool) keeps it in the new page when that page
    // has it again: the focus is not lost to each redraw.
    QString focusedName;
    if (QWidget* focused = QApplication::focusWidget();
        focused && focused != m_keyField && m_page && m_page->isAncestorOf(focused))
        focusedName = focused->objectName();
    // The key field outlives the pages.
    m_keyField->setParent(nullptr);
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);
    m_page = m_pages->build(*m_pageState);
    layout->addWidget(m_page);
    layout->addStretch(1);
    delete m_content->takeWidget();
    m_content->setWidget(holder);
    m_keyField->setVisible(step == SetupStep::cloudKey);
    if (keyFieldFocused && m_keyField->parent()) {
        m_keyField->setFocus(Qt::OtherFocusReason);
        if (selectionStart >= 0 && selectionLength > 0)
            m_keyField->setSelection(selectionStart, selectionLength);
    } else if (!focusedName.isEmpty()) {
        if (QWidget* again = m_page->findChild<QWidget*>(focusedName))
            again->setFocus(Qt::OtherFocusReason);
    }
}

void FirstRunSetupView::refreshFooter()
{
    const std::optional<QString> secondary = m_setup->secondaryActionTitle();
    m_secondary->setVisible(secondary.has_value());
    m_secondary->setText(secondary.value_or(QString()));
    m_secondary->setToolTip(m_secondary->text());
    m_back->setText(text("setup.back"));
    m_back->setToolTip(m_back->text());
    m_back->setEnabled(m_setup->canGoBack());
    m_primary->setText(m_setup->primaryActionTitle());
    m_primary->setToolTip(m_primary->text());
    m_primary->setEnabled(m_setup->isPrimaryActionEnabled());
    m_primary->setProperty("looksEnabled", m_setup->canContinue());
    stylePrimaryButton(m_primary, m_setup->canContinue());
}

void FirstRunSetupView::refreshConfirmations()
{
    if (m_confirmation)
        return;
    const bool skip = m_setup->showCloudKeySkipConfirmation();
    const bool cancel = m_setup->showLocalDownloadCancelConfirmation();
    if (!skip && !cancel)
        return;
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    FirstRunSetup* setup = m_setup;
    if (skip) {
        box->setObjectName(QStringLiteral("cloudKeySkipConfirmation"));
        box->setText(text("setup.cloud.skip_title"));
        box->setInformativeText(text("setup.cloud.skip_warning"));
        if (m_setup->supportsLocalModels()) {
            QPushButton* local = box->addButton(text("setup.cloud.skip_to_local"), QMessageBox::AcceptRole);
            connect(local, &QPushButton::clicked, setup, [setup] { setup->switchToLocalSetup(); });
        }
        QPushButton* stay = box->addButton(text("setup.cloud.continue_openai"), QMessageBox::RejectRole);
        box->setDefaultButton(stay);
        box->setEscapeButton(stay);
        connect(box, &QMessageBox::finished, setup, [setup] { setup->dismissCloudKeySkipConfirmation(); });
    } else {
        box->setObjectName(QStringLiteral("downloadCancelConfirmation"));
        box->setText(text("setup.local_download.cancel_title"));
        box->setInformativeText(
            text("setup.local_download.cancel_message").arg(m_setup->selectedWhisperModel().displayName()));
        QPushButton* stop = box->addButton(text("setup.local_download.stop"), QMessageBox::ActionRole);
        stop->setObjectName(QStringLiteral("stopDownload"));
        connect(stop, &QPushButton::clicked, setup, [setup] { setup->stopSelectedModelDownload(); });
        QPushButton* another = box->addButton(text("setup.local_download.choose_another"), QMessageBox::ActionRole);
        connect(another, &QPushButton::clicked, setup, [setup] { setup->chooseAnotherModel(); });
        QPushButton* openAI = box->addButton(text("setup.local_download.connect_openai"), QMessageBox::ActionRole);
        connect(openAI, &QPushButton::clicked, setup, [setup] { setup->connectOpenAIInstead(); });
        QPushButton* keep = box->addButton(text("setup.local_download.continue_download"), QMessageBox::RejectRole);
        box->setDefaultButton(keep);
        box->setEscapeButton(keep);
        connect(box, &QMessageBox::finished, setup, [setup] { setup->dismissLocalDownloadCancelConfirmation(); });
    }
    m_confirmation = box;
    box->open();
}

void FirstRunSetupView::openThirdPartyNotices()
{
    if (m_noticesWindow) {
        m_noticesWindow->show();
        m_noticesWindow->raise();
        m_noticesWindow->activateWindow();
        return;
    }
    const QString title = text("setup.license.third_party_button");
    const QString fallback = text("setup.license.third_party_text");
    const QString notices = ThirdPartyNoticesView::noticesText(fallback);
    // The shipped notices are the English original; another language's
    // window says so under its title.
    const bool englishOriginal = notices != fallback
                                 && m_setup->parts().settings.interfaceLanguage() != InterfaceLanguage::english;
    auto* window = new ThirdPartyNoticesView(title, text("close"), notices,
                                             englishOriginal ? text("legal.english_original") : QString());
    connect(window, &ThirdPartyNoticesView::closeRequested, this, &FirstRunSetupView::closeThirdPartyNotices);
    window->setObjectName(QStringLiteral("thirdPartyNoticesWindow"));
    window->setWindowFlag(Qt::Window);
    window->setWindowTitle(title);
    window->resize(720, 560);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(360, 280));
    }
    m_noticesWindow = window;
    window->show();
    window->raise();
    window->activateWindow();
}

void FirstRunSetupView::closeThirdPartyNotices()
{
    if (m_noticesWindow)
        m_noticesWindow->hide();
}

} // namespace qrv

#include "moc_FirstRunSetupView.cpp"
