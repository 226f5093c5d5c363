// SPDX-License-Identifier: MIT
#include "history/ui/DeleteHistoryItemConfirmation.h"

#include "core/Localizer.h"

namespace qrv {

Confirmation deleteHistoryItemConfirmation(InterfaceLanguage language, std::function<void()> onConfirm,
                                           std::function<void()> onCancel)
{
    auto text = [language](const char* key) { return localizedString(QString::fromLatin1(key), language); };
    return Confirmation{text("confirm_delete_history_item_title"), text("confirm_delete_history_item_message"),
                        text("cancel"), text("delete_history_item"), std::move(onConfirm), std::move(onCancel)};
}

} // namespace qrv
