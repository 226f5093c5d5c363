// SPDX-License-Identifier: MIT
#include "dictation/SoundEffectPlayer.h"

#include "capture/WavFormat.h"

#include <QFile>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qrv {

namespace {

// How many copies an effect stands for, kept on the effect itself.
constexpr char kCopiesProperty[] = "qrvCopies";
// The mixed file an effect plays, removed with the effect.
constexpr char kFileProperty[] = "qrvMixFile";

} // namespace

SoundEffectPlayer::SoundEffectPlayer(QObject* parent) : QObject(parent) {}

SoundEffectPlayer::~SoundEffectPlayer()
{
    // The effects read the mixed files: they go first.
    qDeleteAll(findChildren<QSoundEffect*>(Qt::FindDirectChildrenOnly));
}

const SoundEffectPlayer::Samples* SoundEffectPlayer::samples(const QString& name)
{
    if (const auto it = m_samples.constFind(name); it != m_samples.cend())
        return &*it;
    const QString source = resourcePath(name);
    const std::optional<WavInfo> info = WavFormat::read(source);
    if (!info || info->bitsPerSample != 16 || info->sampleRate <= 0 || info->channels <= 0)
        return nullptr;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(info->dataOffset))
        return nullptr;
    Samples sound;
    sound.data = in.read(info->dataBytes);
    sound.data.truncate(sound.data.size() / 2 * 2);
    sound.sampleRate = info->sampleRate;
    sound.channels = info->channels;
    if (sound.data.isEmpty())
        return nullptr;
    return &*m_samples.insert(name, sound);
}

std::optional<QUrl> SoundEffectPlayer::writeMix(const Samples& sound, const QList<float>& volumes)
{
    if (!m_mixes) {
        m_mixes = std::make_unique<QTemporaryDir>();
        if (!m_mixes->isValid()) {
            m_mixes.reset();
            return std::nullopt;
        }
    }
    // Every copy is the same sound, so their sum is the sound at the sum of
    // their volumes.
    double gain = 0.0;
    for (float volume : volumes)
        gain += volume;
    const qsizetype count = sound.data.size() / 2;
    const qint64 silenceFrames = qint64(sound.sampleRate) * kTrailingSilence.count() / 1000;
    QByteArray mixed(count * 2 + silenceFrames * sound.channels * 2, '\0');
    for (qsizetype i = 0; i < count; ++i) {
        std::int16_t sample = 0;
        std::memcpy(&sample, sound.data.constData() + i * 2, 2);
        const double scaled = std::clamp(std::round(sample * gain), -32768.0, 32767.0);
        const auto out = static_cast<std::int16_t>(scaled);
        std::memcpy(mixed.data() + i * 2, &out, 2);
    }
    QFile file(m_mixes->filePath(QStringLiteral("mix-%1.wav").arg(++m_mixSerial)));
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    const QByteArray data = WavFormat::header(sound.sampleRate, sound.channels, std::uint32_t(mixed.size())) + mixed;
    if (file.write(data) != data.size()) {
        file.remove();
        return std::nullopt;
    }
    file.close();
    return QUrl::fromLocalFile(file.fileName());
}

QString SoundEffectPlayer::resourcePath(const QString& name)
{
    return QStringLiteral(":/sounds/%1.wav").arg(name);
}

int SoundEffectPlayer::copiesInFlight() const
{
    return m_pendingCopies + m_playingCopies;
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
    if (!samples(name))
        return false;

    auto pending = std::find_if(m_pending.begin(), m_pending.end(),
                                [&](const auto& entry) { return entry.first == name; });
    if (pending == m_pending.end()) {
        m_pending.append({name, {}});
        pending = std::prev(m_pending.end());
    }
    pending->second.append(volume);
    if (m_pendingCopies++ == 0)
        QTimer::singleShot(0, this, &SoundEffectPlayer::startPending);
    return true;
}

void SoundEffectPlayer::startPending()
{
    const auto pending = std::exchange(m_pending, {});
    m_pendingCopies = 0;
    for (const auto& [name, volumes] : pending) {
        const Samples* sound = samples(name);
        const std::optional<QUrl> mix = sound ? writeMix(*sound, volumes) : std::nullopt;
        if (!mix)
            continue;
        auto* effect = new QSoundEffect(this);
        effect->setProperty(kCopiesProperty, int(volumes.size()));
        effect->setProperty(kFileProperty, mix->toLocalFile());
        m_playingCopies += int(volumes.size());
        effect->setVolume(1.0f);
        effect->setLoopCount(1);
        // It plays once it has loaded; it goes when it has played or failed.
        connect(effect, &QSoundEffect::statusChanged, this, [this, effect] {
            if (effect->status() == QSoundEffect::Error)
                release(effect);
        });
        connect(effect, &QSoundEffect::playingChanged, this, [this, effect] {
            if (effect->status() == QSoundEffect::Ready && !effect->isPlaying())
                release(effect);
        });
        effect->setSource(*mix);
        effect->play();
        // Qt's effect reports its end when its audio output falls idle with
        // nothing left to read; on a busy machine that report has been seen
        // never to come. A copy that never ends would hold its place among
        // kMaxCopies for good, so the effect goes anyway once its sound is
        // long over.
        const qint64 frames = sound->data.size() / 2 / sound->channels;
        const std::chrono::milliseconds length{frames * 1000 / sound->sampleRate};
        QTimer::singleShot(length + kTrailingSilence + kLateEndLimit, effect, [this, effect] { release(effect); });
    }
}

void SoundEffectPlayer::release(QSoundEffect* effect)
{
    const QVariant copies = effect->property(kCopiesProperty);
    if (!copies.isValid())
        return; // released already
    m_playingCopies -= copies.toInt();
    effect->setProperty(kCopiesProperty, QVariant());
    const QString file = effect->property(kFileProperty).toString();
    effect->stop();
    effect->deleteLater();
    // The effect reads its file until it is gone.
    connect(effect, &QObject::destroyed, this, [file] { QFile::remove(file); });
}

} // namespace qrv

#include "moc_SoundEffectPlayer.cpp"
