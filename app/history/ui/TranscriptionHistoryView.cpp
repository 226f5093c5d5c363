// SPDX-License-Identifier: MIT
#include "history/ui/TranscriptionHistoryView.h"

#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "history/TranscriptionHistoryStore.h"
#include "history/ui/DeleteHistoryItemConfirmation.h"
#include "history/ui/TranscriptionTextView.h"
#include "widgets/ActionButton.h"
#include "widgets/ClampedTextLabel.h"
#include "widgets/Motion.h"
#include "widgets/Palette.h"
#include "widgets/SeparatorRule.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qrv {
namespace {

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// Nine fixed bars standing in for the waveform of a recording whose
// recognition gave no text.
class StaticWaveformPlaceholder final : public QWidget {
public:
    explicit StaticWaveformPlaceholder(QWidget* parent) : QWidget(parent) { setFixedHeight(22); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        static constexpr double kBars[] = {0.35, 0.7, 0.45, 0.9, 0.55, 0.8, 0.4, 0.65, 0.3};
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::withAlpha(Palette::secondary(this), 0.45));
        double x = 0;
        for (double bar : kBars) {
            const double h = bar * 22.0;
            painter.drawRoundedRect(QRectF(x, (height() - h) / 2.0, 3, h), 1.5, 1.5);
            x += 6;
        }
    }
};

// The text side of a card: one button over its whole rectangle.
class HistoryTextArea final : public QAbstractButton {
public:
    explicit HistoryTextArea(QWidget* parent) : QAbstractButton(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(100, 20); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(40, 20); }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return layout() ? layout()->totalHeightForWidth(width) : -1; }

protected:
    void paintEvent(QPaintEvent*) override {}
};

// The "copied" mark of a card: a green check and the word, fading in when
// shown and out when hidden; it leaves the screen once it has faded out.
class CopiedMark final : public QLabel {
public:
    CopiedMark(const QString& text, QWidget* card)
        : QLabel(card),
          m_fade(new AnimatedFlag(this, TranscriptionHistoryView::kCopiedFadeMilliseconds, QEasingCurve::InOutQuad))
    {
        setObjectName(QStringLiteral("historyCopiedLabel"));
        setText(QStringLiteral("✓ ") + text);
        QFont font = this->font();
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        setFont(font);
        setStyleSheet(QStringLiteral("color: %1;").arg(Palette::css(Palette::green())));
        adjustSize();
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* look = new QGraphicsOpacityEffect(this);
        look->setOpacity(0.0);
        setGraphicsEffect(look);
        m_fade->setRepaintsWidget(false);
        connect(m_fade, &AnimatedFlag::valueChanged, this, [this, look](qreal value) {
            look->setOpacity(value);
            if (value <= 0.0 && !m_fade->isOn())
                hide();
        });
        hide();
    }
    ~CopiedMark() override
    {
        // The fade goes first: hiding during QWidget's destructor would
        // otherwise end it into this already-destroyed mark.
        delete m_fade;
    }

    // Fades the mark in (shown at once when `animated` is false).
    void appear(bool animated)
    {
        show();
        if (animated)
            m_fade->setOn(true);
        else
            m_fade->setOnImmediately(true);
        static_cast<QGraphicsOpacityEffect*>(graphicsEffect())->setOpacity(m_fade->value());
    }
    void disappear() { m_fade->setOn(false); }

private:
    AnimatedFlag* m_fade;
};

// The card's frame: rounded, filled with the field colour, hairline border.
class HistoryCard final : public QWidget {
public:
    explicit HistoryCard(QWidget* parent) : QWidget(parent) {}
    // The "copied" mark, made on first use and kept in the bottom-trailing
    // corner, clear of the buttons.
    CopiedMark* copiedMark(const QString& text)
    {
        if (!m_copied) {
            m_copied = new CopiedMark(text, this);
            placeCopiedLabel();
        }
        return m_copied;
    }
    CopiedMark* existingCopiedMark() const { return m_copied; }

protected:
    void resizeEvent(QResizeEvent*) override { placeCopiedLabel(); }
    void placeCopiedLabel()
    {
        if (m_copied)
            m_copied->move(width() - m_copied->width() - 56, height() - m_copied->height() - 10);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(path, Palette::controlBackground(this));
        painter.setPen(QPen(Palette::separator(this), 1));
        painter.drawPath(path);
    }

private:
    CopiedMark* m_copied = nullptr;
};

// The invisible 10 pt strip on the right edge that drags the list wider or
// narrower; a drag begins after 10 pt and measures from its own start.
class ResizeHandle final : public QWidget {
public:
    ResizeHandle(QWidget* parent, std::function<int()> width, std::function<void(int)> setWidth)
        : QWidget(parent), m_width(std::move(width)), m_setWidth(std::move(setWidth))
    {
        setObjectName(QStringLiteral("historyResizeHandle"));
        setFixedWidth(10);
        setCursor(Qt::SizeHorCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::withAlpha(Palette::secondary(this), 0.28));
        painter.drawRoundedRect(QRectF((width() - 3) / 2.0, (height() - 42) / 2.0, 3, 42), 1.5, 1.5);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressX = event->globalPosition().x();
        m_dragStartWidth.reset();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_pressX)
            return;
        const double translation = event->globalPosition().x() - *m_pressX;
        if (!m_dragStartWidth && std::abs(translation) < 10.0)
            return;
        if (!m_dragStartWidth)
            m_dragStartWidth = m_width();
        m_setWidth(*m_dragStartWidth + qRound(translation));
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        m_pressX.reset();
        m_dragStartWidth.reset();
    }

private:
    std::function<int()> m_width;
    std::function<void(int)> m_setWidth;
    std::optional<double> m_pressX;
    std::optional<int> m_dragStartWidth;
};

} // namespace

TranscriptionHistoryView::TranscriptionHistoryView(HistoryViewParts parts, QWidget* parent)
    : QWidget(parent), m_parts(std::move(parts)), m_store(m_parts.store), m_settings(m_parts.settings)
{
    setObjectName(QStringLiteral("transcriptionHistoryView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(12, 12, 12, 12);
    m_title = new QLabel(this);
    QFont headline = m_title->font();
    headline.setBold(true);
    m_title->setFont(headline);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("historyCount"));
    m_clearAll = new QPushButton(this);
    m_clearAll->setObjectName(QStringLiteral("historyClearAll"));
    m_clearAll->setFlat(true);
    m_clearAll->setCursor(Qt::PointingHandCursor);
    connect(m_clearAll, &QPushButton::clicked, this, [this] { clearAllHistory(); });
    header->addWidget(m_title);
    header->addStretch(1);
    header->addWidget(m_count);
    // A clear gap, so that the count and the button do not read as one
    // phrase in any language.
    header->addSpacing(16);
    header->addWidget(m_clearAll);
    column->addLayout(header);
    column->addWidget(makeThinSeparatorRule(this));

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listHost = new QWidget(m_scroll);
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(10, 10, 10, 10);
    m_list->setSpacing(8);
    m_scroll->setWidget(m_listHost);
    column->addWidget(m_scroll, 1);
    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("historyEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(20, 20, 20, 20);
    column->addWidget(m_empty, 1);
    column->addWidget(makeThinSeparatorRule(this));
    m_footer = new QLabel(this);
    m_footer->setWordWrap(true);
    m_footer->setContentsMargins(12, 8, 12, 8);
    QFont small = m_footer->font();
    small.setPixelSize(10);
    m_footer->setFont(small);
    column->addWidget(m_footer);

    m_handle = new ResizeHandle(
        this, [this] { return m_width; }, [this](int width) { setHistoryWidth(width); });

    setFixedSize(m_width, kHeight);
    connect(&m_store, &TranscriptionHistoryStore::itemsChanged, this, [this] { rebuild(); });
    connect(&m_settings, &AppSettings::transcriptionHistoryLimitChanged, this, [this] { rebuild(); });
    connect(&m_settings, &AppSettings::interfaceLanguageChanged, this, [this] { rebuild(); });
    rebuild();
}

TranscriptionHistoryView::~TranscriptionHistoryView() = default;

QString TranscriptionHistoryView::text(const char* key) const
{
    return localizedString(QString::fromLatin1(key), m_settings.interfaceLanguage());
}

void TranscriptionHistoryView::setHistoryWidth(int width)
{
    const int clamped = std::clamp(width, kMinimumWidth, kMaximumWidth);
    if (clamped == m_width)
        return;
    m_width = clamped;
    setFixedSize(m_width, kHeight);
    m_handle->setGeometry(m_width - m_handle->width(), 0, m_handle->width(), kHeight);
    emit historyWidthChanged(m_width);
}

QWidget* TranscriptionHistoryView::rowFor(const QUuid& id) const
{
    return m_rows.value(id, nullptr);
}

void TranscriptionHistoryView::refreshHeader()
{
    m_title->setText(text("history"));
    // What the numbers count is said in words: the dictations the history
    // holds, of how many it keeps.
    m_count->setText(text("history.count").arg(m_store.items().size()).arg(m_settings.transcriptionHistoryLimit()));
    m_count->setToolTip(text("history_limit"));
    m_count->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::css(Palette::secondary(this))));
    m_clearAll->setText(text("clear_all_history"));
    m_clearAll->setToolTip(m_clearAll->text());
    m_clearAll->setVisible(!m_store.items().isEmpty());
    m_empty->setText(text("no_history"));
    m_footer->setText(text("history_audio_privacy"));
    m_handle->setToolTip(text("resize_history_window"));
    m_footer->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::css(Palette::secondary(this))));
    m_empty->setStyleSheet(m_footer->styleSheet());
}

void TranscriptionHistoryView::rebuild()
{
    refreshHeader();
    while (QLayoutItem* item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows.clear();
    const auto& items = m_store.items();
    const bool empty = items.isEmpty();
    m_scroll->setVisible(!empty);
    m_empty->setVisible(empty);
    const int shown = std::min<qsizetype>(items.size(), m_settings.transcriptionHistoryLimit());
    for (int i = 0; i < shown; ++i) {
        QWidget* row = makeRow(items.at(i));
        m_rows.insert(items.at(i).id, row);
        m_list->addWidget(row);
    }
    m_list->addStretch(1);
    m_handle->setGeometry(m_width - m_handle->width(), 0, m_handle->width(), kHeight);
    m_handle->raise();
}

QWidget* TranscriptionHistoryView::makeRow(const TranscriptionHistoryItem& item)
{
    const bool retrying = m_retrying.contains(item.id);
    const bool improving = m_improving.contains(item.id);
    const bool busy = retrying || improving;
    const bool textBlank = isBlank(item.text);
    const bool hasAudio = item.hasAudioFile();
    const bool reportable = hasAudio || !isBlank(item.text) || !isBlank(item.rawText);
    const InterfaceLanguage language = m_settings.interfaceLanguage();

    auto* card = new HistoryCard(m_listHost);
    card->setObjectName(QStringLiteral("historyRow"));
    card->setProperty("itemId", item.id.toString());
    card->setMinimumHeight(78);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    row->setAlignment(Qt::AlignTop);

    auto* area = new HistoryTextArea(card);
    area->setObjectName(QStringLiteral("historyText"));
    // Read by assistive tools as the dictation itself; its tooltip says
    // that a click copies it (the beginning of a very long one).
    area->setAccessibleName(TranscriptionTextView::preview(item.text));
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    areaColumn->setSpacing(5);
    if (!textBlank) {
        auto* label = new ClampedTextLabel(item.text, 4, area);
        label->setObjectName(QStringLiteral("historyItemText"));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font = label->font();
        font.setPixelSize(13);
        label->setFont(font);
        areaColumn->addWidget(label);
    } else if (hasAudio) {
        areaColumn->addWidget(new StaticWaveformPlaceholder(area));
        const QString status = item.cancelled ? QStringLiteral("history.cancelled_click_to_retry")
                                              : QStringLiteral("transcription_failed_tap_to_retry");
        const std::optional<QString> retryFailure = retrying ? std::nullopt : lastRetryFailure(item.id);
        const bool retryFailed = retryFailure.has_value();
        // After a failed retry the card says why, and that a click tries again.
        const QString shown = retryFailed ? *retryFailure + QLatin1Char('\n')
                                                + localizedString(QStringLiteral("history.retry_failed_click_to_retry"),
                                                                  language)
                                          : localizedString(status, language);
        // A card without text is read out by what it says instead.
        area->setAccessibleName(shown);
        auto* label = new QLabel(shown, area);
        label->setObjectName(QStringLiteral("historyItemStatus"));
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setStyleSheet(
            QStringLiteral("color: %1;").arg(Palette::css(retryFailed ? Palette::orange() : Palette::secondary(this))));
        areaColumn->addWidget(label);
    } else {
        area->setAccessibleName(localizedString(QStringLiteral("no_speech_detected"), language));
        auto* label = new QLabel(localizedString(QStringLiteral("no_speech_detected"), language), area);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::css(Palette::secondary(this))));
        areaColumn->addWidget(label);
    }
    areaColumn->addStretch(1);
    area->setToolTip(text(textBlank ? "retry_transcription" : "click_to_copy"));
    area->setEnabled(textBlank ? (!busy && hasAudio) : !busy);
    area->setCursor(Qt::PointingHandCursor);
    connect(area, &QAbstractButton::clicked, this, [this, item, textBlank, hasAudio, busy] {
        if (!textBlank)
            copyItem(item);
        else if (hasAudio && !busy)
            retryItem(item);
    });
    row->addWidget(area, 1);

    const QColor accent = Palette::accent(this);
    auto addButton = [&](const char* name, const QString& symbol, const QColor& color, const char* help, bool disabled,
                         std::function<void()> action) {
        auto* button = new ActionButton(symbol, color, text(help), card);
        button->setObjectName(QString::fromLatin1(name));
        button->setEnabled(!disabled);
        connect(button, &QAbstractButton::clicked, this, std::move(action));
        row->addWidget(button, 0, Qt::AlignTop);
        return button;
    };
    addButton("historyRetry", QStringLiteral("waveform"), accent, "retry_transcription", busy || !hasAudio,
              [this, item] { retryItem(item); })
        ->setProcessing(retrying);
    addButton("historyImprove", QStringLiteral("sparkles"), accent, "improve_transcription",
              busy || (textBlank && item.rawText.isEmpty()), [this, item] { improveItem(item); })
        ->setProcessing(improving);
    addButton("historyDownload", QStringLiteral("arrow.down.circle"), accent, "download_audio_recording", !hasAudio,
              [this, item] { downloadItem(item); });
    addButton("historyReport", QStringLiteral("hand.thumbsdown"), Palette::orange(), "feedback.report_problem_tooltip",
              busy || !reportable, [this, item] { emit reportRequested(item); });
    addButton("historyDelete", QStringLiteral("trash"), Palette::red(), "delete_history_item", busy,
              [this, id = item.id] { requestDelete(id); });

    if (m_copiedItemID == item.id)
        card->copiedMark(text("copied"))->appear(false); // a redrawn card shows it as it was
    return card;
}

void TranscriptionHistoryView::copyItem(const TranscriptionHistoryItem& item)
{
    if (isBlank(item.text))
        return;
    emit copyRequested(item.text);
    // The mark moves to this card at once: the previous one fades out.
    if (m_copiedItemID && *m_copiedItemID != item.id)
        hideCopiedMark(*m_copiedItemID);
    m_copiedItemID = item.id;
    if (auto* card = static_cast<HistoryCard*>(rowFor(item.id)))
        card->copiedMark(text("copied"))->appear(true);
    const quint64 generation = ++m_copiedGeneration;
    m_parts.runAfter(kCopiedLabelDuration, this, [this, generation] {
        if (generation != m_copiedGeneration || !m_copiedItemID)
            return; // a later copy owns the label now
        const QUuid id = *m_copiedItemID;
        m_copiedItemID.reset();
        hideCopiedMark(id);
    });
}

void TranscriptionHistoryView::hideCopiedMark(const QUuid& id)
{
    if (auto* card = static_cast<HistoryCard*>(rowFor(id)))
        if (CopiedMark* mark = card->existingCopiedMark())
            mark->disappear();
}

void TranscriptionHistoryView::retryItem(const TranscriptionHistoryItem& item)
{
    if (!item.hasAudioFile() || m_retrying.contains(item.id))
        return;
    m_retrying.insert(item.id);
    m_retryFailures.remove(item.id);
    rebuild();
    emit retryRequested(item);
}

std::optional<QString> TranscriptionHistoryView::lastRetryFailure(const QUuid& id) const
{
    if (const auto found = m_retryFailures.constFind(id); found != m_retryFailures.constEnd())
        return *found;
    if (m_parts.retryFailure)
        return m_parts.retryFailure(id);
    return std::nullopt;
}

void TranscriptionHistoryView::finishRetry(const QUuid& id, const std::optional<QString>& failure)
{
    if (failure)
        m_retryFailures.insert(id, *failure);
    if (m_retrying.remove(id) || failure)
        rebuild();
}

void TranscriptionHistoryView::improveItem(const TranscriptionHistoryItem& item)
{
    if (m_improving.contains(item.id))
        return;
    if (isBlank(item.text) && isBlank(item.rawText))
        return;
    m_improving.insert(item.id);
    rebuild();
    emit improveRequested(item);
}

void TranscriptionHistoryView::finishImprove(const QUuid& id)
{
    if (m_improving.remove(id))
        rebuild();
}

void TranscriptionHistoryView::downloadItem(const TranscriptionHistoryItem& item)
{
    const ChooseSaveFile choose = m_parts.chooseSaveFile ? m_parts.chooseSaveFile
                                                         : dialogSaveFileChooser(this, m_settings.interfaceLanguage());
    const ShowFileError showError = m_parts.showFileError ? m_parts.showFileError : messageBoxFileError(this);
    downloadAudioRecording(item, m_settings.interfaceLanguage(), choose, showError);
}

void TranscriptionHistoryView::requestDelete(const QUuid& id)
{
    m_pendingDelete = id;
    const PresentConfirmation& present = m_parts.confirm;
    present(this, deleteHistoryItemConfirmation(
                      m_settings.interfaceLanguage(), m_lifetime, [this] { confirmPendingDelete(); },
                      [this] { cancelPendingDelete(); }));
}

void TranscriptionHistoryView::confirmPendingDelete()
{
    if (!m_pendingDelete)
        return;
    if (!m_store.deleteItem(*m_pendingDelete))
        showDeleteFailedToast();
    m_pendingDelete.reset();
}

void TranscriptionHistoryView::cancelPendingDelete()
{
    m_pendingDelete.reset();
}

void TranscriptionHistoryView::clearAllHistory()
{
    // Every dictation and every recording goes: ask first.
    const PresentConfirmation& present = m_parts.confirm;
    const std::weak_ptr<bool> owner = m_lifetime;
    present(this, Confirmation{text("history.clear_all_confirm_title"), text("history.clear_all_confirm_message"),
                               text("cancel"), text("clear_all_history"),
                               [this, owner] {
                                   if (!owner.expired() && !m_store.clearAll())
                                       showDeleteFailedToast();
                               },
                               [] {}});
}

void TranscriptionHistoryView::showDeleteFailedToast()
{
    emit toastRequested(text("history_delete_failed").left(60));
}

} // namespace qrv

#include "moc_TranscriptionHistoryView.cpp"
