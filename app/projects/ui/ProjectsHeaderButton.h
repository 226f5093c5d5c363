// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace qrv {

// A button of the projects window's header: a symbol (when given) and a
// short caption-size text, 8 px in from each side, 22 px high, on a faint
// accent fill while hovered; the bordered kind sits on the control colour
// inside a thin border. Disabled, symbol and text are drawn in the secondary
// colour. Where the header is narrow it can show its symbol only (its
// tooltip then still names it).
class ProjectsHeaderButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectsHeaderButton)
public:
    enum class Look { Plain, Bordered };

    explicit ProjectsHeaderButton(Look look = Look::Plain, QWidget* parent = nullptr);

    // The symbol, its size in pixels and its colour while enabled.
    void setSymbol(const QString& symbol, int size, const QColor& color);
    QString symbol() const { return m_symbol; }
    // The text's colour while enabled.
    void setTextColor(const QColor& color);
    void setSymbolOnly(bool symbolOnly);
    bool isSymbolOnly() const { return m_symbolOnly; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Look m_look;
    QString m_symbol;
    int m_symbolSize = 12;
    QColor m_symbolColor;
    QColor m_textColor;
    bool m_symbolOnly = false;
    bool m_hovered = false;
};

} // namespace qrv
