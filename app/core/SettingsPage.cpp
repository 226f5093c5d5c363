// SPDX-License-Identifier: MIT
#include "core/SettingsPage.h"

#include <array>
#include <utility>

namespace qrv {

namespace {
constexpr std::array<std::pair<SettingsPage, const char*>, 6> kRawValues{{
    {SettingsPage::general, "general"},
    {SettingsPage::speechRecognition, "speechRecognition"},
    {SettingsPage::microphone, "microphone"},
    {SettingsPage::hotkeys, "hotkeys"},
    {SettingsPage::projects, "projects"},
    {SettingsPage::developer, "developer"},
}};
} // namespace

QString settingsPageRawValue(SettingsPage page)
{
    for (const auto& [value, raw] : kRawValues) {
        if (value == page)
            return QString::fromLatin1(raw);
    }
    return {};
}

} // namespace qrv
