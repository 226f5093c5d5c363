// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace qrv {

class AppServices;
class AppSettings;
class DictationWiring;
class OpenAIKeyStorage;
class PermissionsService;
class ShellNavigator;
class ToastPresenter;
class UpdateState;
struct HardwareProfile;

// What the main window's content is made of; everything outlives it.
struct MainContentParts {
    AppSettings& settings;
    OpenAIKeyStorage& openAIKey;
    AppServices& services;
    DictationWiring& dictation;
    PermissionsService& permissions;
    UpdateState& updateState;
    const HardwareProfile& hardwareProfile;
    ToastPresenter& toasts;
    // Opens the other windows, and shows the help and the tour in this one.
    ShellNavigator& navigator;
};

// The main window's content, made once for the popup.
QWidget* makeMainContent(const MainContentParts& parts);

} // namespace qrv
