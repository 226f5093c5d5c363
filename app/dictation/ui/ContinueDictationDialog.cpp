// SPDX-License-Identifier: MIT
#include "dictation/ui/ContinueDictationDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace qrv {

ContinueDictationDialog::ContinueDictationDialog(ContinueDictationPrompt& prompt,
                                                 std::function<QWidget*()> parentWindow)
    : QObject(&prompt), m_prompt(prompt), m_parentWindow(std::move(parentWindow))
{}

ContinueDictationDialog::~ContinueDictationDialog()
{
    delete m_box.data();
}

void ContinueDictationDialog::show(const Texts& texts)
{
    delete m_box.data();
    QWidget* parent = m_parentWindow ? m_parentWindow() : nullptr;
    if (!parent)
        parent = QApplication::activeWindow();
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), texts.title, QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("continueDictationPrompt"));
    box->setInformativeText(texts.body);
    QPushButton* yes = box->addButton(texts.yes, QMessageBox::YesRole);
    yes->setObjectName(QStringLiteral("yes"));
    yes->setToolTip(texts.yes);
    QPushButton* no = box->addButton(texts.no, QMessageBox::NoRole);
    no->setObjectName(QStringLiteral("no"));
    no->setToolTip(texts.no);
    box->setDefaultButton(yes);
    box->setEscapeButton(yes); // Escape means: go on

    auto* countdown = new QLabel(texts.countdown, box);
    countdown->setObjectName(QStringLiteral("countdown"));
    countdown->setWordWrap(true);
    countdown->setMaximumWidth(320);
    countdown->setContentsMargins(8, 0, 0, 0);
    QFont small = countdown->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    countdown->setFont(small);
    countdown->setForegroundRole(QPalette::PlaceholderText);
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addWidget(countdown, grid->rowCount(), 0, 1, grid->columnCount());

    if (!parent)
        box->setWindowFlag(Qt::WindowStaysOnTopHint); // above the tray's own windows
    box->setAttribute(Qt::WA_DeleteOnClose);
    ContinueDictationPrompt* prompt = &m_prompt;
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [prompt, yes](QAbstractButton* button) { prompt->resolve(button == yes); });
    m_box = box;
    m_countdown = countdown;
    box->open();
    box->raise();
    box->activateWindow();
}

void ContinueDictationDialog::setCountdownText(const QString& text)
{
    if (m_countdown)
        m_countdown->setText(text);
}

void ContinueDictationDialog::close()
{
    if (m_box) {
        QMessageBox* box = m_box;
        m_box = nullptr;
        box->close();
    }
}

} // namespace qrv

#include "moc_ContinueDictationDialog.cpp"
