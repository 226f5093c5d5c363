// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "utility_windows/WhatsNewContent.h"
#include "utility_windows/WhatsNewLibrary.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace qrv {

class ClampedTextLabel;

// One item of the panel: a card with its title, its body, the links row
// (only when the item has links) and its media. The texts come from the
// content file and are shown as they are.
class WhatsNewItemView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WhatsNewItemView)
public:
    WhatsNewItemView(const WhatsNewItem& item, const WhatsNewLibrary& library, QWidget* parent = nullptr);

    // The links row, or nothing when the item has no links.
    QLabel* linksRow() const { return m_links; }

private:
    QLabel* m_links = nullptr;
};

// The what's-new panel's content: the heading (at most two lines) and the
// subtitle, the item cards in a scrolling column, and a button row whose one
// button ("whats_new.close", the default action: Return) asks the host to
// close the panel (closeRequested).
class WhatsNewView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WhatsNewView)
public:
    WhatsNewView(const WhatsNewContent& content, const QString& title, InterfaceLanguage language,
                 const WhatsNewLibrary& library, QWidget* parent = nullptr);

    ClampedTextLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QList<WhatsNewItemView*> itemViews() const;
    QPushButton* closeButton() const { return m_close; }

signals:
    void closeRequested();

private:
    ClampedTextLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace qrv
