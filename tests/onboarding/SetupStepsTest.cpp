// SPDX-License-Identifier: MIT
// The setup's step list for every combination of mode, machine and offers.
#include "onboarding/SetupStep.h"

#include "core/Localizer.h"

#include <gtest/gtest.h>

#include <string>

using namespace qrv;

namespace {

using S = SetupStep;

struct StepsCase {
    const char* name;
    std::optional<SetupMode> mode;
    LocalModelSupport support;
    // Nothing: the list is the same whether the offer was taken or not.
    std::optional<OfferTaken> cloudOffer;
    std::optional<OfferTaken> localOffer;
    QList<SetupStep> following; // after welcome, license, permissions, mode
};

const LocalModelSupport kYes = LocalModelSupport::supported;
const LocalModelSupport kNo = LocalModelSupport::unsupported;

const StepsCase kCases[] = {
    {"without a mode only the finish follows, on a machine with local models", std::nullopt, kYes, {}, {}, {S::finish}},
    {"without a mode only the finish follows, on a machine without local models",
     std::nullopt,
     kNo,
     {},
     {},
     {S::finish}},
    {"the cloud on a machine without local models asks for the key and finishes",
     SetupMode::cloud,
     kNo,
     {},
     {},
     {S::cloudKey, S::finish}},
    {"the cloud on a machine with local models offers them after the key",
     SetupMode::cloud,
     kYes,
     {},
     OfferTaken::no,
     {S::cloudKey, S::offerLocal, S::finish}},
    {"the cloud with the local offer taken adds the model, its download and translation",
     SetupMode::cloud,
     kYes,
     {},
     OfferTaken::yes,
     {S::cloudKey, S::offerLocal, S::localModel, S::localDownload, S::translation, S::finish}},
    {"local on a capable machine walks through the model, the download and the cloud offer",
     SetupMode::local,
     kYes,
     OfferTaken::no,
     {},
     {S::localModel, S::localDownload, S::offerCloud, S::translation, S::finish}},
    {"local with the cloud offer taken asks for the key before translation",
     SetupMode::local,
     kYes,
     OfferTaken::yes,
     {},
     {S::localModel, S::localDownload, S::offerCloud, S::cloudKey, S::translation, S::finish}},
    {"local on a machine without local models asks for the key only",
     SetupMode::local,
     kNo,
     {},
     {},
     {S::cloudKey, S::finish}},
};

TEST(SetupSteps, everyCombinationOfModeMachineAndOffersGivesItsList)
{
    for (const StepsCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const QList<SetupStep> expected = QList<SetupStep>{S::welcome, S::license, S::permissions, S::mode}
                                          + c.following;
        for (const OfferTaken cloud : {OfferTaken::no, OfferTaken::yes}) {
            if (c.cloudOffer && *c.cloudOffer != cloud)
                continue;
            for (const OfferTaken local : {OfferTaken::no, OfferTaken::yes}) {
                if (c.localOffer && *c.localOffer != local)
                    continue;
                EXPECT_EQ(setupSteps(c.mode, c.support, cloud, local), expected)
                    << "cloud offer " << int(cloud) << ", local offer " << int(local);
            }
        }
    }
}

TEST(SetupSteps, everyStepHasASidebarTitle)
{
    // What the sidebar shows for each step: a text, never the bare key, and
    // in Russian and Ukrainian a text of their own rather than the English
    // one the lookup falls back to.
    for (int i = int(S::welcome); i <= int(S::finish); ++i) {
        const QString key = setupStepTitleKey(SetupStep(i));
        const QString english = localizedString(key, InterfaceLanguage::english);
        EXPECT_FALSE(english.trimmed().isEmpty()) << "step " << i;
        EXPECT_NE(english, key) << "step " << i;
        for (const InterfaceLanguage language : {InterfaceLanguage::russian, InterfaceLanguage::ukrainian}) {
            const QString text = localizedString(key, language);
            EXPECT_FALSE(text.trimmed().isEmpty()) << "step " << i << ", language " << int(language);
            EXPECT_NE(text, key) << "step " << i << ", language " << int(language);
            EXPECT_NE(text, english) << "step " << i << ", language " << int(language);
        }
    }
}

} // namespace

#include "core/ByteCountText.h"

namespace {

struct SizeCase {
    const char* name;
    qint64 bytes;
    InterfaceLanguage language;
    const char* text;
};

TEST(ByteCountText, sizesReadAsTheSetupPagesShowThem)
{
    const SizeCase cases[] = {
        {"the tiny model is a whole number of megabytes", 75'000'000, InterfaceLanguage::english, "75 MB"},
        {"a size past a thousand megabytes reads in gigabytes with one decimal", 1'500'000'000,
         InterfaceLanguage::english, "1.5 GB"},
        {"a whole number of gigabytes has no decimal", 3'000'000'000, InterfaceLanguage::english, "3 GB"},
        {"Russian uses its comma and unit names", 1'500'000'000, InterfaceLanguage::russian, "1,5\u00a0ГБ"},
        {"Ukrainian uses its unit names", 310'000'000, InterfaceLanguage::ukrainian, "310\u00a0МБ"},
        {"a rounding that reaches a thousand moves to the next unit", 999'950'000, InterfaceLanguage::english, "1 GB"},
        {"nothing downloaded reads as zero bytes", 0, InterfaceLanguage::english, "0 B"},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(byteCountText(c.bytes, c.language), QString::fromUtf8(c.text)) << c.name;
}

} // namespace
