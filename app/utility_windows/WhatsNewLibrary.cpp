// SPDX-License-Identifier: MIT
#include "utility_windows/WhatsNewLibrary.h"

#include "core/Localizer.h"

#include <QFile>
#include <QFileInfo>

namespace qrv {

WhatsNewLibrary::WhatsNewLibrary(QString root) : m_root(std::move(root))
{
    if (!m_root.endsWith(QLatin1Char('/')))
        m_root.append(QLatin1Char('/'));
}

std::optional<QString> WhatsNewLibrary::existing(const QString& relativePath) const
{
    const QString path = m_root + relativePath;
    const QFileInfo info(path);
    if (info.exists() && info.isFile())
        return path;
    return std::nullopt;
}

std::optional<QString> WhatsNewLibrary::contentPath(const QString& version, const QString& languageCode) const
{
    const QString versioned = version + QLatin1Char('.') + languageCode + QStringLiteral(".json");
    for (const QString& candidate :
         {QStringLiteral("WhatsNew/") + version + QLatin1Char('/') + languageCode + QStringLiteral(".json"),
          QStringLiteral("WhatsNew/") + versioned, versioned, languageCode + QStringLiteral(".json")}) {
        if (auto path = existing(candidate))
            return path;
    }
    return std::nullopt;
}

std::optional<WhatsNewContent> WhatsNewLibrary::loadContent(const QString& version, const QString& languageCode) const
{
    const auto path = contentPath(version, languageCode);
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    auto content = decodeWhatsNewContent(bytes);
    if (!content)
        return std::nullopt;
    content->version = version;
    for (WhatsNewItem& item : content->items) {
        if (item.media)
            item.media->version = version;
    }
    return content;
}

std::optional<QString> WhatsNewLibrary::mediaPath(const WhatsNewMedia& media, const QString& fileName) const
{
    // Names stay inside the media folders.
    if (fileName.isEmpty() || fileName.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return std::nullopt;
    if (media.version) {
        if (auto path = existing(QStringLiteral("WhatsNew/") + *media.version + QStringLiteral("/media/") + fileName))
            return path;
    }
    if (auto path = existing(QStringLiteral("WhatsNew/media/") + fileName))
        return path;
    return existing(fileName);
}

WhatsNewContent WhatsNewLibrary::developerFallbackContent(const QString& version, InterfaceLanguage language)
{
    WhatsNewContent content;
    content.version = version;
    content.subtitle = localizedString(QStringLiteral("whats_new.developer_fallback.subtitle"), language);
    WhatsNewItem item;
    item.id = QUuid::createUuid();
    item.title = localizedString(QStringLiteral("whats_new.developer_fallback.item_title"), language);
    item.body = localizedString(QStringLiteral("whats_new.developer_fallback.item_body"), language);
    content.items.append(item);
    return content;
}

} // namespace qrv
