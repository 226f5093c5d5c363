// SPDX-License-Identifier: MIT
#include "onboarding/SetupDownloads.h"

#include "capture/LocalWhisperService.h"
#include "capture/ModelCompatibility.h"
#include "capture/WhisperModelStore.h"
#include "core/AppSettings.h"
#include "core/InterfaceLanguage.h"
#include "core/Localizer.h"
#include "core/ModelDownloadFailureText.h"
#include "processing/TranslationModelStore.h"
#include "threads/BackgroundWork.h"

#include <QFutureWatcher>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace qrv {

SetupDownloads::SetupDownloads(AppSettings& settings, LocalWhisperService& whisperService,
                               WhisperModelStore& whisperModels, TranslationModelStore& translationModels,
                               std::function<HardwareProfile()> profile, QObject* parent)
    : QObject(parent), m_settings(settings), m_whisperService(whisperService), m_whisperModels(whisperModels),
      m_translationModels(translationModels), m_profile(std::move(profile))
{
    // The pages show the progress and the model states as they come.
    connect(&m_whisperModels, &WhisperModelStore::modelStatesChanged, this, &SetupDownloads::changed);
    connect(&m_translationModels, &TranslationModelStore::modelStatesChanged, this, &SetupDownloads::changed);
    connect(&m_translationModels, &TranslationModelStore::downloadFailureChanged, this, &SetupDownloads::changed);
    // A failed download says why on its page instead of silently offering
    // "Download" again.
    connect(&m_whisperModels, &WhisperModelStore::downloadEnded, this,
            [this](const QString& name, WhisperModelStore::DownloadEnd end, const QString& error) {
                if (end == WhisperModelStore::DownloadEnd::failed) {
                    const ModelDownloader::Failure& why = m_whisperModels.lastDownloadFailure();
                    m_failedWhisper = std::pair(name, WhisperFailure{error, why});
                    if (why.isNotOnServer())
                        lookForModelInstead(name);
                } else if (m_failedWhisper && m_failedWhisper->first == name) {
                    m_failedWhisper.reset();
                }
                emit changed();
            });
    // A model the settings found missing meanwhile is no longer offered: the
    // server is asked again for one in its place.
    connect(&m_whisperModels, &WhisperModelStore::missingOnHubChanged, this, [this] {
        // A download that failed for a file the server now says it has is
        // no longer why the model cannot be had.
        if (m_failedWhisper && m_failedWhisper->second.failure.isNotOnServer()
            && !m_whisperModels.isMissingOnHub(m_failedWhisper->first))
            m_failedWhisper.reset();
        if (!m_search.looking && m_search.instead && isNotOnServer(*m_search.instead))
            lookForModelInstead(m_search.missing);
        emit changed();
    });
    connect(&m_whisperModels, &WhisperModelStore::downloadStarted, this, [this](const QString& name) {
        if (m_failedWhisper && m_failedWhisper->first == name)
            m_failedWhisper.reset();
        emit changed();
    });
}

SetupDownloads::~SetupDownloads() = default;

void SetupDownloads::askHubAgainAboutMissing()
{
    m_whisperModels.askHubAgainAboutMissing();
}

void SetupDownloads::refreshModelStates()
{
    m_whisperModels.refreshModelStates();
    m_translationModels.refreshModelStates();
}

bool SetupDownloads::isSelectedInstalled() const
{
    return m_whisperModels.modelState(m_selected.rawValue()).kind() == LocalWhisperModelState::Kind::installed;
}

void SetupDownloads::choose(WhisperModel model)
{
    m_selected = model;
    m_downloadAsked = false;
    useSelected();
}

void SetupDownloads::useSelected()
{
    m_settings.setWhisperModel(m_selected.rawValue());
    m_whisperService.selectModel(m_selected.rawValue());
}

void SetupDownloads::downloadSelected()
{
    useSelected();
    if (isSelectedInstalled() || m_downloadAsked)
        return;
    m_downloadAsked = true;
    const QString name = m_selected.rawValue();
    if (m_whisperModels.downloadingModelName())
        return;
    m_whisperModels.download(name);
    if (m_whisperModels.downloadingModelName() == name)
        m_startedWhisper = name;
}

void SetupDownloads::cancelSelectedDownload(std::function<void()> then)
{
    QPointer<SetupDownloads> self(this);
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, self, then = std::move(then)] {
        watcher->deleteLater();
        if (!self)
            return;
        self->m_downloadAsked = false;
        then();
    });
    watcher->setFuture(m_whisperModels.cancelDownload(m_selected.rawValue()));
}

std::optional<SetupDownloads::WhisperFailure> SetupDownloads::whisperFailure(WhisperModel model) const
{
    if (!m_failedWhisper || m_failedWhisper->first != model.rawValue())
        return std::nullopt;
    return m_failedWhisper->second;
}

bool SetupDownloads::isNotOnServer(WhisperModel model) const
{
    return m_whisperModels.isMissingOnHub(model.rawValue());
}

std::vector<WhisperModel> SetupDownloads::offerOrder(WhisperModel missing, const HardwareProfile& profile)
{
    // Highest quality first: what follows the missing model is below it.
    const auto byQuality = WhisperModel::byQualityDescending();
    const auto at = std::find(byQuality.begin(), byQuality.end(), missing);
    const std::vector<WhisperModel> below(at == byQuality.end() ? byQuality.end() : at + 1, byQuality.end());
    std::vector<WhisperModel> above(byQuality.begin(), at);
    std::reverse(above.begin(), above.end()); // nearest first
    std::vector<WhisperModel> order;
    for (const std::vector<WhisperModel>& side : {below, above}) {
        for (const ModelCompatibility::Value wanted : {ModelCompatibility::recommended, ModelCompatibility::workable}) {
            for (const WhisperModel model : side) {
                if (ModelCompatibility::evaluate(model, profile) == wanted)
                    order.push_back(model);
            }
        }
    }
    return order;
}

void SetupDownloads::lookForModelInstead(const QString& missing)
{
    const auto model = WhisperModel::fromModelName(missing);
    m_search = Search{m_search.id + 1, missing, true, std::nullopt};
    if (!model) {
        m_search.looking = false;
        return;
    }
    askForModelInstead(m_search.id, offerOrder(*model, m_profile ? m_profile() : HardwareProfile{}), 0);
}

void SetupDownloads::askForModelInstead(quint64 search, std::vector<WhisperModel> candidates, size_t next)
{
    // Models already known to be missing are passed over without a question.
    while (next < candidates.size() && isNotOnServer(candidates[next]))
        ++next;
    if (next == candidates.size()) {
        m_search.looking = false;
        emit changed();
        return;
    }
    const WhisperModel candidate = candidates[next];
    background::whenFinished(m_whisperModels.askHub(candidate.rawValue()), this,
                             [this, search, candidates = std::move(candidates), next,
                              candidate](WhisperModelStore::HubAnswer answer) mutable {
                                 if (search != m_search.id)
                                     return; // a later search replaced this one
                                 if (answer == WhisperModelStore::HubAnswer::lacks) {
                                     askForModelInstead(search, std::move(candidates), next + 1);
                                     return;
                                 }
                                 // The server has it, or could not say: it is
                                 // offered, and a download will tell.
                                 m_search.looking = false;
                                 m_search.instead = candidate;
                                 emit changed();
                             });
}

bool SetupDownloads::isLookingForModelInstead(WhisperModel model) const
{
    return m_search.looking && m_search.missing == model.rawValue();
}

std::optional<WhisperModel> SetupDownloads::modelInsteadOfMissing(WhisperModel model) const
{
    if (!isNotOnServer(model) || m_search.looking || m_search.missing != model.rawValue() || !m_search.instead
        || isNotOnServer(*m_search.instead))
        return std::nullopt;
    return m_search.instead;
}

std::optional<QString> SetupDownloads::whisperFailureText(WhisperModel model) const
{
    const auto failed = whisperFailure(model);
    if (!failed)
        return std::nullopt;
    return modelDownloadFailureText(failed->failure, DownloadedModelKind::speech, m_settings.interfaceLanguage());
}

std::optional<QString> SetupDownloads::whisperWayOn(WhisperModel model) const
{
    const auto failed = whisperFailure(model);
    if (!failed)
        return std::nullopt;
    const InterfaceLanguage language = m_settings.interfaceLanguage();
    // Trying again cannot bring a file the server does not have, nor get
    // past a proxy that asks for a password before someone acts.
    if (networkFailureLasts(failed->failure.network))
        return localizedString(QStringLiteral("setup.local_download.fix_way_on"), language);
    // A transport failure that may pass: the red line already says to try
    // again, so this line only says how.
    if (failed->failure.network != NetworkFailure::none)
        return localizedString(QStringLiteral("setup.local_download.again_way_on"), language);
    if (!failed->failure.isNotOnServer())
        return localizedString(QStringLiteral("setup.local_download.failed_way_on"), language);
    if (isLookingForModelInstead(model))
        return localizedString(QStringLiteral("setup.local_download.looking_for_other"), language);
    if (const auto instead = modelInsteadOfMissing(model))
        return localizedString(QStringLiteral("setup.local_download.not_on_server_way_on"), language)
            .arg(instead->displayName());
    return localizedString(QStringLiteral("setup.local_download.not_on_server_no_other"), language);
}

QString SetupDownloads::selectedFailureDetail() const
{
    const auto failed = whisperFailure(m_selected);
    return failed ? failed->detail : QString();
}

std::optional<ModelDownloader::Failure> SetupDownloads::selectedFailure() const
{
    const auto failed = whisperFailure(m_selected);
    return failed ? std::optional(failed->failure) : std::nullopt;
}

void SetupDownloads::downloadTranslationModel(LocalTranslationModel model)
{
    if (m_translationModels.downloadingModel())
        return;
    m_translationModels.download(model);
    m_startedTranslation = true;
}

void SetupDownloads::cancelTranslationDownload()
{
    if (m_translationModels.downloadingModel())
        m_translationModels.cancelDownload();
}

std::optional<ModelDownloader::Failure> SetupDownloads::translationFailure(LocalTranslationModel model) const
{
    if (m_translationModels.failedModel() != model || m_translationModels.downloadFailureMessage().isEmpty())
        return std::nullopt;
    return m_translationModels.lastDownloadFailure();
}

QString SetupDownloads::translationFailureDetail() const
{
    return m_translationModels.downloadFailureMessage();
}

std::optional<QString> SetupDownloads::translationFailureText(LocalTranslationModel model) const
{
    const auto failure = translationFailure(model);
    if (!failure)
        return std::nullopt;
    return modelDownloadFailureText(*failure, DownloadedModelKind::translation, m_settings.interfaceLanguage());
}

std::optional<QString> SetupDownloads::translationWayOn(LocalTranslationModel model) const
{
    const auto failure = translationFailure(model);
    if (!failure)
        return std::nullopt;
    const InterfaceLanguage language = m_settings.interfaceLanguage();
    if (networkFailureLasts(failure->network))
        return localizedString(QStringLiteral("setup.translation.fix_way_on"), language);
    if (failure->network != NetworkFailure::none)
        return localizedString(QStringLiteral("setup.translation.again_way_on"), language);
    return localizedString(failure->isNotOnServer() ? QStringLiteral("setup.translation.not_on_server_way_on")
                                                    : QStringLiteral("setup.translation.failed_way_on"),
                           language);
}

void SetupDownloads::abandon()
{
    if (m_startedWhisper && m_whisperModels.downloadingModelName() == *m_startedWhisper)
        m_whisperModels.cancelDownload(*m_startedWhisper);
    m_startedWhisper.reset();
    if (m_startedTranslation && m_translationModels.downloadingModel())
        m_translationModels.cancelDownload();
    m_startedTranslation = false;
}

} // namespace qrv

#include "moc_SetupDownloads.cpp"
