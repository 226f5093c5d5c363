// SPDX-License-Identifier: MIT
// The feedback form's rules: its start values, what counts as a valid
// message and e-mail address, and the report it makes.
#include "feedback/FeedbackDraft.h"
#include "core/Localizer.h"

#include <gtest/gtest.h>

using namespace qrv;

TEST(FeedbackDraft, ADictationReportStartsAsATitledProblemReportAndAGeneralOneAsARequest)
{
    TranscriptionHistoryItem item;
    item.id = QUuid::createUuid();
    const FeedbackDraft recognition(FeedbackInitialContext::recognition(item), InterfaceLanguage::russian);
    EXPECT_EQ(recognition.type, FeedbackType::bugReport);
    EXPECT_EQ(recognition.title,
              localizedString(QStringLiteral("feedback.recognition_problem_title"), InterfaceLanguage::russian));
    EXPECT_FALSE(recognition.attachments.includeRecognitionDiagnostics);
    EXPECT_FALSE(recognition.attachments.includeTranscript);

    const FeedbackDraft general(FeedbackInitialContext::general(), InterfaceLanguage::russian);
    EXPECT_EQ(general.type, FeedbackType::featureRequest);
    EXPECT_TRUE(general.title.isEmpty());
}

namespace {

struct MessageCase {
    const char* name;
    QString message;
    bool valid;
};

void PrintTo(const MessageCase& c, std::ostream* os)
{
    *os << c.name;
}

class Message : public ::testing::TestWithParam<MessageCase> {};

struct EmailCase {
    const char* name;
    QString email;
    bool valid;
};

void PrintTo(const EmailCase& c, std::ostream* os)
{
    *os << c.name;
}

class Email : public ::testing::TestWithParam<EmailCase> {};

} // namespace

TEST_P(Message, Holds20To10000CharactersOnceTrimmed)
{
    FeedbackDraft draft(FeedbackInitialContext::general(), InterfaceLanguage::english);
    draft.message = GetParam().message;
    EXPECT_EQ(draft.isMessageValid(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    FeedbackDraft, Message,
    ::testing::Values(MessageCase{"nineteen_is_too_short", QString(19, QLatin1Char('a')), false},
                      MessageCase{"twenty_is_enough", QString(20, QLatin1Char('a')), true},
                      MessageCase{"blanks_at_the_ends_do_not_count",
                                  QStringLiteral("  \n") + QString(19, QLatin1Char('a')) + QStringLiteral("\n  "),
                                  false},
                      MessageCase{"ten_thousand_is_the_most", QString(10000, QLatin1Char('a')), true},
                      MessageCase{"ten_thousand_and_one_is_too_many", QString(10001, QLatin1Char('a')), false},
                      MessageCase{"twenty_emoji_are_twenty_characters",
                                  QString::fromUcs4(std::u32string(20, U'\U0001F600').c_str()), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(Email, IsEmptyOrAnAddress)
{
    FeedbackDraft draft(FeedbackInitialContext::general(), InterfaceLanguage::english);
    draft.email = GetParam().email;
    EXPECT_EQ(draft.isEmailValid(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    FeedbackDraft, Email,
    ::testing::Values(
        EmailCase{"empty_is_valid", QString(), true},
        EmailCase{"an_address_is_valid", QStringLiteral("ann@mail.example"), true},
        EmailCase{"no_dot_after_the_at_sign_is_invalid", QStringLiteral("ann@localhost"), false},
        EmailCase{"a_blank_inside_is_invalid", QStringLiteral("ann smith@mail.example"), false},
        EmailCase{"two_at_signs_are_invalid", QStringLiteral("a@b@c.d"), false},
        EmailCase{"254_characters_are_allowed", QString(244, QLatin1Char('a')) + QStringLiteral("@mail.exam"), true},
        EmailCase{"255_characters_are_too_many", QString(245, QLatin1Char('a')) + QStringLiteral("@mail.exam"), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FeedbackDraft, AnEmailOnTwoLinesBecomesOneLineWithASpace)
{
    EXPECT_EQ(FeedbackDraft::normalizedEmail(QStringLiteral("ann@mail.example ")), QStringLiteral("ann@mail.example"));
    EXPECT_EQ(FeedbackDraft::normalizedEmail(QStringLiteral("ann@\nmail.example")),
              QStringLiteral("ann@ mail.example"));
    EXPECT_EQ(FeedbackDraft::normalizedEmail(QStringLiteral("a \t\t b")), QStringLiteral("a b"));
}

TEST(FeedbackDraft, ThePayloadTrimsTheFieldsAndLeavesEmptyOnesOut)
{
    FeedbackDraft draft(FeedbackInitialContext::general(), InterfaceLanguage::english);
    draft.type = FeedbackType::bugReport;
    draft.title = QStringLiteral("  ");
    draft.email = QStringLiteral(" ann@mail.example ");
    draft.message = QStringLiteral("\n  The hotkey stops working after sleep.  \n");
    const FeedbackMachine machine{QStringLiteral("Test CPU"), 8, QStringLiteral("Debian 12")};
    FeedbackRequestPayload payload = draft.payload(QStringLiteral("  \n"), machine, QStringLiteral("0.1.0"),
                                                   QStringLiteral("uk_UA"));
    EXPECT_EQ(payload.type, QStringLiteral("bug_report"));
    EXPECT_FALSE(payload.title);
    EXPECT_EQ(payload.email, QStringLiteral("ann@mail.example"));
    EXPECT_EQ(payload.message, QStringLiteral("The hotkey stops working after sleep."));
    EXPECT_EQ(payload.device, QStringLiteral("Test CPU"));
    EXPECT_EQ(payload.locale, QStringLiteral("uk_UA"));
    EXPECT_EQ(payload.severity, QStringLiteral("medium"));
    EXPECT_FALSE(payload.logs) << "blank attachments are not sent";
    EXPECT_FALSE(payload.pageUrl);
    EXPECT_FALSE(payload.userId);

    draft.type = FeedbackType::featureRequest;
    payload = draft.payload(QStringLiteral(" log "), machine, QStringLiteral("0.1.0"), QStringLiteral("uk_UA"));
    EXPECT_FALSE(payload.severity);
    EXPECT_EQ(payload.logs, QStringLiteral("log"));
}
