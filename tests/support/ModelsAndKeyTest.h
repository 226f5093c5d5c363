// SPDX-License-Identifier: MIT
#pragma once

// What the settings window's tests and the setup's tests share: the local
// model hub of the on-device model tests (WhisperModelHubTest), the app's
// own Whisper and translation model stores, the on-device engine over them
// and the OpenAI key storage, made as the app makes them. Each fixture keeps
// what differs: its preferences, its keyring, where the key's legacy file is
// looked for, and the engine's first model.

#include "../capture/WhisperModelHub.h"
#include "capture/HardwareProfile.h"
#include "capture/LocalWhisperService.h"
#include "capture/WhisperModelStore.h"
#include "core/OpenAIKeyStorage.h"
#include "platform/SecretStore.h"
#include "processing/TranslationModelStore.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <memory>

namespace qrv::test {

// A machine of the x86-64-v3 class, the upper tier, with 16 GB.
inline HardwareProfile x86v3Machine(const QString& chipDisplayName, int coreCount)
{
    HardwareProfile profile;
    profile.chipFamily = ChipFamily::x86_64_v3;
    profile.chipTier = ChipTier::pro;
    profile.chipDisplayName = chipDisplayName;
    profile.memoryGB = 16;
    profile.coreCount = coreCount;
    return profile;
}

class ModelsAndKeyTest : public WhisperModelHubTest {
protected:
    // Makes the stores, the engine (set to `whisperModel`) and the key
    // storage over `keyring`, and waits until the storage has read the
    // keyring. Call it from SetUp, once the test's home is in place.
    void makeModelsAndKey(SecretStore& keyring, const QString& keyFolder, const QString& whisperModel)
    {
        m_models = std::make_unique<WhisperModelStore>();
        m_whisper = std::make_unique<LocalWhisperService>(*m_models, whisperModel);
        m_translation = std::make_unique<TranslationModelStore>();
        m_keys = std::make_unique<OpenAIKeyStorage>(keyring, keyFolder, [](const StoredDataFailure&) {});
        m_keys->migrateLegacyKey();
        ASSERT_TRUE(waitUntil([this] { return m_keys->isSettled(); }));
    }

    // The hub lets held-back downloads go first; then the parts go, before
    // the fixture's keyring does.
    void TearDown() override
    {
        WhisperModelHubTest::TearDown();
        m_keys.reset();
        m_translation.reset();
        m_whisper.reset();
        m_models.reset();
    }

    // Stores `key` (an empty one removes it) and waits until the keyring
    // has answered.
    void storeKey(const QString& key)
    {
        bool done = false;
        m_keys->setKey(key, [&done](OpenAIKeyStorage::Update) { done = true; });
        ASSERT_TRUE(waitUntil([&done] { return done; }));
    }

    // The key the storage hands to a request now.
    QString storedKey() const { return m_keys->keyProvider()(); }

    std::unique_ptr<WhisperModelStore> m_models;
    std::unique_ptr<LocalWhisperService> m_whisper;
    std::unique_ptr<TranslationModelStore> m_translation;
    std::unique_ptr<OpenAIKeyStorage> m_keys;
};

} // namespace qrv::test
