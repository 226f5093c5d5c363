// SPDX-License-Identifier: MIT
#pragma once

#include "capture/HardwareProfile.h"
#include "capture/WhisperModel.h"
#include "core/ModelDownloader.h"
#include "processing/LocalTranslationModel.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qrv {

class AppSettings;
class LocalWhisperService;
class TranslationModelStore;
class WhisperModelStore;

// The setup's model downloads: the Whisper model chosen (medium until the
// user picks another), written to the settings and the engine as it is
// chosen, and its download, asked for once per choice; the translation
// models' downloads. It remembers how the last Whisper download failed,
// words those failures for the pages in the interface language, finds the model to offer in place of
// one the model server does not have (asking the server, model by model, so
// that only a model it has is offered), and cancels the downloads it started
// when the setup is left unfinished. Which models the server lacks is the
// Whisper store's record, shared with the settings window. The stores run
// one download at a time each; a request while another runs is dropped.
// Main thread only.
class SetupDownloads final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SetupDownloads)

public:
    struct WhisperFailure {
        QString detail; // the downloader's English reason, for the tooltip and the log
        ModelDownloader::Failure failure;
    };

    // `profile` gives the machine profile at each use.
    SetupDownloads(AppSettings& settings, LocalWhisperService& whisperService, WhisperModelStore& whisperModels,
                   TranslationModelStore& translationModels, std::function<HardwareProfile()> profile,
                   QObject* parent = nullptr);
    ~SetupDownloads() override;

    // Reads every model's state from the disk again.
    void refreshModelStates();
    // Asks the server again about the models marked missing on it.
    void askHubAgainAboutMissing();

    WhisperModel selected() const { return m_selected; }
    // Whether the download of the current choice was asked for.
    bool downloadAsked() const { return m_downloadAsked; }
    bool isSelectedInstalled() const;
    // Makes `model` the choice; its download is yet to be asked for.
    void choose(WhisperModel model);
    // Writes the choice to the settings and the engine.
    void useSelected();
    // Uses the choice and, unless it is installed or its download was asked
    // for already, asks for it (dropped while another model downloads).
    void downloadSelected();
    void forgetDownloadAsked() { m_downloadAsked = false; }
    // Stops the chosen model's running download without touching an
    // installed model; once it has ended, the download is yet to be asked
    // for again and `then` runs (unless this object is gone).
    void cancelSelectedDownload(std::function<void()> then);
    // How the last download of `model` failed, until it is downloaded again.
    std::optional<WhisperFailure> whisperFailure(WhisperModel model) const;
    // Whether the model server answered, during this run of the app, that it
    // does not have the model.
    bool isNotOnServer(WhisperModel model) const;
    // The models that may stand in for `missing` on the machine `profile`,
    // in the order they are offered: the nearest below it in quality that
    // the machine runs well, then the nearest below that it can run, then
    // the same above it; never `missing` itself, nor one not recommended for
    // the machine.
    static std::vector<WhisperModel> offerOrder(WhisperModel missing, const HardwareProfile& profile);
    // Whether the server is being asked, model by model in offer order, for
    // one to offer in place of `model`, which it does not have.
    bool isLookingForModelInstead(WhisperModel model) const;
    // The model to offer in place of `model` once the server has said it
    // lacks it: the first of the offer order that the server did not say it
    // lacks when asked (a question that brought no answer, such as a server
    // error, does not rule a model out). Nothing while the server is asked,
    // nor when no model is left.
    std::optional<WhisperModel> modelInsteadOfMissing(WhisperModel model) const;
    // That failure in the interface language, only what happened, as the
    // settings say it.
    std::optional<QString> whisperFailureText(WhisperModel model) const;
    // What the user can do about it: download again or skip; for a model the
    // server does not have, download the model offered instead, or skip.
    std::optional<QString> whisperWayOn(WhisperModel model) const;

    // The same lines for the chosen model, the ones its download page shows.
    std::optional<QString> selectedFailureText() const { return whisperFailureText(m_selected); }
    // The downloader's English reason ("" when none).
    QString selectedFailureDetail() const;
    std::optional<ModelDownloader::Failure> selectedFailure() const;
    std::optional<QString> selectedWayOn() const { return whisperWayOn(m_selected); }
    std::optional<WhisperModel> modelInsteadOfSelected() const { return modelInsteadOfMissing(m_selected); }
    bool isLookingForModelInsteadOfSelected() const { return isLookingForModelInstead(m_selected); }

    void downloadTranslationModel(LocalTranslationModel model);
    void cancelTranslationDownload();
    // How the last download of a translation model failed; nothing for a
    // model whose download did not fail.
    std::optional<ModelDownloader::Failure> translationFailure(LocalTranslationModel model) const;
    // The downloader's English reason for that failure ("" when none).
    QString translationFailureDetail() const;
    // That failure in the interface language, and what the user can do about
    // it (go on without the model when the server does not have it).
    std::optional<QString> translationFailureText(LocalTranslationModel model) const;
    std::optional<QString> translationWayOn(LocalTranslationModel model) const;

    // The setup was left unfinished: the downloads it started are cancelled
    // (their partial files go with them).
    void abandon();

signals:
    // A download started, progressed, ended or failed.
    void changed();

private:
    // Asks the server for the models of the offer order for `missing`, one
    // after the other, until one is not said to be missing.
    void lookForModelInstead(const QString& missing);
    void askForModelInstead(quint64 search, std::vector<WhisperModel> candidates, size_t next);

    // The search for a model in place of a missing one: the last one started.
    struct Search {
        quint64 id = 0;
        QString missing;
        bool looking = false;
        std::optional<WhisperModel> instead;
    };

    AppSettings& m_settings;
    LocalWhisperService& m_whisperService;
    WhisperModelStore& m_whisperModels;
    TranslationModelStore& m_translationModels;
    // The model and the reason of the last failed Whisper download.
    std::optional<std::pair<QString, WhisperFailure>> m_failedWhisper;
    std::function<HardwareProfile()> m_profile;
    Search m_search;
    WhisperModel m_selected = WhisperModel::medium;
    bool m_downloadAsked = false;
    std::optional<QString> m_startedWhisper;
    bool m_startedTranslation = false;
};

} // namespace qrv
