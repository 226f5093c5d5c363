// SPDX-License-Identifier: MIT
// The notices of a dictation that cannot record (the sound server opens no
// input), of a recording whose input went away and of an AI fix without a key, as the user sees them, in the three
// interface languages, written under the build tree (artifacts/toasts/):
// each is shown whole, in the interface language, on the screen, and leaves
// the focus with the window the user is in.
#include "shell/ToastPresenter.h"

#include "capture/AudioRecorderError.h"
#include "core/Localizer.h"
#include "dictation/NotKeptNotice.h"
#include "shell/ToastPanel.h"
#include "support/ManualClock.h"
#include "support/ScreenshotChecks.h"
#include "support/ToastChecks.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

class FailureNotices : public ::testing::TestWithParam<InterfaceLanguage> {};

TEST_P(FailureNotices, AreShownWholeInTheInterfaceLanguageWithoutTakingTheFocus)
{
    const InterfaceLanguage language = GetParam();
    const QSet<QString> english = test::englishTexts({QStringLiteral("hotkeys"), QStringLiteral("utility_windows")});
    QWidget focused;
    ASSERT_NO_FATAL_FAILURE(test::showAsTheUsersWindow(focused));

    struct Notice {
        const char* key;
        const char* picture;
    };
    const Notice notices[] = {
        {"permission.missing.input_refused", "no-input"},
        {"permission.missing.no_microphone", "no-microphone"},
        {"permission.notice.default_input_is_monitor", "default-input-is-monitor"},
        {"ai_correction_key_required", "ai-fix-without-key"},
        {"recording_interrupted", "recording-interrupted"},
    };
    for (const Notice& notice : notices) {
        SCOPED_TRACE(notice.key);
        test::ManualClock clock;
        ToastPresenter presenter(clock);
        const QString message = localizedString(QString::fromLatin1(notice.key), language);
        ASSERT_FALSE(message.isEmpty());
        ASSERT_NE(message, QString::fromLatin1(notice.key)) << "the text is in the tables";
        if (language != InterfaceLanguage::english) {
            EXPECT_FALSE(english.contains(message)) << "an English text on a translated screen";
        }
        presenter.show(message);
        ToastPanel* panel = test::expectToastShownWhole(presenter, message,
                                                        QStringLiteral("%1-%2").arg(QString::fromLatin1(notice.picture),
                                                                                    rawValue(language)));
        test::expectToastTookNoFocus(panel, focused);
    }
}

// What a paste tells about the user's clipboard and about a text copied
// instead: the longest of these sentences, whole, in the interface language.
TEST_P(FailureNotices, ThePastesClipboardNoticesAreShownWholeInTheInterfaceLanguage)
{
    const InterfaceLanguage language = GetParam();
    const auto localize = [language](const QString& key) { return localizedString(key, language); };
    QWidget focused;
    ASSERT_NO_FATAL_FAILURE(test::showAsTheUsersWindow(focused));

    struct Notice {
        QString message;
        const char* picture;
    };
    const Notice notices[] = {
        {notKeptNotice({{ClipboardKind::latestCopy, ClipboardLossReason::notAnswered}}, localize),
         "lost-latest-copy-not-answered"},
        {notKeptNotice({{ClipboardKind::image, ClipboardLossReason::tooLarge},
                        {ClipboardKind::latestCopy, ClipboardLossReason::tookTooLong}},
                       localize),
         "lost-latest-copy-took-too-long-and-earlier-image"},
        {notKeptNotice({{ClipboardKind::everything, ClipboardLossReason::tookTooLong}}, localize),
         "lost-everything-took-too-long"},
        {localize(QStringLiteral("paste_replaced_by_app_copy")), "paste_replaced_by_app_copy"},
        {localize(QStringLiteral("target_not_active_copied")), "target_not_active_copied"},
    };
    for (const Notice& notice : notices) {
        SCOPED_TRACE(notice.picture);
        test::ManualClock clock;
        ToastPresenter presenter(clock);
        presenter.show(notice.message);
        ToastPanel* panel = test::expectToastShownWhole(presenter, notice.message,
                                                        QStringLiteral("%1-%2").arg(QString::fromLatin1(notice.picture),
                                                                                    rawValue(language)));
        test::expectToastTookNoFocus(panel, focused);
    }
}

// The notices that name a microphone, for one whose description holds
// markup and runs to 10,000 characters: the name is text, shortened in its
// middle, and the notice stays on the screen.
TEST_P(FailureNotices, ANoticeNamingAMicrophoneShowsALongNameAsTextWithinTheToast)
{
    const InterfaceLanguage language = GetParam();
    const QString name = QStringLiteral("<b>Mic</b><h1>x</h1><hr>") + QString(10000, QLatin1Char('m'));
    const QStringList messages{
        localizedString(QStringLiteral("recording_moved_to"), language).arg(name),
        AudioRecorderError(AudioRecorderError::Kind::ChosenMicrophoneMissing, name).localizedDescription(language)};
    int number = 0;
    for (const QString& message : messages) {
        SCOPED_TRACE(message.left(40).toStdString());
        test::ManualClock clock;
        ToastPresenter presenter(clock);
        presenter.show(message);
        auto* panel = qobject_cast<ToastPanel*>(presenter.currentPanel());
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, test::kWindowWaitMs));
        const QString shown = panel->shownText();
        EXPECT_TRUE(shown.contains(QStringLiteral("<b>Mic</b>"))) << shown.left(200).toStdString();
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << "the name is not shortened";
        EXPECT_LT(shown.size(), 400);
        const auto* label = panel->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_LE(label->minimumSizeHint().width(), label->width()) << "a line runs past the toast";
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
        EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(panel->geometry()));
        test::expectNothingClipped(panel, "toast");
        EXPECT_TRUE(panel->grab().save(
            test::artifactsDir(QStringLiteral("toasts"))
            + QStringLiteral("/long-microphone-name-%1-%2.png").arg(++number).arg(rawValue(language))));
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, FailureNotices,
                         ::testing::Values(InterfaceLanguage::russian, InterfaceLanguage::english,
                                           InterfaceLanguage::ukrainian),
                         [](const auto& info) { return rawValue(info.param).toStdString(); });

} // namespace
