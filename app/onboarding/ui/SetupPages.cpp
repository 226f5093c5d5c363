// SPDX-License-Identifier: MIT
#include "onboarding/ui/SetupPages.h"

#include "capture/WhisperModelStore.h"
#include "onboarding/FirstRunSetup.h"
#include "onboarding/ui/SetupIntroPages.h"
#include "onboarding/ui/SetupKeyPage.h"
#include "onboarding/ui/SetupModelPages.h"
#include "onboarding/ui/SetupPieces.h"
#include "onboarding/ui/SetupTranslationPage.h"
#include "processing/TranslationModelStore.h"

#include <QProgressBar>
#include <QWidget>

namespace qrv {

SetupPages::SetupPages(FirstRunSetup& setup, QLineEdit& keyField, std::function<void()> openNotices)
    : m_setup(setup), m_keyField(keyField), m_openNotices(std::move(openNotices))
{}

SetupPageState SetupPages::state(SetupStep step) const
{
    return SetupPageState::read(m_setup, step);
}

void SetupPages::updateProgress(QWidget* page) const
{
    const LocalWhisperModelState whisper = m_setup.parts().whisperModels.modelState(
        m_setup.selectedWhisperModel().rawValue());
    if (auto* bar = page->findChild<QProgressBar*>(QStringLiteral("downloadProgress")))
        bar->setValue(SetupPieces::progressPermille(whisper.progress()));
    for (const LocalTranslationModel model : kAllLocalTranslationModels) {
        if (auto* bar = page->findChild<QProgressBar*>(QStringLiteral("translationProgress.") + rawValue(model)))
            bar->setValue(SetupPieces::progressPermille(m_setup.parts().translationModels.modelState(model).progress));
    }
}

QWidget* SetupPages::build(const SetupPageState& state)
{
    SetupIntroPages intro(state, m_setup, m_openNotices);
    QWidget* page = nullptr;
    switch (state.step) {
    case SetupStep::welcome:
        page = intro.welcomePage();
        break;
    case SetupStep::license:
        page = intro.licensePage();
        break;
    case SetupStep::permissions:
        page = intro.permissionsPage();
        break;
    case SetupStep::mode:
        page = intro.modePage();
        break;
    case SetupStep::offerCloud:
    case SetupStep::offerLocal:
        page = intro.offerPage();
        break;
    case SetupStep::finish:
        page = intro.finishPage();
        break;
    case SetupStep::localModel:
        page = SetupModelPages(state, m_setup).localModelPage();
        break;
    case SetupStep::localDownload:
        page = SetupModelPages(state, m_setup).localDownloadPage();
        break;
    case SetupStep::translation:
        page = SetupTranslationPage(state, m_setup).build();
        break;
    case SetupStep::cloudKey:
        page = SetupKeyPage(state, m_setup, m_keyField).build();
        break;
    }
    if (!page)
        page = new QWidget;
    updateProgress(page);
    return page;
}

} // namespace qrv
