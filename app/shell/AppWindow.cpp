// SPDX-License-Identifier: MIT
#include "shell/AppWindow.h"

#include <array>
#include <utility>

namespace qrv {

namespace {

using Style = HostedWindow::Style;

// The auxiliary windows do not grow past the size they open at.
AppWindowSpec utility(const char* titleKey, QSize minimumSize, QSize size)
{
    return {titleKey, Style::utility, size, minimumSize, size.expandedTo(minimumSize)};
}

const std::array<std::pair<AppWindow, AppWindowSpec>, 9>& specs()
{
    static const std::array<std::pair<AppWindow, AppWindowSpec>, 9> table{{
        {AppWindow::setup, {"setup.title", Style::titledNoClose, QSize(760, 660), std::nullopt, std::nullopt}},
        // The settings view is 960 wide and 760 tall at most; its window
        // opens at that size, lower on a screen that cannot hold it.
        {AppWindow::settings, {"settings", Style::titledClosable, QSize(960, 760), std::nullopt, std::nullopt}},
        // The projects window opens at its view's 920 × 620 and stretches
        // between 760 × 520 and 1100 × 820.
        {AppWindow::projects, {"projects", Style::titledClosable, QSize(920, 620), QSize(760, 520), QSize(1100, 820)}},
        {AppWindow::permissions, {"permissions_title", Style::floating, QSize(500, 390), std::nullopt, std::nullopt}},
        {AppWindow::help, utility("help_title", QSize(500, 420), QSize(540, 560))},
        {AppWindow::permissionsSheet, utility("permissions_title", QSize(460, 340), QSize(500, 390))},
        {AppWindow::openAIKeyHelp, utility("openai_key_help.title", QSize(500, 320), QSize(540, 380))},
        {AppWindow::licenseAgreement, utility("legal.license_agreement", QSize(520, 360), QSize(640, 520))},
        {AppWindow::thirdPartyNotices, utility("legal.third_party_notices", QSize(520, 360), QSize(640, 520))},
    }};
    return table;
}

} // namespace

const AppWindowSpec& appWindowSpec(AppWindow window)
{
    for (const auto& [id, spec] : specs()) {
        if (id == window)
            return spec;
    }
    return specs().front().second; // every window is in the table
}

AppWindow legalDocumentWindow(LegalDocument document)
{
    switch (document) {
    case LegalDocument::licenseAgreement:
        return AppWindow::licenseAgreement;
    case LegalDocument::thirdPartyNotices:
        break;
    }
    return AppWindow::thirdPartyNotices;
}

} // namespace qrv
