// SPDX-License-Identifier: MIT
// The history list: its cards and their actions, the busy states, the
// "copied" mark, deletion, download and the width handle.
#include "history/ui/TranscriptionHistoryView.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "history/TranscriptionHistoryStore.h"
#include "history/ui/RecordingDownload.h"
#include "history/ui/TranscriptionTextView.h"
#include "support/ManualClock.h"
#include "support/TestUtil.h"
#include "widgets/ActionButton.h"
#include "widgets/ClampedTextLabel.h"
#include "widgets/Motion.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace qrv;
using namespace std::chrono_literals;

namespace {

class HistoryList : public ::testing::Test {
protected:
    HistoryList()
    {
        QFile::remove(AppPaths::settingsFilePath());
        QFile::remove(TranscriptionHistoryStore::filePath(QStringLiteral("historyViewItems")));
        AppSettingsEnvironment environment;
        settings = std::make_unique<AppSettings>(std::move(environment));
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        settings->setTranscriptionHistoryLimit(10);
        store = std::make_unique<TranscriptionHistoryStore>(QStringLiteral("historyViewItems"));
    }

    QUrl recording(const QString& name, const QByteArray& bytes = "RIFF....WAVEdata")
    {
        const QString path = AppPaths::dataFolder() + QStringLiteral("/audio/") + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return QUrl::fromLocalFile(path);
    }

    TranscriptionHistoryItem add(const QString& text, const QString& raw, std::optional<QUrl> audio)
    {
        return *store->add(raw, text, RecognitionLanguage::english, audio, {}, settings->transcriptionHistoryLimit());
    }

    TranscriptionHistoryView& makeView()
    {
        HistoryViewParts parts{.store = *store,
                               .settings = *settings,
                               .confirm = [this](QWidget*,
                                                 Confirmation confirmation) { confirmations.append(confirmation); },
                               .chooseSaveFile =
                                   [this](const QString& title, const QString& name) {
                                       titles.append(title);
                                       names.append(name);
                                       return saveTarget;
                                   },
                               .showFileError = [this](const QString& message) { errors.append(message); },
                               .runAfter = [this](std::chrono::milliseconds d, QObject* c,
                                                  std::function<void()> w) { clock.runAfter(d, c, std::move(w)); }};
        view = std::make_unique<TranscriptionHistoryView>(std::move(parts));
        TranscriptionHistoryView* list = view.get();
        QObject::connect(list, &TranscriptionHistoryView::copyRequested,
                         [this](const QString& text) { copies.append(text); });
        QObject::connect(list, &TranscriptionHistoryView::retryRequested, [this](const TranscriptionHistoryItem& item) {
            retries.append(item.id);
            pending.append([this, id = item.id] { view->finishRetry(id); });
        });
        QObject::connect(list, &TranscriptionHistoryView::improveRequested,
                         [this](const TranscriptionHistoryItem& item) {
                             improvements.append(item.id);
                             pending.append([this, id = item.id] { view->finishImprove(id); });
                         });
        QObject::connect(list, &TranscriptionHistoryView::reportRequested,
                         [this](const TranscriptionHistoryItem& item) { reports.append(item.id); });
        QObject::connect(list, &TranscriptionHistoryView::toastRequested,
                         [this](const QString& message) { toasts.append(message); });
        return *view;
    }

    ActionButton* button(const QUuid& id, const char* name)
    {
        QWidget* row = view->rowFor(id);
        return row ? row->findChild<ActionButton*>(QString::fromLatin1(name)) : nullptr;
    }
    QAbstractButton* textArea(const QUuid& id)
    {
        QWidget* row = view->rowFor(id);
        return row ? row->findChild<QAbstractButton*>(QStringLiteral("historyText")) : nullptr;
    }
    QString text(const char* key) { return localizedString(QString::fromLatin1(key), InterfaceLanguage::english); }

    test::ManualClock clock;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<TranscriptionHistoryStore> store;
    std::unique_ptr<TranscriptionHistoryView> view;
    QStringList copies, toasts, titles, names, errors;
    QList<QUuid> retries, improvements, reports;
    QList<std::function<void()>> pending;
    QList<Confirmation> confirmations;
    QString saveTarget;
};

} // namespace

TEST_F(HistoryList, AnEmptyStoreSaysSoWithoutAClearButton)
{
    makeView();
    EXPECT_TRUE(view->findChild<QLabel*>(QStringLiteral("historyEmpty"))->isVisibleTo(view.get()));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("historyCount"))->text(), QStringLiteral("Kept: 0 of 10"));
    EXPECT_FALSE(view->findChild<QPushButton*>(QStringLiteral("historyClearAll"))->isVisibleTo(view.get()));
    EXPECT_EQ(view->size(), QSize(510, 360));
}

TEST_F(HistoryList, TheCountShowsTheStoreWhileTheListKeepsToTheLimit)
{
    for (int i = 0; i < 5; ++i)
        add(QStringLiteral("item %1").arg(i), QString(), std::nullopt);
    makeView();
    settings->setTranscriptionHistoryLimit(3); // the store trims a moment later
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("historyCount"))->text(),
              QStringLiteral("Kept: %1 of 3").arg(store->items().size()));
    int rows = 0;
    for (const auto& item : store->items())
        rows += view->rowFor(item.id) ? 1 : 0;
    EXPECT_EQ(rows, 3);
}

struct CardRow {
    const char* name;
    QString text;
    QString raw;
    bool audio;
    bool retry, improve, download, report, textArea;
};

class HistoryCard : public HistoryList, public ::testing::WithParamInterface<CardRow> {};

TEST_P(HistoryCard, ButtonsFollowTheItemsTextsAndRecording)
{
    const CardRow& row = GetParam();
    // A recording that is gone from disk (the store keeps no item that never
    // had text or audio).
    const QUrl audio = recording(QStringLiteral("a.wav"));
    const auto item = add(row.text, row.raw, audio);
    if (!row.audio)
        QFile::remove(audio.toLocalFile());
    makeView();
    EXPECT_EQ(button(item.id, "historyRetry")->isEnabled(), row.retry);
    EXPECT_EQ(button(item.id, "historyImprove")->isEnabled(), row.improve);
    EXPECT_EQ(button(item.id, "historyDownload")->isEnabled(), row.download);
    EXPECT_EQ(button(item.id, "historyReport")->isEnabled(), row.report);
    EXPECT_TRUE(button(item.id, "historyDelete")->isEnabled());
    EXPECT_EQ(textArea(item.id)->isEnabled(), row.textArea);
}

INSTANTIATE_TEST_SUITE_P(Rows, HistoryCard,
                         ::testing::Values(CardRow{"text_and_recording", QStringLiteral("hello"),
                                                   QStringLiteral("hello"), true, true, true, true, true, true},
                                           CardRow{"text_without_recording", QStringLiteral("hello"),
                                                   QStringLiteral("hello"), false, false, true, false, true, true},
                                           CardRow{"blank_text_with_recording_retries_on_click", QString(), QString(),
                                                   true, true, false, true, true, true},
                                           CardRow{"blank_text_without_recording", QString(), QString(), false, false,
                                                   false, false, false, false},
                                           CardRow{"blank_text_with_raw_text", QString(), QStringLiteral("raw words"),
                                                   false, false, true, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryList, ClickingTheTextCopiesItAsStoredAndMarksTheCardFor1point5Seconds)
{
    const auto first = add(QStringLiteral("first"), QString(), std::nullopt);
    const auto second = add(QStringLiteral("second"), QString(), std::nullopt);
    makeView();
    textArea(first.id)->click();
    EXPECT_EQ(copies, QStringList{QStringLiteral("first")});
    EXPECT_EQ(view->copiedItemID(), first.id);
    EXPECT_NE(view->rowFor(first.id)->findChild<QLabel*>(QStringLiteral("historyCopiedLabel")), nullptr);
    clock.advance(1s);
    textArea(second.id)->click(); // the mark moves at once
    EXPECT_EQ(view->copiedItemID(), second.id);
    clock.advance(1s);
    EXPECT_EQ(view->copiedItemID(), second.id); // the first copy's timer changes nothing
    clock.advance(500ms);
    EXPECT_FALSE(view->copiedItemID().has_value());
}

TEST_F(HistoryList, AVeryLongTextShowsFourLinesOfItsBeginningAndIsCopiedWhole)
{
    const QString whole = QStringLiteral("word by word, ").repeated(15000); // 210 000 characters
    const auto item = add(whole, QString(), std::nullopt);
    makeView();
    view->resize(494, 400);
    auto* label = view->rowFor(item.id)->findChild<ClampedTextLabel*>(QStringLiteral("historyItemText"));
    ASSERT_NE(label, nullptr);
    const QStringList lines = label->visibleLines(300);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("…")));
    EXPECT_TRUE(whole.startsWith(lines.first()));
    // What assistive tools read is the beginning too, not the megabytes.
    const QString spoken = textArea(item.id)->accessibleName();
    EXPECT_LE(spoken.size(), TranscriptionTextView::kPreviewCharacters + 1);
    EXPECT_TRUE(whole.startsWith(spoken.chopped(1)));
    textArea(item.id)->click();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies.first(), item.text);
    EXPECT_GE(item.text.size(), whole.trimmed().size());
}

namespace {

// The "copied" mark of a card and the fade that shows and hides it.
struct CopiedMark {
    QLabel* label = nullptr;
    AnimatedFlag* fade = nullptr;
    double opacity() const
    {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(label->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    }
    // Stops the fade's own clock and moves it to a point of the test's.
    void driveTo(int milliseconds)
    {
        fade->animation().pause();
        fade->animation().setCurrentTime(milliseconds);
    }
};

CopiedMark copiedMark(QWidget* row)
{
    CopiedMark mark;
    mark.label = row ? row->findChild<QLabel*>(QStringLiteral("historyCopiedLabel")) : nullptr;
    mark.fade = mark.label ? mark.label->findChild<AnimatedFlag*>() : nullptr;
    return mark;
}

void expectFade(const AnimatedFlag& fade, double end)
{
    EXPECT_EQ(fade.animation().state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade.animation().duration(), TranscriptionHistoryView::kCopiedFadeMilliseconds);
    EXPECT_EQ(fade.animation().duration(), 350);
    EXPECT_EQ(fade.animation().easingCurve().type(), QEasingCurve::InOutQuad);
    EXPECT_DOUBLE_EQ(fade.animation().endValue().toDouble(), end);
}

} // namespace

TEST_F(HistoryList, TheCopiedMarkFadesInMovesToTheNextCopyAndFadesOutAfterItsTime)
{
    const auto first = add(QStringLiteral("first"), QString(), std::nullopt);
    const auto second = add(QStringLiteral("second"), QString(), std::nullopt);
    makeView().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), qrv::test::kWindowWaitMs));

    textArea(first.id)->click();
    CopiedMark a = copiedMark(view->rowFor(first.id));
    ASSERT_NE(a.fade, nullptr);
    expectFade(*a.fade, 1.0);
    EXPECT_TRUE(a.label->isVisible());
    a.driveTo(0);
    EXPECT_DOUBLE_EQ(a.opacity(), 0.0);
    a.driveTo(175);
    EXPECT_NEAR(a.opacity(), 0.5, 1e-9); // half way on a symmetric curve
    a.driveTo(350);
    EXPECT_DOUBLE_EQ(a.opacity(), 1.0);

    // A copy of another card: the mark fades out here and in there.
    clock.advance(1s);
    textArea(second.id)->click();
    expectFade(*a.fade, 0.0);
    EXPECT_TRUE(a.label->isVisible()) << "still drawn while it fades";
    CopiedMark b = copiedMark(view->rowFor(second.id));
    ASSERT_NE(b.fade, nullptr);
    expectFade(*b.fade, 1.0);
    a.driveTo(350);
    EXPECT_FALSE(a.label->isVisible());
    b.driveTo(350);
    EXPECT_DOUBLE_EQ(b.opacity(), 1.0);

    // The first copy's time passing changes nothing; the second's fades the mark out.
    clock.advance(1s);
    EXPECT_TRUE(b.fade->isOn());
    EXPECT_TRUE(b.label->isVisible());
    clock.advance(500ms);
    EXPECT_FALSE(view->copiedItemID().has_value());
    expectFade(*b.fade, 0.0);
    b.driveTo(175);
    EXPECT_NEAR(b.opacity(), 0.5, 1e-9);
    EXPECT_TRUE(b.label->isVisible());
    b.driveTo(350);
    EXPECT_FALSE(b.label->isVisible());

    // Copied again, the same card's mark fades back in.
    textArea(first.id)->click();
    EXPECT_EQ(copiedMark(view->rowFor(first.id)).label, a.label);
    EXPECT_TRUE(a.label->isVisible());
    expectFade(*a.fade, 1.0);
}

TEST_F(HistoryList, WithReducedMotionTheCopiedMarkComesAndGoesAtOnce)
{
    const struct ReducedMotion {
        ReducedMotion() { motion::setReduced(true); }
        ~ReducedMotion() { motion::setReduced(false); }
    } reduced;
    const auto item = add(QStringLiteral("first"), QString(), std::nullopt);
    makeView().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), qrv::test::kWindowWaitMs));
    textArea(item.id)->click();
    CopiedMark mark = copiedMark(view->rowFor(item.id));
    ASSERT_NE(mark.fade, nullptr);
    EXPECT_EQ(mark.fade->animation().state(), QAbstractAnimation::Stopped);
    EXPECT_TRUE(mark.label->isVisible());
    EXPECT_DOUBLE_EQ(mark.opacity(), 1.0);
    clock.advance(1500ms);
    EXPECT_FALSE(mark.label->isVisible());
}

TEST_F(HistoryList, ABlankItemWithItsRecordingRetriesOnAClick)
{
    const auto item = add(QString(), QString(), recording(QStringLiteral("blank.wav")));
    makeView();
    EXPECT_EQ(textArea(item.id)->toolTip(), text("retry_transcription"));
    textArea(item.id)->click();
    EXPECT_EQ(retries, QList<QUuid>{item.id});
    EXPECT_TRUE(copies.isEmpty());
}

TEST_F(HistoryList, ARunningRetryMarksOnlyItsCardBusy)
{
    const auto busy = add(QStringLiteral("busy"), QStringLiteral("busy"), recording(QStringLiteral("b.wav")));
    const auto other = add(QStringLiteral("other"), QStringLiteral("other"), recording(QStringLiteral("o.wav")));
    makeView();
    button(busy.id, "historyRetry")->click();
    EXPECT_TRUE(button(busy.id, "historyRetry")->isProcessing());
    for (const char* name : {"historyRetry", "historyImprove", "historyReport", "historyDelete"})
        EXPECT_FALSE(button(busy.id, name)->isEnabled()) << name;
    EXPECT_TRUE(button(busy.id, "historyDownload")->isEnabled());
    EXPECT_FALSE(textArea(busy.id)->isEnabled());
    EXPECT_TRUE(button(other.id, "historyRetry")->isEnabled());
    view->retryItem(busy); // already running
    EXPECT_EQ(retries.size(), 1);
    pending.takeFirst()();
    EXPECT_FALSE(button(busy.id, "historyRetry")->isProcessing());
    EXPECT_TRUE(button(busy.id, "historyImprove")->isEnabled());

    // An improvement marks its card the same way until it is finished;
    // finishing work the list never asked for changes nothing.
    button(other.id, "historyImprove")->click();
    EXPECT_EQ(improvements, QList<QUuid>{other.id});
    EXPECT_TRUE(button(other.id, "historyImprove")->isProcessing());
    EXPECT_FALSE(button(other.id, "historyRetry")->isEnabled());
    view->finishRetry(other.id);
    view->finishImprove(busy.id);
    EXPECT_TRUE(button(other.id, "historyImprove")->isProcessing());
    pending.takeFirst()();
    EXPECT_FALSE(button(other.id, "historyImprove")->isProcessing());
    EXPECT_TRUE(view->improvingItemIDs().isEmpty());
}

TEST_F(HistoryList, DeletingAsksFirstAndAFailureShowsAShortToast)
{
    const auto item = add(QStringLiteral("delete me"), QString(), std::nullopt);
    makeView();
    button(item.id, "historyDelete")->click();
    ASSERT_EQ(confirmations.size(), 1);
    EXPECT_EQ(view->pendingDeleteItemID(), item.id);
    confirmations.takeFirst().onCancel();
    EXPECT_FALSE(view->pendingDeleteItemID().has_value());
    EXPECT_EQ(store->items().size(), 1);
    button(item.id, "historyDelete")->click();
    confirmations.takeFirst().onConfirm();
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_TRUE(toasts.isEmpty());

    // An id the store no longer holds counts as deleted: no toast.
    view->requestDelete(QUuid::createUuid());
    confirmations.takeFirst().onConfirm();
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(HistoryList, ClearAllAsksFirstAndEmptiesTheStoreOnlyWhenConfirmed)
{
    add(QStringLiteral("a"), QString(), recording(QStringLiteral("a.wav")));
    add(QStringLiteral("b"), QString(), std::nullopt);
    makeView();
    auto* clearAll = view->findChild<QPushButton*>(QStringLiteral("historyClearAll"));
    clearAll->click();
    ASSERT_EQ(confirmations.size(), 1);
    EXPECT_EQ(confirmations.first().destructiveTitle, clearAll->text());
    EXPECT_EQ(store->items().size(), 2) << "nothing is deleted while the question is open";
    confirmations.takeFirst().onCancel();
    EXPECT_EQ(store->items().size(), 2);

    clearAll->click();
    ASSERT_EQ(confirmations.size(), 1);
    confirmations.takeFirst().onConfirm();
    EXPECT_TRUE(store->items().isEmpty());

    // An answer that comes after the list is gone does nothing.
    add(QStringLiteral("c"), QString(), std::nullopt);
    makeView();
    view->findChild<QPushButton*>(QStringLiteral("historyClearAll"))->click();
    ASSERT_EQ(confirmations.size(), 1);
    view.reset();
    confirmations.takeFirst().onConfirm();
    EXPECT_EQ(store->items().size(), 1);
}

TEST_F(HistoryList, TheHandleSaysWhatItDoesAndDragsTheWidthWithinItsRange)
{
    makeView();
    view->show();
    QWidget* handle = view->findChild<QWidget*>(QStringLiteral("historyResizeHandle"));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->geometry().right(), view->width() - 1);
    EXPECT_EQ(handle->toolTip(), QStringLiteral("Drag to resize"));
    settings->setInterfaceLanguage(InterfaceLanguage::ukrainian);
    EXPECT_EQ(handle->toolTip(), QStringLiteral("Потягніть, щоб змінити ширину"));
    auto drag = [&](int dx) {
        const QPoint start = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx, 0)),
                         QPointF(handle->mapToGlobal(start + QPoint(dx, 0))), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(dx, 0));
    };
    drag(9); // shorter than 10: no change
    EXPECT_EQ(view->historyWidth(), 510);
    drag(400);
    EXPECT_EQ(view->historyWidth(), 760);
    EXPECT_EQ(view->width(), 760);
    drag(-160);
    EXPECT_EQ(view->historyWidth(), 600); // measured from the width at the drag's start
    drag(-200);
    EXPECT_EQ(view->historyWidth(), 510);
}

TEST_F(HistoryList, DownloadCopiesTheRecordingUnderADatedNameAndReplacesAnExistingFile)
{
    const auto item = add(QStringLiteral("x"), QString(), recording(QStringLiteral("rec.wav"), "RIFFsound"));
    makeView();
    QTemporaryDir target;
    saveTarget = target.filePath(QStringLiteral("copy.wav"));
    QFile existing(saveTarget);
    existing.open(QIODevice::WriteOnly);
    existing.write("old content");
    existing.close();
    button(item.id, "historyDownload")->click();
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(titles.first(), text("history.save_recording_title"));
    EXPECT_EQ(names.first(), QStringLiteral("Quorvellantis-%1.wav")
                                 .arg(item.createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"))));
    QFile saved(saveTarget);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("RIFFsound"));
}

struct NameRow {
    const char* name;
    QString file;
    QDateTime created;
    QString expected;
};

class SuggestedName : public ::testing::TestWithParam<NameRow> {};

TEST_P(SuggestedName, UsesTheLocalCreationTimeAndTheRecordingsExtension)
{
    const NameRow& row = GetParam();
    TranscriptionHistoryItem item;
    item.createdAt = row.created;
    item.audioFileURL = QUrl::fromLocalFile(row.file);
    EXPECT_EQ(suggestedRecordingFileName(item), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, SuggestedName,
                         ::testing::Values(NameRow{"wav", QStringLiteral("/tmp/a.wav"),
                                                   QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9)),
                                                   QStringLiteral("Quorvellantis-2025-03-05-14-07-09.wav")},
                                           NameRow{"no_extension_reads_wav", QStringLiteral("/tmp/recording"),
                                                   QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)),
                                                   QStringLiteral("Quorvellantis-2025-12-31-23-59-59.wav")},
                                           NameRow{"other_extension_is_kept", QStringLiteral("/tmp/a.m4a"),
                                                   QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)),
                                                   QStringLiteral("Quorvellantis-2026-01-02-03-04-05.m4a")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingDownload, CancellingOrPickingTheRecordingItselfLeavesEverythingAsItWas)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("kept.wav"));
    QFile file(source);
    file.open(QIODevice::WriteOnly);
    file.write("RIFFkept");
    file.close();
    TranscriptionHistoryItem item;
    item.createdAt = QDateTime::currentDateTime();
    item.audioFileURL = QUrl::fromLocalFile(source);
    QStringList errors;
    auto showError = [&](const QString& message) { errors.append(message); };
    EXPECT_EQ(downloadAudioRecording(
                  item, InterfaceLanguage::english, [](const QString&, const QString&) { return QString(); },
                  showError),
              RecordingDownloadOutcome::Cancelled);
    EXPECT_EQ(downloadAudioRecording(
                  item, InterfaceLanguage::english, [&](const QString&, const QString&) { return source; }, showError),
              RecordingDownloadOutcome::SameFile);
    ASSERT_TRUE(QFile::exists(source));
    // A destination folder that does not exist: the error is shown.
    EXPECT_EQ(downloadAudioRecording(
                  item, InterfaceLanguage::english,
                  [&](const QString&, const QString&) { return dir.filePath(QStringLiteral("missing/folder/x.wav")); },
                  showError),
              RecordingDownloadOutcome::Failed);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("The recording could not be saved as “x.wav” (")))
        << errors.first().toStdString();
    // The sentence around the system's reason is in the interface language.
    EXPECT_EQ(downloadAudioRecording(
                  item, InterfaceLanguage::ukrainian,
                  [&](const QString&, const QString&) { return dir.filePath(QStringLiteral("missing/folder/y.wav")); },
                  showError),
              RecordingDownloadOutcome::Failed);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors.last().startsWith(QStringLiteral("Не вдалося зберегти запис як «y.wav» (")))
        << errors.last().toStdString();
    item.audioFileURL.reset();
    EXPECT_EQ(downloadAudioRecording(
                  item, InterfaceLanguage::english,
                  [](const QString&, const QString&) { return QStringLiteral("/tmp/x"); }, showError),
              RecordingDownloadOutcome::NoRecording);
}
