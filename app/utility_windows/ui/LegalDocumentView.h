// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "utility_windows/LegalDocument.h"

#include <QWidget>

class QLabel;
class QTextEdit;
class QPushButton;

namespace qrv {

// One legal document in its window: its title, the whole text in a
// selectable, scrolling field, and Close (the default action). The licence
// is plain monospaced text; the notices are Markdown and shown rendered
// (headings, paragraphs, the licence texts in monospaced blocks).
// The language and the text are fixed when the view is made; a document
// that cannot be read shows the "legal.document_unavailable" text instead.
// Close asks the host to close the window (closeRequested).
class LegalDocumentView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LegalDocumentView)
public:
    // `path` is where the text is read from: the document's resource unless
    // given.
    LegalDocumentView(LegalDocument document, InterfaceLanguage language, const QString& path = QString(),
                      QWidget* parent = nullptr);

    LegalDocument document() const { return m_document; }
    // Whether the document could be read, or the window says it could not.
    LegalDocumentContent::State documentState() const { return m_state; }
    QString documentText() const;
    QTextEdit* textField() const { return m_text; }
    QPushButton* closeButton() const { return m_close; }
    // The line saying the text is the English original, or null where none
    // is shown (an English window, or a document that could not be read).
    QLabel* originalNote() const { return m_originalNote; }

signals:
    void closeRequested();

private:
    LegalDocument m_document;
    LegalDocumentContent::State m_state = LegalDocumentContent::State::unavailable;
    QTextEdit* m_text = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_originalNote = nullptr;
};

} // namespace qrv
