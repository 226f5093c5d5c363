// SPDX-License-Identifier: MIT
#include "core/Localizer.h"

#include "core/CoreLog.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace qrv {

Localizer::Localizer(QString root) : m_root(std::move(root))
{
    for (InterfaceLanguage language : kAllInterfaceLanguages)
        m_tables[static_cast<size_t>(language)] = load(language);
}

Localizer& Localizer::shared()
{
    static Localizer localizer;
    return localizer;
}

std::optional<Localizer::Table> Localizer::load(InterfaceLanguage language) const
{
    const QDir folder(m_root + QLatin1Char('/') + rawValue(language));
    if (!folder.exists())
        return std::nullopt;
    Table table;
    const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcCore) << "Cannot read the string table" << file.fileName() << file.errorString();
            continue;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            qCWarning(lcCore) << "The string table" << file.fileName()
                              << "is not a JSON object:" << error.errorString();
            continue;
        }
        const QJsonObject object = document.object();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!it.value().isString()) {
                qCWarning(lcCore) << "Ignoring the non-text value of" << it.key() << "in" << file.fileName();
                continue;
            }
            if (table.contains(it.key())) {
                qCWarning(lcCore) << "The key" << it.key() << "is defined twice; keeping the first text, not the one in"
                                  << file.fileName();
                continue;
            }
            table.insert(it.key(), it.value().toString());
        }
    }
    return table;
}

const std::optional<Localizer::Table>& Localizer::table(InterfaceLanguage language) const
{
    return m_tables[static_cast<size_t>(language)];
}

bool Localizer::hasTable(InterfaceLanguage language) const
{
    return table(language).has_value();
}

QString Localizer::string(const QString& key, InterfaceLanguage language) const
{
    const std::optional<Table>& english = table(InterfaceLanguage::english);
    const std::optional<Table>& requested = table(language);
    const std::optional<Table>& first = requested ? requested : english;

    QString text = first ? first->value(key, key) : key;
    if (text == key && language != InterfaceLanguage::english && english)
        text = english->value(key, key);
    return text;
}

std::optional<QString> Localizer::ownString(const QString& key, InterfaceLanguage language) const
{
    const std::optional<Table>& own = table(language);
    if (!own)
        return std::nullopt;
    const auto found = own->constFind(key);
    return found == own->constEnd() ? std::nullopt : std::optional<QString>(*found);
}

QString localizedString(const QString& key, InterfaceLanguage language)
{
    return Localizer::shared().string(key, language);
}

} // namespace qrv
