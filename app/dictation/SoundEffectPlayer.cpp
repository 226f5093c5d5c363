// SPDX-License-Identifier: MIT
#include "dictation/SoundEffectPlayer.h"

#include "capture/WavFormat.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulsePlaybackStream.h"

#include <QFile>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qrv {

SoundEffectPlayer::SoundEffectPlayer(QObject* parent) : QObject(parent) {}

SoundEffectPlayer::~SoundEffectPlayer()
{
    // Each stream stops under the connection's lock: after this, none of
    // them reports its end to this object.
    m_playing.clear();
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

QByteArray SoundEffectPlayer::mix(const Samples& sound, const QList<float>& volumes)
{
    // Every copy is the same sound, so their sum is the sound at the sum of
    // their volumes.
    double gain = 0.0;
    for (float volume : volumes)
        gain += volume;
    const qsizetype count = sound.data.size() / 2;
    QByteArray mixed(count * 2, '\0');
    for (qsizetype i = 0; i < count; ++i) {
        std::int16_t sample = 0;
        std::memcpy(&sample, sound.data.constData() + i * 2, 2);
        const double scaled = std::clamp(std::round(sample * gain), -32768.0, 32767.0);
        const auto out = static_cast<std::int16_t>(scaled);
        std::memcpy(mixed.data() + i * 2, &out, 2);
    }
    return mixed;
}

QString SoundEffectPlayer::resourcePath(const QString& name)
{
    return QStringLiteral(":/sounds/%1.wav").arg(name);
}

int SoundEffectPlayer::copiesInFlight() const
{
    int copies = m_pendingCopies;
    for (const auto& [id, playing] : m_playing)
        copies += playing.copies;
    return copies;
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
        if (!sound)
            continue;
        if (!m_connection)
            m_connection = std::make_shared<pulse::PulseConnection>();
        const quint64 id = ++m_nextId;
        // The end is told on the sound server's thread; the stream goes on
        // this one.
        auto ended = [this, id] { QMetaObject::invokeMethod(this, [this, id] { release(id); }, Qt::QueuedConnection); };
        QString error;
        std::unique_ptr<pulse::PulsePlaybackStream> stream = pulse::PulsePlaybackStream::start(
            m_connection, mix(*sound, volumes), sound->sampleRate, sound->channels, std::move(ended), &error);
        if (!stream) {
            qWarning("A sound could not be played: %s", qUtf8Printable(error));
            continue;
        }
        m_playing.emplace(id, Playing{std::move(stream), int(volumes.size())});
        // A stream whose end the server never reports would hold its place
        // among kMaxCopies for good, so it goes anyway once its sound is long
        // over.
        const qint64 frames = sound->data.size() / 2 / sound->channels;
        const std::chrono::milliseconds length{frames * 1000 / sound->sampleRate};
        QTimer::singleShot(length + kLateEndLimit, this, [this, id] { release(id); });
    }
}

void SoundEffectPlayer::release(quint64 id)
{
    m_playing.erase(id); // nothing when released already
}

} // namespace qrv

#include "moc_SoundEffectPlayer.cpp"
