// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace qrv {

// What the what's-new panel shows for one version: read from a JSON file
// among the app's resources (see WhatsNewLibrary), never written.

struct WhatsNewLink {
    QString title;
    QUrl url;
    // The title, "-", then the full address.
    QString id() const { return title + QLatin1Char('-') + url.toString(QUrl::FullyEncoded); }
};

struct WhatsNewMedia {
    enum class MediaType {
        image,     // "image"
        video,     // "video": played when the user starts it, with sound
        videoLoop, // "videoLoop": muted, plays at once, in an endless loop
    };
    MediaType type = MediaType::image;
    // A file name with its extension, looked up in the media folders.
    QString file;
    // A still image shown while a video file cannot be found.
    std::optional<QString> poster;
    // The app version, set when the content is loaded; it names the first
    // media folder.
    std::optional<QString> version;
};

struct WhatsNewItem {
    // Made anew each time an item is read or built.
    QUuid id;
    QString title;
    QString body;
    // Text shown before the links.
    std::optional<QString> linkPrefix;
    QList<WhatsNewLink> links;
    std::optional<WhatsNewMedia> media;
};

struct WhatsNewContent {
    // The app version; not read from the file but stamped by the loader.
    QString version;
    std::optional<QString> subtitle;
    QList<WhatsNewItem> items;
};

// Decodes a content file. The top level needs "items" (an array) and may
// have "subtitle"; an item needs "title" and "body" and may have
// "linkPrefix", "links" (an array, or null for none) and "media"; a link
// needs "title" and a parseable "url"; media needs "type" ("image", "video"
// or "videoLoop") and "file" and may have "poster". An optional key set to
// null counts as absent; other keys are ignored. Anything else wrong — a
// missing or null required key, a value of the wrong type, an unknown media
// type, an address that does not parse — rejects the whole file.
std::optional<WhatsNewContent> decodeWhatsNewContent(const QByteArray& json);

} // namespace qrv
