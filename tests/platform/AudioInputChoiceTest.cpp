// SPDX-License-Identifier: MIT
// The one decision of which input the app records for the user's choice of
// microphone, over listings of a sound server's sources.
#include "platform/AudioInputChoice.h"

#include <gtest/gtest.h>

using namespace qrv;

namespace {

const AudioInputSource kUsb{QStringLiteral("usb_mic"), QStringLiteral("USB Microphone")};
const AudioInputSource kHeadset{QStringLiteral("headset_mic"), QStringLiteral("Headset")};

AudioSourceList listing(std::vector<AudioInputSource> microphones, bool defaultIsMonitor)
{
    AudioSourceList list;
    list.serverReachable = true;
    list.sources = std::move(microphones);
    list.defaultIsMonitor = defaultIsMonitor;
    return list;
}

AudioSourceList unreachable(CaptureOpenFailure failure)
{
    AudioSourceList list;
    list.failure = failure;
    list.error = QStringLiteral("no answer");
    return list;
}

struct ChoiceCase {
    const char* name;
    AudioSourceList list;
    QString chosen;
    CaptureOpenFailure refusal;
    QString source;
    bool chosenNotConnected = false;
};

const ChoiceCase kChoices[] = {
    {"a_chosen_microphone_is_recorded_over_a_default_microphone", listing({kUsb, kHeadset}, false),
     QStringLiteral("headset_mic"), CaptureOpenFailure::None, QStringLiteral("headset_mic")},
    {"a_chosen_microphone_is_recorded_while_the_default_is_a_monitor", listing({kUsb, kHeadset}, true),
     QStringLiteral("headset_mic"), CaptureOpenFailure::None, QStringLiteral("headset_mic")},
    {"the_system_default_is_recorded_when_it_is_a_microphone", listing({kUsb}, false), QString(),
     CaptureOpenFailure::None, QString()},
    {"the_system_default_is_refused_when_it_is_a_monitor_beside_a_microphone", listing({kUsb}, true), QString(),
     CaptureOpenFailure::DefaultInputIsMonitor, QString()},
    {"an_unplugged_choice_stays_chosen_and_a_default_microphone_stands_in", listing({kUsb}, false),
     QStringLiteral("gone_mic"), CaptureOpenFailure::None, QString(), true},
    {"an_unplugged_choice_over_a_monitor_default_is_refused_by_its_name", listing({kUsb}, true),
     QStringLiteral("gone_mic"), CaptureOpenFailure::ChosenMicrophoneMissing, QString(), true},
    {"an_unplugged_choice_with_no_microphone_left_is_refused_by_its_name", listing({}, true),
     QStringLiteral("gone_mic"), CaptureOpenFailure::ChosenMicrophoneMissing, QString(), true},
    {"a_chosen_monitor_is_no_microphone", listing({}, true), QStringLiteral("speakers.monitor"),
     CaptureOpenFailure::ChosenMicrophoneMissing, QString(), true},
    {"only_a_monitor_is_no_microphone", listing({}, true), QString(), CaptureOpenFailure::NoMicrophone, QString()},
    {"no_source_at_all_is_no_microphone", listing({}, false), QString(), CaptureOpenFailure::NoMicrophone, QString()},
    {"a_server_not_running_refuses_as_unreachable", unreachable(CaptureOpenFailure::ServerUnreachable),
     QStringLiteral("usb_mic"), CaptureOpenFailure::ServerUnreachable, QString()},
    {"a_hung_server_refuses_as_not_answering", unreachable(CaptureOpenFailure::ServerNotAnswering), QString(),
     CaptureOpenFailure::ServerNotAnswering, QString()},
};

class InputChoice : public ::testing::TestWithParam<ChoiceCase> {};

// Opens whatever it is asked for; the default input is what the test says.
class ListedBackend final : public AudioSourceBackend {
public:
    explicit ListedBackend(AudioSourceList list, bool defaultBecameMonitor = false)
        : m_list(std::move(list)), m_defaultBecameMonitor(defaultBecameMonitor)
    {}

    QStringList opened;

    AudioSourceList listSources() override { return m_list; }
    CaptureOpenResult openCapture(const QString& sourceName, const CaptureFormat&, CaptureCallbacks) override
    {
        opened << sourceName;
        CaptureOpenResult result;
        if (sourceName.isEmpty() && m_defaultBecameMonitor) {
            result.failure = CaptureOpenFailure::NoMicrophone;
            return result;
        }
        result.stream = std::make_unique<Stream>();
        return result;
    }

private:
    class Stream final : public AudioCaptureStream {
    public:
        int overflowCount() const override { return 0; }
    };
    AudioSourceList m_list;
    bool m_defaultBecameMonitor;
};

} // namespace

TEST_P(InputChoice, DecidesWhichInputIsRecorded)
{
    const ChoiceCase& row = GetParam();
    const AudioInputChoice choice = chooseInput(row.list, row.chosen);
    EXPECT_EQ(choice.refusal, row.refusal);
    EXPECT_EQ(choice.source, row.source);
    EXPECT_EQ(choice.chosenNotConnected, row.chosenNotConnected);
    EXPECT_EQ(choice.microphones.size(), row.list.serverReachable ? row.list.sources.size() : 0u);
    if (row.refusal != CaptureOpenFailure::None) {
        EXPECT_FALSE(choice.detail.isEmpty()) << "a refusal says why, for the logs";
    }

    // Opening follows the decision: the source it chose, or nothing at all.
    ListedBackend backend(row.list);
    AudioInputChoice decided;
    decided.source = QStringLiteral("untouched");
    const CaptureOpenResult opened = openChosenInput(backend, row.chosen, CaptureFormat{}, {}, &decided);
    EXPECT_EQ(opened.failure, row.refusal);
    EXPECT_EQ(opened.stream != nullptr, row.refusal == CaptureOpenFailure::None);
    EXPECT_EQ(backend.opened, row.refusal == CaptureOpenFailure::None ? QStringList{row.source} : QStringList{});
    EXPECT_EQ(decided.source, row.source);
}

INSTANTIATE_TEST_SUITE_P(Listings, InputChoice, ::testing::ValuesIn(kChoices),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST(InputChoiceWhileTheDefaultChanges, ADefaultThatBecameAMonitorAfterTheListingIsRefusedAsTheDecisionWouldHave)
{
    ListedBackend backend(listing({kUsb}, false), /*defaultBecameMonitor=*/true);
    EXPECT_EQ(openChosenInput(backend, QString(), CaptureFormat{}, {}).failure,
              CaptureOpenFailure::DefaultInputIsMonitor);
}

TEST(InputChoiceOfAnUnpluggedMicrophone, IsCalledByTheNameTheServerGaveItWhileItWasThere)
{
    const QString usbName = QStringLiteral("usb_mic_named_earlier");
    const AudioInputSource usb{usbName, QStringLiteral("Desk USB Microphone")};
    EXPECT_EQ(chooseInput(listing({usb, kHeadset}, true), usbName).chosenName, QStringLiteral("Desk USB Microphone"));

    // Unplugged: the server no longer lists it, and the default is a monitor.
    const AudioInputChoice gone = chooseInput(listing({kHeadset}, true), usbName);
    EXPECT_EQ(gone.refusal, CaptureOpenFailure::ChosenMicrophoneMissing);
    EXPECT_TRUE(gone.chosenNotConnected);
    EXPECT_EQ(gone.chosenName, QStringLiteral("Desk USB Microphone"));
    EXPECT_EQ(gone.detail, QStringLiteral("Desk USB Microphone")) << "the refusal names it";

    // Never listed in this process: its identifier is all there is.
    EXPECT_EQ(chooseInput(listing({kHeadset}, true), QStringLiteral("never_seen")).chosenName,
              QStringLiteral("never_seen"));
}

TEST(InputChoiceWhileTheDefaultChanges, AnUnpluggedChoiceWhoseStandInBecameAMonitorIsRefusedByItsName)
{
    ListedBackend backend(listing({kUsb}, false), /*defaultBecameMonitor=*/true);
    const CaptureOpenResult opened = openChosenInput(backend, QStringLiteral("gone_mic"), CaptureFormat{}, {});
    EXPECT_EQ(opened.failure, CaptureOpenFailure::ChosenMicrophoneMissing);
    EXPECT_EQ(opened.detail, QStringLiteral("gone_mic"));
}
