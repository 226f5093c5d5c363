// SPDX-License-Identifier: MIT
#include "widgets/Confirmation.h"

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

} // namespace qrv
