// SPDX-License-Identifier: MIT
#pragma once

#include "capture/HardwareProfile.h"
#include "capture/LocalWhisperModelState.h"
#include "capture/WhisperModel.h"
#include "core/InterfaceLanguage.h"
#include "core/ModelDownloader.h"
#include "core/OpenAIKeyEntry.h"
#include "onboarding/SetupStep.h"
#include "processing/LocalTranslationModel.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class QWidget;

namespace qrv {

class FirstRunSetup;

// Everything that decides what the page of a step shows and offers, apart
// from how far its downloads have come: a page built for one state shows
// that state until the state changes. Fields a step's page does not read
// keep their defaults for that step, so a change elsewhere leaves its page
// alone.
struct SetupPageState {
    SetupStep step = SetupStep::welcome;
    InterfaceLanguage language = InterfaceLanguage::english;
    std::optional<SetupRequirement> highlight;
    bool acceptedLicenseAgreement = false;
    std::optional<SetupMode> selectedMode;
    bool supportsLocalModels = false;
    HardwareProfile profile;
    WhisperModel selectedWhisperModel = WhisperModel::medium;
    // The kind of each model's state (downloading, installed, not
    // downloaded), in the order the page lists them; no progress.
    QList<LocalWhisperModelState::Kind> whisperModels;
    qint64 downloadedModelsSizeBytes = 0;
    std::optional<ModelDownloader::Failure> whisperFailure;
    bool wantsLocalTranslation = false;
    QList<LocalTranslationModelState::Kind> translationModels;
    std::optional<LocalTranslationModel> failedTranslationModel;
    ModelDownloader::Failure translationFailure;
    std::optional<QString> unopenedAddress;
    bool isValidatingOpenAIKey = false;
    bool isStoredKeyShown = false;
    OpenAIKeyEntry::Problem keyProblem = OpenAIKeyEntry::Problem::None;

    friend bool operator==(const SetupPageState&, const SetupPageState&) = default;
};

// Builds the page of a step over the setup's state: the content of the
// window's right-hand side. The window builds a page afresh only when the
// page's state changes and moves its progress bars in place otherwise; the
// key field is the window's own and is only placed on the key page, so
// typing in it is never interrupted. Main thread.
class SetupPages final {
public:
    SetupPages(FirstRunSetup& setup, QLineEdit& keyField, std::function<void()> openNotices);

    // The state the page of `step` shows now.
    SetupPageState state(SetupStep step) const;
    QWidget* build(SetupStep step);
    // Moves the progress bars of a page built by `build` to the downloads'
    // progress now.
    void updateProgress(QWidget* page) const;

private:
    QString text(const char* key) const;
    QWidget* welcomePage();
    QWidget* licensePage();
    QWidget* permissionsPage();
    QWidget* modePage();
    // The offer of the other mode: offerCloud or offerLocal.
    QWidget* offerPage(SetupStep step);
    QWidget* localModelPage();
    QWidget* localDownloadPage();
    QWidget* translationPage();
    QWidget* cloudKeyPage();
    QWidget* finishPage();

    FirstRunSetup& m_setup;
    QLineEdit& m_keyField;
    std::function<void()> m_openNotices;
};

} // namespace qrv
