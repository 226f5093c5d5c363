// SPDX-License-Identifier: MIT
#include "shell/mainview/DeveloperLogView.h"

#include "core/DeveloperLogStore.h"
#include "core/Localizer.h"
#include "platform/Clipboard.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace qrv {

DeveloperLogView::DeveloperLogView(DeveloperLogStore& store, InterfaceLanguage language, Clipboard& clipboard,
                                   QWidget* parent)
    : QWidget(parent), m_store(store), m_language(language), m_clipboard(clipboard)
{
    setObjectName(QStringLiteral("developerLogView"));
    setMinimumSize(620, 360);
    auto text = [language](const char* key) { return localizedString(QString::fromLatin1(key), language); };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(12, 12, 12, 12);
    auto* title = new QLabel(text("developer_logs"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    header->addWidget(title);
    header->addStretch(1);
    m_copy = new QPushButton(text("copy"), this);
    m_copy->setObjectName(QStringLiteral("developerLogCopy"));
    m_copy->setToolTip(m_copy->text());
    connect(m_copy, &QPushButton::clicked, this, [this] { copyAll(); });
    m_clear = new QPushButton(text("clear_all_history"), this);
    m_clear->setObjectName(QStringLiteral("developerLogClear"));
    m_clear->setToolTip(m_clear->text());
    connect(m_clear, &QPushButton::clicked, this, [this] { clearAll(); });
    header->addWidget(m_copy);
    header->addWidget(m_clear);
    column->addLayout(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    column->addWidget(line);
    m_editor = new QPlainTextEdit(this);
    m_editor->setReadOnly(true);
    m_editor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setToolTip(text("developer_logs"));
    auto* editorHost = new QVBoxLayout();
    editorHost->setContentsMargins(12, 12, 12, 12);
    editorHost->addWidget(m_editor);
    column->addLayout(editorHost, 1);
    connect(&m_store, &DeveloperLogStore::entriesChanged, this, [this] { reload(); });
    reload();
}

void DeveloperLogView::reload()
{
    const QString text = m_store.exportText();
    m_editor->setPlainText(text);
    m_copy->setEnabled(!text.isEmpty());
}

void DeveloperLogView::copyAll()
{
    auto data = std::make_unique<QMimeData>();
    data->setText(m_store.exportText());
    m_clipboard.setMimeData(std::move(data));
}

void DeveloperLogView::clearAll()
{
    m_store.setEntries({});
}

namespace {
QPointer<QWidget>& panelReference()
{
    static QPointer<QWidget> panel;
    return panel;
}
} // namespace

QWidget* developerLogPanel()
{
    return panelReference().data();
}

void closeDeveloperLogPanel()
{
    QPointer<QWidget>& panel = panelReference();
    if (!panel)
        return;
    panel->close();
    delete panel.data();
}

QWidget* showDeveloperLogPanel(InterfaceLanguage language, Clipboard& clipboard)
{
    QPointer<QWidget>& panel = panelReference();
    if (panel && panel->isVisible()) {
        panel->raise();
        panel->activateWindow();
        return panel;
    }
    closeDeveloperLogPanel();
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("developerLogPanel"));
    window->setWindowTitle(localizedString(QStringLiteral("developer_logs"), language));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DeveloperLogView(DeveloperLogStore::shared(), language, clipboard, window));
    window->resize(760, 520);
    if (const QScreen* screen = window->screen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    window->raise();
    window->activateWindow();
    panel = window;
    return window;
}

} // namespace qrv

#include "moc_DeveloperLogView.cpp"
