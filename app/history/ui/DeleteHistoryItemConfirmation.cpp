// SPDX-License-Identifier: MIT
#include "history/ui/DeleteHistoryItemConfirmation.h"

#include "core/Localizer.h"

namespace qrv {

Confirmation deleteHistoryItemConfirmation(InterfaceLanguage language, std::weak_ptr<bool> owner,
                                           std::function<void()> onConfirm, std::function<void()> onCancel)
{
    auto text = [language](const char* key) { return localizedString(QString::fromLatin1(key), language); };
    auto whileOwned = [owner](std::function<void()> answer) {
        return [owner, answer = std::move(answer)] {
            if (!owner.expired() && answer)
                answer();
        };
    };
    return Confirmation{text("confirm_delete_history_item_title"),
                        text("confirm_delete_history_item_message"),
                        text("cancel"),
                        text("delete_history_item"),
                        whileOwned(std::move(onConfirm)),
                        whileOwned(std::move(onCancel))};
}

} // namespace qrv
