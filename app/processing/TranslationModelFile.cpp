// SPDX-License-Identifier: MIT
#include "processing/TranslationModelFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QtEndian>

namespace qrv {

namespace {

// Why the start of a "model.bin" is not the converted model format's header, or "".
QString checkModelHeader(const QByteArray& head)
{
    const QString damaged = QStringLiteral("The downloaded model.bin is not a translation model.");
    if (head.size() < 4)
        return damaged;
    const quint32 version = qFromLittleEndian<quint32>(head.constData());
    if (version < 1 || version > TranslationModelFile::kNewestModelFormatVersion)
        return damaged;
    if (version < 2)
        return {};
    // The model kind: a 16-bit length, then that many bytes (ending in NUL).
    if (head.size() < 6)
        return damaged;
    const quint16 length = qFromLittleEndian<quint16>(head.constData() + 4);
    if (length == 0 || length > 256 || head.size() < 6 + length)
        return damaged;
    for (qsizetype i = 0; i < length; ++i) {
        const char c = head.at(6 + i);
        const bool last = i == length - 1;
        if (!(c >= 0x20 && c < 0x7F) && !(last && c == '\0'))
            return damaged;
    }
    return {};
}

} // namespace

QString TranslationModelFile::check(const QString& name, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Could not read the downloaded %1.").arg(name);
    if (file.size() == 0)
        return QStringLiteral("The downloaded %1 is empty.").arg(name);
    const QByteArray head = file.peek(512);
    const QByteArray lowered = head.trimmed().toLower();
    if (lowered.startsWith("<!doctype html") || lowered.startsWith("<html"))
        return QStringLiteral("The hub sent a web page instead of %1.").arg(name);
    if (name == QLatin1String("config.json")) {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            return QStringLiteral("The downloaded config.json is not a JSON object.");
    }
    if (name == QLatin1String("model.bin"))
        return checkModelHeader(head);
    return {};
}

} // namespace qrv
