// SPDX-License-Identifier: MIT
#include "onboarding/ui/ThirdPartyNoticesView.h"

#include "onboarding/ui/SetupPieces.h"
#include "widgets/Palette.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

namespace qrv {

ThirdPartyNoticesView::ThirdPartyNoticesView(const QString& title, const QString& closeTitle, const QString& text,
                                             const QString& note, QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(560, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* titleLabel = new QLabel(title);
    applyTextStyle(titleLabel, TypeScale::Stepped::title3);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(20, 20, 20, 20);
    titleRow->addWidget(titleLabel);
    titleRow->addStretch(1);
    layout->addLayout(titleRow);
    if (!note.isEmpty()) {
        auto* noteLabel = new QLabel(note);
        noteLabel->setObjectName(QStringLiteral("noticesOriginalNote"));
        noteLabel->setWordWrap(true);
        applyTextStyle(noteLabel, TypeScale::Stepped::caption);
        setTextColor(noteLabel, Palette::secondary(nullptr));
        titleRow->setContentsMargins(20, 20, 20, 4);
        auto* noteRow = new QHBoxLayout;
        noteRow->setContentsMargins(20, 0, 20, 14);
        noteRow->addWidget(noteLabel, 1);
        layout->addLayout(noteRow);
    }

    auto divider = [] {
        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        return line;
    };
    layout->addWidget(divider());

    // The notices are Markdown: shown rendered, selectable, scrolling in
    // their own field (the licence texts' monospaced blocks scroll sideways
    // rather than widen the window).
    auto* body = new QTextEdit;
    body->setObjectName(QStringLiteral("noticesText"));
    body->setAccessibleName(title);
    body->setReadOnly(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    body->setFrameShape(QFrame::NoFrame);
    body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    body->document()->setDocumentMargin(16);
    body->setMarkdown(text);
    layout->addWidget(body, 1);
    layout->addWidget(divider());

    auto* close = new QPushButton(closeTitle);
    close->setObjectName(QStringLiteral("closeNotices"));
    close->setToolTip(closeTitle);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &ThirdPartyNoticesView::closeRequested);
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, &ThirdPartyNoticesView::closeRequested);
    }
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(16, 16, 16, 16);
    buttonRow->addStretch(1);
    buttonRow->addWidget(close);
    layout->addLayout(buttonRow);
}

QString ThirdPartyNoticesView::noticesText(const QString& fallback)
{
    QFile file(QStringLiteral(":/legal/THIRD_PARTY_NOTICES"));
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    const QString text = QString::fromUtf8(file.readAll());
    return text.trimmed().isEmpty() ? fallback : text;
}

} // namespace qrv

#include "moc_ThirdPartyNoticesView.cpp"
