// SPDX-License-Identifier: MIT
#include "shell/QtTranslations.h"

#include "core/AppSettings.h"
#include "shell/ShellLog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace qrv {

QtTranslations::QtTranslations(AppSettings& settings, QString folder, QObject* parent)
    : QObject(parent),
      m_folder(folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : std::move(folder))
{
    apply(settings.interfaceLanguage());
    connect(&settings, &AppSettings::interfaceLanguageChanged, this,
            [this](InterfaceLanguage language) { apply(language); });
}

QtTranslations::~QtTranslations()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}

bool QtTranslations::apply(InterfaceLanguage language)
{
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    if (language == InterfaceLanguage::english)
        return false;
    auto translator = std::make_unique<QTranslator>();
    const QString name = QStringLiteral("qtbase_") + rawValue(language);
    if (!translator->load(name, m_folder)) {
        qCWarning(lcShell) << "Qt's own texts stay in English: no" << name << "in" << m_folder;
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    m_translator = std::move(translator);
    return true;
}

} // namespace qrv

#include "moc_QtTranslations.cpp"
