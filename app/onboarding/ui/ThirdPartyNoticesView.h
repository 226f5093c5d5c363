// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <functional>

namespace qrv {

// The content of the notices window opened from the agreement page: a
// title, the notices text (Markdown, shown rendered; selectable, scrolled)
// and a close button that
// answers Return; it asks the window that opened it to close it
// (closeRequested).
class ThirdPartyNoticesView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThirdPartyNoticesView)
public:
    // `note`, when not empty, is a line under the title (that the notices
    // are the English original).
    ThirdPartyNoticesView(const QString& title, const QString& closeTitle, const QString& text,
                          const QString& note = QString(), QWidget* parent = nullptr);

    // The notices the app ships (":/legal/THIRD_PARTY_NOTICES"), or
    // `fallback` when this build carries none.
    static QString noticesText(const QString& fallback);

signals:
    void closeRequested();
};

} // namespace qrv
