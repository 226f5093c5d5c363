// SPDX-License-Identifier: MIT
#include "history/ui/Confirmation.h"

#include "core/Localizer.h"

#include <QMessageBox>
#include <QPushButton>

namespace qrv {

PresentConfirmation messageBoxConfirmation()
{
    return [](QWidget* parent, Confirmation confirmation) {
        auto* box = new QMessageBox(QMessageBox::Warning, confirmation.title, confirmation.message,
                                    QMessageBox::NoButton, parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QPushButton* destructive = box->addButton(confirmation.destructiveTitle, QMessageBox::DestructiveRole);
        QPushButton* cancel = box->addButton(confirmation.cancelTitle, QMessageBox::RejectRole);
        box->setDefaultButton(cancel);
        QObject::connect(box, &QMessageBox::finished, box, [box, destructive, confirmation](int) {
            if (box->clickedButton() == destructive)
                confirmation.onConfirm();
            else
                confirmation.onCancel();
        });
        box->open();
    };
}

Confirmation deleteHistoryItemConfirmation(InterfaceLanguage language, std::function<void()> onConfirm,
                                           std::function<void()> onCancel)
{
    auto text = [language](const char* key) { return localizedString(QString::fromLatin1(key), language); };
    return Confirmation{text("confirm_delete_history_item_title"), text("confirm_delete_history_item_message"),
                        text("cancel"), text("delete_history_item"), std::move(onConfirm), std::move(onCancel)};
}

} // namespace qrv
