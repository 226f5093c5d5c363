// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QObject>

#include <memory>

class QTranslator;

namespace qrv {

class AppSettings;

// Qt's own texts (the buttons of message boxes, the file dialog, the
// context menus of text fields) in the interface language: installs Qt's
// translation catalogue ("qtbase_<code>.qm" from Qt's translations folder,
// or `folder` when given) for the current language and swaps it when the
// setting changes. English needs none. A missing catalogue leaves Qt's
// English texts and is logged once per language.
//
// Main thread only; one per application.
class QtTranslations final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtTranslations)
public:
    explicit QtTranslations(AppSettings& settings, QString folder = {}, QObject* parent = nullptr);
    ~QtTranslations() override;

    // Installs the catalogue of `language`, replacing the one installed;
    // false when that language has none to load (English, or missing).
    bool apply(InterfaceLanguage language);

private:
    QString m_folder;
    std::unique_ptr<QTranslator> m_translator;
};

} // namespace qrv
