// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace qrv {

class AppSettings;
class DictationWiring;
class PermissionsService;
class ShellNavigator;
class ToastPresenter;
class TranscriptionHistoryStore;
class UpdateState;
struct HardwareProfile;

// What the main window's content is made of; everything outlives it.
struct MainContentParts {
    AppSettings& settings;
    DictationWiring& wiring;
    PermissionsService& permissions;
    UpdateState& updateState;
    TranscriptionHistoryStore& history;
    const HardwareProfile& hardwareProfile;
    ToastPresenter& toasts;
    // Opens the other windows, and shows the help and the tour in this one.
    ShellNavigator& navigator;
};

// The main window's content, made once for the popover.
QWidget* makeMainContent(const MainContentParts& parts);

} // namespace qrv
