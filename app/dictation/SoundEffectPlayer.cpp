// SPDX-License-Identifier: MIT
#include "dictation/SoundEffectPlayer.h"

#include "capture/WavFormat.h"

#include <QFile>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>

namespace qrv {

SoundEffectPlayer::SoundEffectPlayer(QObject* parent) : QObject(parent) {}

SoundEffectPlayer::~SoundEffectPlayer()
{
    // The effects read the copies: they go first.
    qDeleteAll(findChildren<QSoundEffect*>(Qt::FindDirectChildrenOnly));
}

std::optional<QUrl> SoundEffectPlayer::playableCopy(const QString& name)
{
    if (const auto it = m_copyUrls.constFind(name); it != m_copyUrls.cend())
        return *it;
    const QString source = resourcePath(name);
    const std::optional<WavInfo> info = WavFormat::read(source);
    if (!info || info->bitsPerSample != 16 || info->sampleRate <= 0 || info->channels <= 0)
        return std::nullopt;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(info->dataOffset))
        return std::nullopt;
    const QByteArray samples = in.read(info->dataBytes);
    const qint64 silenceFrames = qint64(info->sampleRate) * kTrailingSilence.count() / 1000;
    const QByteArray silence(int(silenceFrames * info->bytesPerFrame()), '\0');
    if (!m_copies) {
        m_copies = std::make_unique<QTemporaryDir>();
        if (!m_copies->isValid()) {
            m_copies.reset();
            return std::nullopt;
        }
    }
    QFile out(m_copies->filePath(name + QStringLiteral(".wav")));
    if (!out.open(QIODevice::WriteOnly))
        return std::nullopt;
    const QByteArray data = WavFormat::header(info->sampleRate, info->channels,
                                              std::uint32_t(samples.size() + silence.size())) +
                            samples + silence;
    if (out.write(data) != data.size())
        return std::nullopt;
    out.close();
    const QUrl url = QUrl::fromLocalFile(out.fileName());
    m_copyUrls.insert(name, url);
    return url;
}

QString SoundEffectPlayer::resourcePath(const QString& name)
{
    return QStringLiteral(":/sounds/%1.wav").arg(name);
}

int SoundEffectPlayer::copiesInFlight() const
{
    return static_cast<int>(findChildren<QSoundEffect*>(Qt::FindDirectChildrenOnly).size());
}

bool SoundEffectPlayer::play(const QString& name, float volume)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || !QFile::exists(resourcePath(name)))
        return false;
    volume = std::clamp(volume, 0.0f, 1.0f);
    if (volume == 0.0f)
        return true;
    if (copiesInFlight() >= kMaxCopies)
        return false;
    const std::optional<QUrl> copy = playableCopy(name);
    if (!copy)
        return false;

    // One effect per copy: an effect that is already playing would restart
    // instead of overlapping. It plays once it has loaded.
    auto* effect = new QSoundEffect(this);
    effect->setVolume(volume);
    effect->setLoopCount(1);
    auto release = [effect] {
        if (effect->status() == QSoundEffect::Error || (effect->status() == QSoundEffect::Ready && !effect->isPlaying()))
            effect->deleteLater();
    };
    connect(effect, &QSoundEffect::statusChanged, this, [effect, release] {
        if (effect->status() == QSoundEffect::Error)
            release();
    });
    connect(effect, &QSoundEffect::playingChanged, this, release);
    effect->setSource(*copy);
    effect->play();
    return true;
}

} // namespace qrv
