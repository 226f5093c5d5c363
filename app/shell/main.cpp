// SPDX-License-Identifier: MIT
// Program entry: one app per session, the shared objects of the process, and
// the app delegate that runs everything else from the tray.
#include "capture/HardwareProfiler.h"
#include "capture/WhisperModel.h"
#include "core/AnalyticsService.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DeveloperLogStore.h"
#include "core/DiagnosticLog.h"
#include "core/HttpAnalyticsClient.h"
#include "core/LoginItemSetting.h"
#include "core/OpenAIKeyStorage.h"
#include "history/TranscriptionHistoryStore.h"
#include "onboarding/SetupRecord.h"
#include "permissions/PermissionsService.h"
#include "platform/LoginItem.h"
#include "platform/PlatformFactory.h"
#include "platform/SecretStore.h"
#include "shell/AppDelegate.h"
#include "shell/AppServices.h"
#include "shell/QtTranslations.h"
#include "shell/Relauncher.h"
#include "shell/ShellLog.h"
#include "shell/SingleInstance.h"
#include "shell/StorageFailureToasts.h"
#include "shell/TerminationSignals.h"
#include "shell/ToastPresenter.h"
#include "shell/UpdateState.h"
#include "threads/BackgroundWork.h"
#include "threads/Clock.h"

#include <QApplication>
#include <QTimer>

using namespace qrv;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvellantis"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvellantis"));
    QApplication::setApplicationVersion(QStringLiteral(QRV_APP_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvellantis"));
    QApplication::setQuitOnLastWindowClosed(false);

    // At the quit, every wait on the sound server gives up at once (see the
    // end of main()).
    background::addQuitInterruption(&PlatformFactory::interruptSoundServerWaits);

    // A second launch asks the running app to reopen and ends.
    SingleInstance instance;
    if (instance.handOverToRunningInstance())
        return 0;
    instance.listen();
    // Recordings and transcripts are the user's alone, also where an older
    // version left them readable by others.
    AppPaths::makeStoredFilesPrivate();

    const auto keyring = PlatformFactory::createSecretStore();
    const auto loginItem = PlatformFactory::createLoginItem(QCoreApplication::applicationFilePath());
    SystemClock clock;
    // The machine's profile, one for the process.
    HardwareProfiler hardwareProfiler(QStringLiteral("/"));
    const HardwareProfile& profile = hardwareProfiler.profile();
    AppSettingsEnvironment environment;
    environment.supportsLocalModels = profile.supportsLocalModels();
    environment.recommendedWhisperModel = profile.recommendedWhisperModel().rawValue();
    // The history belongs to the app delegate's services, made below.
    AppDelegate* root = nullptr;
    environment.trimHistory = [&root](int limit) {
        if (root)
            root->services().history().trim(limit);
    };
    AppSettings settings(std::move(environment));
    // The session's permissions, one for the process. The microphone row
    // reads the input the user chose, as a press records it, from the first
    // reading on.
    PermissionsService permissions(PermissionProbes::session(), clock, &settings);
    // Qt's own buttons and menus follow the interface language.
    QtTranslations qtTranslations(settings);
    // Applies the first-launch default of launch at login.
    LoginItemSetting loginItemSetting(loginItem.get(), settings, [] { return SetupRecord::isSetupCompleted(); });
    // The OpenAI key moves out of the stores of older versions first; the
    // keyring answers later.
    OpenAIKeyStorage openAIKey(*keyring, AppPaths::dataFolder(), [](const StoredDataFailure& failure) {
        DiagnosticLog::recordError(failure.category, failure.action, failure.path, failure.error, failure.context);
    });
    openAIKey.migrateLegacyKey();
    settings.registerResetParticipant(QStringLiteral("OpenAI key"), [&openAIKey] { openAIKey.removeAll(); });

    HttpAnalyticsClient analyticsClient;
    AnalyticsService analytics(settings, analyticsClient);
    UpdateState updateState;
    ToastPresenter toasts(clock);
    Relauncher relauncher(settings.store(), QCoreApplication::applicationFilePath(),
                          QCoreApplication::applicationPid());
    relauncher.clearStaleFlag();

    AppDelegate delegate({.settings = settings,
                          .openAIKey = openAIKey,
                          .permissions = permissions,
                          .hardwareProfiler = hardwareProfiler,
                          .updateState = updateState,
                          .clock = clock,
                          .relauncher = relauncher,
                          .toasts = toasts,
                          .developerLog = DeveloperLogStore::shared(),
                          .analytics = &analytics,
                          .loginItem = &loginItemSetting});
    root = &delegate;
    // A take cut off by the end of the last run (a signal while recording, a
    // crash) comes back as a history item waiting to be recognised.
    if (const QString data = AppPaths::dataFolder(); !data.isEmpty())
        delegate.services().history().recoverInterruptedRecordings(data + QStringLiteral("/audio"),
                                                                   settings.transcriptionHistoryLimit());
    // Stored data that could not be written is said in a toast.
    StorageFailureToasts storageFailureToasts(settings, toasts);
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate, &AppDelegate::reopen);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate, [&delegate] { delegate.sessionIsEnding(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.aboutToQuit(); });

    // SIGTERM and SIGINT end the app the way a quit does (without clearing a
    // relaunch request of this run), SIGHUP as the end of the session.
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::terminationRequested, &delegate,
                     [&delegate](bool sessionEnding) {
                         if (sessionEnding)
                             delegate.sessionIsEnding();
                         delegate.prepareToQuit();
                         QCoreApplication::quit();
                     });

    QTimer::singleShot(0, &delegate, [&delegate] { delegate.start(); });
    const int status = QApplication::exec();
    // Background work still waiting on something outside the app (a sound
    // server that hangs, a clipboard owner that is slow to answer) gives up,
    // and is waited for a moment, before the app's objects go.
    const int running = background::runningThreads();
    if (!background::interruptAndWaitForThreads(std::chrono::milliseconds(1000)))
        qCWarning(lcShell) << background::runningThreads() << "background thread(s) still running at quit";
    else if (running > 0)
        qCInfo(lcShell) << running << "background thread(s) ended at quit";
    return status;
}
