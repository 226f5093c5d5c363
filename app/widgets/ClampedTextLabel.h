// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace qrv {

// Wrapped plain text shown in at most a number of lines; the last shown line
// ends in an ellipsis when the text goes on. Its height follows its width.
class ClampedTextLabel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClampedTextLabel)
public:
    ClampedTextLabel(QString text, int maximumLines, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // The lines shown at a width, the last one elided when cut.
    QStringList visibleLines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    int m_maximumLines;
};

} // namespace qrv
