// SPDX-License-Identifier: MIT
#include "utility_windows/ui/UtilityWindowPresenting.h"

#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "utility_windows/UtilityWindowSpec.h"
#include "utility_windows/ui/HelpView.h"
#include "utility_windows/ui/LegalDocumentView.h"
#include "utility_windows/ui/OpenAIKeyHelpView.h"
#include "utility_windows/ui/PermissionsOnboardingView.h"
#include "utility_windows/ui/UtilityWindowRegistry.h"

#include <QPointer>

namespace qrv {

namespace {

void presentWithSpec(UtilityWindowRegistry& registry, const QString& id, InterfaceLanguage language,
                     std::function<void()> onClose, const UtilityWindowRegistry::ContentFactory& content)
{
    const UtilityWindowSpec spec = *utilityWindowSpec(id);
    registry.present(id, localizedString(spec.titleKey, language), spec.minimumSize, spec.size, std::move(onClose),
                     content);
}

// Closes `id` through the registry. The window itself is deleted on a later
// turn, so this may run inside a click of its own Close button.
std::function<void()> closerOf(UtilityWindowRegistry& registry, const QString& id)
{
    QPointer<UtilityWindowRegistry> target(&registry);
    return [target, id] {
        if (target)
            target->close(id);
    };
}

} // namespace

void presentHelpWindow(UtilityWindowRegistry& registry, PermissionsService& permissions, AppSettings& settings,
                       std::function<void()> openFeedback, std::function<void()> onClose, QUrl website)
{
    presentWithSpec(registry, UtilityWindowId::help, settings.interfaceLanguage(), std::move(onClose), [&] {
        HelpViewActions actions;
        QPointer<UtilityWindowRegistry> target(&registry);
        AppSettings* settingsPointer = &settings;
        actions.showLegalDocument = [target, settingsPointer](LegalDocument document) {
            if (target)
                presentLegalDocumentWindow(*target, *settingsPointer, document);
        };
        actions.openFeedback = std::move(openFeedback);
        actions.onClose = closerOf(registry, UtilityWindowId::help);
        return new HelpView(permissions, settings, std::move(actions), website);
    });
}

void presentLegalDocumentWindow(UtilityWindowRegistry& registry, AppSettings& settings, LegalDocument document,
                                std::function<void()> onClose)
{
    const InterfaceLanguage language = settings.interfaceLanguage();
    const QString id = windowId(document);
    presentWithSpec(registry, id, language, std::move(onClose), [&] {
        return new LegalDocumentView(document, language, closerOf(registry, id));
    });
}

void presentPermissionsWindow(UtilityWindowRegistry& registry, PermissionsService& permissions,
                              AppSettings& settings, std::function<void()> onDone, std::function<void()> onClose)
{
    presentWithSpec(registry, UtilityWindowId::permissions, settings.interfaceLanguage(), std::move(onClose), [&] {
        return new PermissionsOnboardingView(permissions, settings, std::move(onDone));
    });
}

void presentOpenAIKeyHelpWindow(UtilityWindowRegistry& registry, AppSettings& settings,
                                std::function<void()> onClose)
{
    presentWithSpec(registry, UtilityWindowId::openAIKeyHelp, settings.interfaceLanguage(), std::move(onClose), [&] {
        return new OpenAIKeyHelpView(settings.interfaceLanguage(), closerOf(registry, UtilityWindowId::openAIKeyHelp));
    });
}

} // namespace qrv
