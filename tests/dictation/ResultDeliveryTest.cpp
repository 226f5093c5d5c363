// SPDX-License-Identifier: MIT
// The delivery of a result on its own, on a clock the test moves, against a
// clipboard whose owner never rests: the paste keeps one bound from the stop.
#include "dictation/ResultDelivery.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "dictation/DictationAnalytics.h"
#include "dictation/PostProcessingChain.h"
#include "dictation/TextInjector.h"
#include "support/DictationFakes.h"
#include "support/FakeDictationServices.h"
#include "support/ManualClock.h"

#include <QFile>
#include <QMimeData>
#include <QPointer>

#include <gtest/gtest.h>

#include <iostream>

using namespace qrv;
using namespace std::chrono_literals;

namespace {

// The clipboard of a desktop where another application (a clipboard sync of
// a virtual machine or a remote desktop, say) takes the clipboard over every
// `interval`, our text included, and gives its content `answerDelay` after
// it was asked for it. Kept in memory, on the test's clock.
class RestlessClipboard final : public Clipboard {
public:
    RestlessClipboard(test::ManualClock& clock, std::chrono::milliseconds interval,
                      std::chrono::milliseconds answerDelay)
        : m_clock(clock), m_interval(interval), m_answerDelay(answerDelay)
    {
        takeOverLater();
    }

    bool writeContent(std::unique_ptr<QMimeData> data) override
    {
        m_data = std::move(data);
        m_written = m_data.get();
        ownerChanged();
        return true;
    }
    const QMimeData* mimeData() const override { return m_data.get(); }
    QPointer<const QMimeData> writtenContent() const override { return m_written.data(); }
    std::shared_ptr<ClipboardRead> readContent(QObject* context, std::function<void(ClipboardCopy)> done) override
    {
        const ClipboardCopy copy{copyOfMimeData(m_data.get()), {}};
        m_clock.runAfter(m_answerDelay, context, [copy, done] { done(copy); });
        return std::make_shared<ClipboardRead>();
    }
    void watchOwnerChanges(QObject* context, std::function<void()> changed) override
    {
        m_watchers.append({QPointer<QObject>(context), std::move(changed)});
    }

    int takeOvers = 0;

private:
    void takeOverLater()
    {
        m_clock.runAfter(m_interval, &m_owner, [this] {
            auto data = std::make_unique<QMimeData>();
            data->setText(QStringLiteral("synced text %1").arg(++takeOvers));
            m_data = std::move(data);
            ownerChanged();
            takeOverLater();
        });
    }
    void ownerChanged()
    {
        for (const auto& [context, changed] : std::as_const(m_watchers))
            if (context)
                changed();
    }

    test::ManualClock& m_clock;
    std::chrono::milliseconds m_interval;
    std::chrono::milliseconds m_answerDelay;
    std::unique_ptr<QMimeData> m_data;
    QPointer<QMimeData> m_written;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_watchers;
    QObject m_owner;
};

struct RestlessRow {
    const char* name;
    std::chrono::milliseconds answerDelay;
};

void PrintTo(const RestlessRow& row, std::ostream* out)
{
    *out << row.name;
}

class RestlessOwner : public ::testing::TestWithParam<RestlessRow> {
protected:
    RestlessOwner()
    {
        QFile::remove(AppPaths::settingsFilePath());
        settings = std::make_unique<AppSettings>(AppSettingsEnvironment{});
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        settings->setMarkdownFormattingMode(MarkdownFormattingMode::plain);
        settings->setAutoPasteEnabled(true);
        analytics = std::make_unique<DictationAnalytics>(*settings, counters, clock,
                                                         [](const QString&, const QMap<QString, QString>&) {});
        chain = std::make_unique<PostProcessingChain>(*settings, services, *analytics, PostProcessingChain::Hooks{});
        windows.running.insert(target.windowId);
    }

    ApplicationWindow target{42, 4242, QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};
    test::ManualClock clock;
    std::unique_ptr<AppSettings> settings;
    DictationCounters counters;
    test::FakeDictationServices services;
    std::unique_ptr<DictationAnalytics> analytics;
    std::unique_ptr<PostProcessingChain> chain;
    test::CountingPasteInjector injector;
    test::ListedWindows windows;
};

} // namespace

TEST_P(RestlessOwner, TakingTheClipboardOverEvery100MsHoldsThePasteNoLongerThanTheCopysLimitAndTwoReturnsOfTheTarget)
{
    RestlessClipboard clipboard(clock, 100ms, GetParam().answerDelay);
    std::optional<QDateTime> pastedAt;
    injector.onPaste = [&] { pastedAt = clock.now(); };
    QObject context;
    QString status;
    ResultDelivery::Hooks hooks;
    hooks.setStatusMessage = [&](const QString& message) { status = message; };
    hooks.localize = [](const QString& key) { return localizedString(key, InterfaceLanguage::english); };
    ResultDelivery delivery(*settings, clipboard, injector, windows, clock, *chain, &context, hooks);

    const QDateTime stop = clock.now();
    delivery.keepClipboardForPaste();
    clock.advance(2s); // the speech is recognised
    bool done = false;
    std::optional<LastInjection> record;
    delivery.deliver(ResultDelivery::Request{QStringLiteral("dictated past a restless owner"),
                                             QStringLiteral("dictated past a restless owner"),
                                             RecognitionLanguage::english,
                                             {},
                                             target,
                                             true},
                     [&](std::optional<LastInjection> paste) {
                         done = true;
                         record = paste;
                     });
    // A minute, as long as a user would wait, and far past the bound.
    for (auto waited = 0ms; waited < 60s && injector.posts == 0; waited += 10ms)
        clock.advance(10ms);

    // 15 s of copying from the stop, and the target's return, at most twice,
    // each 180 ms to settle and 2 s at most for the window manager.
    const auto bound = 15s + 2 * (180ms + 2s);
    std::cout << "[ figures  ] " << GetParam().name << ": " << clipboard.takeOvers << " take-overs; Ctrl+V "
              << (pastedAt ? stop.msecsTo(*pastedAt) : -1) << " ms after the stop; target brought back "
              << windows.activated.size() << " times" << std::endl;
    ASSERT_EQ(injector.posts, 1);
    EXPECT_LE(stop.msecsTo(*pastedAt), bound.count());
    EXPECT_GE(windows.activated.size(), 1);
    EXPECT_LE(windows.activated.size(), 2);
    clock.advance(TextInjector::kRestoreDelay);
    EXPECT_TRUE(done);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->currentText, QStringLiteral("dictated past a restless owner"));
    EXPECT_TRUE(status.startsWith(QStringLiteral("Inserted"))) << status.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, RestlessOwner,
                         ::testing::Values(RestlessRow{"an owner that answers within 30 ms of each take-over", 30ms},
                                           RestlessRow{"an owner that answers 250 ms late, so no copy is read whole",
                                                       250ms}),
                         [](const ::testing::TestParamInfo<RestlessRow>& info) {
                             return info.param.answerDelay == 30ms
                                        ? std::string("AnOwnerThatAnswersBetweenItsTakeOvers")
                                        : std::string("AnOwnerThatAnswersLaterThanItsNextTakeOver");
                         });
