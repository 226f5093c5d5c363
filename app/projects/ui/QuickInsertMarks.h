// SPDX-License-Identifier: MIT
#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QString>
#include <QVariantAnimation>

#include <optional>

class QWidget;

namespace qrv {

// What the panel marks as just inserted: a file and which of its two
// buttons inserted it.
struct QuickInsertFeedback {
    QString relativePath;
    bool insertFullPath = false;
    friend bool operator==(const QuickInsertFeedback&, const QuickInsertFeedback&) = default;
};

// The "inserted" check marks of the quick-insert panel: the file and button
// the last pick marks, and how far its mark, and the one it replaced, have
// come in or gone. A new mark comes in over 0.18 s with an ease-out while the
// mark it replaces goes with it; a mark taken away goes over 0.22 s with an
// ease-in. Marking the file and button already marked changes nothing.
//
// Rows read the progress of their own two marks and hear of every step by
// `changed`, so a row built in the middle of a fade (scrolled into view, or
// in a list built anew) joins it where it is. With reduced motion, or while
// `view` is not shown, each change applies at once.
//
// Main thread only; owned by (and a child of) the panel's view.
class QuickInsertMarks final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickInsertMarks)
public:
    static constexpr int kComeInMilliseconds = 180;
    static constexpr QEasingCurve::Type kComeInEasing = QEasingCurve::OutCubic;
    static constexpr int kGoMilliseconds = 220;
    static constexpr QEasingCurve::Type kGoEasing = QEasingCurve::InCubic;

    explicit QuickInsertMarks(QWidget* view);

    // The mark set last and not yet taken away.
    const std::optional<QuickInsertFeedback>& current() const { return m_current.feedback; }
    // Marks a new pick; the mark of another file or button goes.
    void mark(const QuickInsertFeedback& feedback);
    // Takes the current mark away.
    void clear();
    // How far the mark of this file's button has come: 0 (none) to 1 (shown).
    qreal progress(const QString& relativePath, bool insertFullPath) const;
    // Whether this file's button carries a mark now, coming, shown or going.
    bool isShown(const QString& relativePath, bool insertFullPath) const;

    // For tests: the fades of the current mark and of the one going, to
    // check and to drive with setCurrentTime.
    QVariantAnimation& comingIn() { return m_current.fade; }
    QVariantAnimation& going() { return m_going.fade; }
    const std::optional<QuickInsertFeedback>& goingMark() const { return m_going.feedback; }

signals:
    // After every change and every step of a fade.
    void changed();

private:
    struct Mark {
        std::optional<QuickInsertFeedback> feedback;
        qreal value = 0.0;
        QVariantAnimation fade;
    };
    void fade(Mark& mark, qreal from, qreal to, int milliseconds, QEasingCurve::Type easing);
    bool isShownNow() const;

    QWidget* m_view;
    Mark m_current;
    Mark m_going;
    bool m_reconfiguring = false;
};

} // namespace qrv
