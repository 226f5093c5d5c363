// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace qrv {

class ActiveWindowTracker;
class AudioSourceBackend;
class AudioSourceWatch;
struct InputCapabilities;
class PasteInjector;
class KeyEventSource;
class LoginItem;
class RunningApplications;
class SecretStore;
class SoundServerWatch;
class WindowDesktops;

// The one place that decides which implementation of each platform
// interface the app runs on.
namespace PlatformFactory {

// The sound server's backend.
std::shared_ptr<AudioSourceBackend> createAudioSourceBackend();

// The sound server's news (sources, the default input, the server itself),
// on a connection of the watch's own, with no backend of its own.
std::unique_ptr<AudioSourceWatch> watchAudioSources(std::function<void()> changed);

// The app's one watch of the sound server (over watchAudioSources()), made
// where the app is composed and handed to all that follow the server.
std::unique_ptr<SoundServerWatch> createSoundServerWatch();

// Every wait on the sound server, of every backend and sound, running or to
// come, gives up at once, as if the server had not answered in time. For the
// quit: the app registers it with background::addQuitInterruption().
void interruptSoundServerWaits();

// The session's key events (global hotkeys); reads the X server.
std::unique_ptr<KeyEventSource> createKeyEventSource();

// The desktop keyring (Secret Service).
std::unique_ptr<SecretStore> createSecretStore();

// The app's launch-at-login entry, which starts `executable`.
std::unique_ptr<LoginItem> createLoginItem(const QString& executable);

// The running applications; `appIdOfWindow` gives a window's application id
// (the frontmost-window tracker's, so both name applications alike).
std::unique_ptr<RunningApplications> createRunningApplications(std::function<QString(quint64)> appIdOfWindow);
// The same, naming applications through a frontmost-window tracker of its own.
std::unique_ptr<RunningApplications> createRunningApplications();

// The paste shortcut into the focused window (XTest on X11).
std::unique_ptr<PasteInjector> createPasteInjector();

// The frontmost application and its reactivation (EWMH on X11).
std::unique_ptr<ActiveWindowTracker> createActiveWindowTracker();

// Which desktops our own windows appear on (EWMH on X11).
std::unique_ptr<WindowDesktops> createWindowDesktops();

// What the session lets the app do with the keyboard (XTest, XInput2).
InputCapabilities probeInputCapabilities();

} // namespace PlatformFactory
} // namespace qrv
