// SPDX-License-Identifier: MIT
#pragma once

#include "core/SettingsPage.h"

#include <functional>

class QWidget;

namespace qrv {

class AnalyticsService;
class AppServices;
class AppSettings;
class LoginItemSetting;
class OpenAIKeyStorage;
class PermissionsService;
class QuickInsertPanel;
class ShellNavigator;
class ShellWindows;
class UpdateState;
struct HardwareProfile;

// What the settings window's content is made of; everything outlives it.
struct SettingsContentParts {
    AppSettings& settings;
    OpenAIKeyStorage& openAIKey;
    AppServices& services;
    UpdateState& updateState;
    const HardwareProfile& hardwareProfile;
    ShellNavigator& navigator;
    // Its "open settings at page X" requests reach the open view.
    ShellWindows& windows;
    PermissionsService& permissions;
    AnalyticsService* analytics = nullptr;
    LoginItemSetting* loginItem = nullptr;
    // Kept on screen as the pinned-files panel in developer mode.
    QuickInsertPanel* quickInsert = nullptr;
};

// A new settings view on `page`, wired to the app's stores and services;
// `close` closes its window.
QWidget* makeSettingsContent(const SettingsContentParts& parts, SettingsPage page, std::function<void()> close);

} // namespace qrv
