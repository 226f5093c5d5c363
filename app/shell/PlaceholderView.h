// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <functional>

namespace qrv {

// The content of a window whose feature this version of the app does not
// have yet: it says so plainly, and offers at most one honest action.
class PlaceholderView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaceholderView)
public:
    PlaceholderView(const QString& heading, const QString& message, QWidget* parent = nullptr);

    // Adds a button that runs `action`.
    void addAction(const QString& title, std::function<void()> action);
};

} // namespace qrv
