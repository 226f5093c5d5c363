// SPDX-License-Identifier: MIT
#include "utility_windows/ui/LegalDocumentView.h"

#include "core/Localizer.h"
#include "widgets/Palette.h"
#include "widgets/TypeScale.h"
#include "widgets/ViewParts.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace qrv {

LegalDocumentView::LegalDocumentView(LegalDocument document, InterfaceLanguage language, const QString& path,
                                     QWidget* parent)
    : QWidget(parent), m_document(document)
{
    setObjectName(QStringLiteral("qrv-legal-view-") + rawValue(document));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    auto* title = new QLabel(localizedString(titleKey(document), language), this);
    applyTextStyle(title, TypeScale::Scaled::title3);
    header->addWidget(title);
    header->addStretch(1);
    root->addLayout(header);
    const LegalDocumentContent content = path.isEmpty() ? readLegalDocument(document) : readLegalDocument(path);
    m_state = content.state;
    // The licences are legal texts and stay in their original English; a
    // window in another language says so under its title.
    if (language != InterfaceLanguage::english && m_state != LegalDocumentContent::State::unavailable) {
        m_originalNote = new QLabel(localizedString(QStringLiteral("legal.english_original"), language), this);
        m_originalNote->setObjectName(QStringLiteral("qrv-legal-original-note"));
        m_originalNote->setWordWrap(true);
        applyTextStyle(m_originalNote, TypeScale::Scaled::caption);
        setTextColor(m_originalNote, Palette::secondary(this));
        header->setContentsMargins(16, 16, 16, 4);
        auto* note = new QHBoxLayout;
        note->setContentsMargins(16, 0, 16, 12);
        note->addWidget(m_originalNote, 1);
        root->addLayout(note);
    }
    root->addWidget(makeDivider(this));

    m_text = new QTextEdit(this);
    m_text->setObjectName(QStringLiteral("qrv-legal-text"));
    m_text->setAccessibleName(title->text());
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setLineWrapMode(QTextEdit::WidgetWidth);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->document()->setDocumentMargin(16);
    if (m_state == LegalDocumentContent::State::unavailable) {
        m_text->setPlainText(localizedString(QStringLiteral("legal.document_unavailable"), language));
    } else if (document == LegalDocument::thirdPartyNotices) {
        // Rendered: raw '#' and '```' lines read as noise to anyone but a developer.
        m_text->setFont(font());
        m_text->setMarkdown(content.text);
    } else {
        m_text->setPlainText(content.text);
    }
    root->addWidget(m_text, 1);
    root->addWidget(makeDivider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->addStretch(1);
    const QString closeText = localizedString(QStringLiteral("close"), language);
    m_close = makeButton(closeText, ButtonSize::regular, this);
    m_close->setObjectName(QStringLiteral("qrv-legal-close"));
    footer->addWidget(m_close);
    root->addLayout(footer);
    makeDefaultAction(this, m_close);
    connect(m_close, &QPushButton::clicked, this, &LegalDocumentView::closeRequested);
}

QString LegalDocumentView::documentText() const
{
    // The text as shown, no-break spaces kept (toPlainText() would turn them
    // into plain ones), with a line break between paragraphs.
    QString text = m_text->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace qrv

#include "moc_LegalDocumentView.cpp"
