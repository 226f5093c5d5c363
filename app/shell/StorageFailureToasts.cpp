// SPDX-License-Identifier: MIT
#include "shell/StorageFailureToasts.h"

#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "shell/ToastPresenter.h"

namespace qrv {

StorageFailureToasts::StorageFailureToasts(const AppSettings& settings, ToastPresenter& toasts, QObject* parent)
    : QObject(parent), m_settings(settings), m_toasts(toasts)
{
    connect(&StorageFailures::shared(), &StorageFailures::failed, this, &StorageFailureToasts::show);
    for (StorageFailures::Kind kind : StorageFailures::shared().takePending())
        show(kind);
}

QString StorageFailureToasts::message(StorageFailures::Kind kind) const
{
    const char* key = "storage.write_failed";
    switch (kind) {
    case StorageFailures::Kind::diskFull:
        key = "storage.disk_full";
        break;
    case StorageFailures::Kind::writeFailed:
        break;
    case StorageFailures::Kind::preferencesUnusable:
        key = "storage.preferences_unusable";
        break;
    }
    return localizedString(QString::fromLatin1(key), m_settings.interfaceLanguage());
}

void StorageFailureToasts::show(StorageFailures::Kind kind)
{
    const QString text = message(kind);
    // A failing disk fails every save: one waiting message says it.
    if (m_toasts.queue().contains(text))
        return;
    m_toasts.show(text);
}

} // namespace qrv

#include "moc_StorageFailureToasts.cpp"
