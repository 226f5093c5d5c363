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

namespace {
void scheduleWithTimer(std::chrono::milliseconds delay, QObject* context, std::function<void()> work)
{
    QTimer::singleShot(delay, context, std::move(work));
}
} // namespace

SoundEffectPlayer::SoundEffectPlayer(QObject* parent) : SoundEffectPlayer(scheduleWithTimer, parent) {}

SoundEffectPlayer::SoundEffectPlayer(Scheduler scheduler, QObject* parent)
    : QObject(parent), m_schedule(scheduler ? std::move(scheduler) : Scheduler(scheduleWithTimer))
{}

SoundEffectPlayer::~SoundEffectPlayer()
{
    // After this the connection tells this object nothing more; each stream
    // stops under the connection's lock, and none of them reports its end.
    if (m_connection) {
        pulse::PulseConnection::Lock lock(*m_connection);
        m_connection->setStateListener({});
    }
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
        const quint64 id = ++m_nextId;
        m_playing.emplace(id, Playing{nullptr, int(volumes.size()), mix(*sound, volumes), sound->sampleRate,
                                      sound->channels});
        // A copy the server cannot take in time is not played late.
        m_schedule(kServerWaitLimit, this, [this, id] { giveUp(id); });
        // A stream whose end the server never reports would hold its place
        // among kMaxCopies for good, so it goes anyway once its sound is long
        // over.
        const qint64 frames = sound->data.size() / 2 / sound->channels;
        const std::chrono::milliseconds length{frames * 1000 / sound->sampleRate};
        m_schedule(kServerWaitLimit + length + kLateEndLimit, this, [this, id] { release(id); });
    }
    startWaiting(true);
}

void SoundEffectPlayer::startWaiting(bool connect)
{
    const bool anyWaiting = std::any_of(m_playing.begin(), m_playing.end(),
                                        [](const auto& entry) { return !entry.second.stream; });
    if (!anyWaiting)
        return;
    if (!m_connection) {
        m_connection = std::make_shared<pulse::PulseConnection>();
        pulse::PulseConnection::Lock lock(*m_connection);
        // Told on the sound server's thread; acted on on this one.
        m_connection->setStateListener([this] {
            QMetaObject::invokeMethod(
                this, [this] { startWaiting(false); }, Qt::QueuedConnection);
        });
    }
    pulse::PulseConnection::Lock lock(*m_connection);
    QString error;
    const auto state = connect ? m_connection->startConnecting(&error) : m_connection->serverState(&error);
    if (state == pulse::PulseConnection::ServerState::connecting)
        return; // the connection's news comes back here
    for (auto it = m_playing.begin(); it != m_playing.end();) {
        Playing& playing = it->second;
        if (playing.stream) {
            ++it;
            continue;
        }
        if (state == pulse::PulseConnection::ServerState::ready) {
            const quint64 id = it->first;
            // The end is told on the sound server's thread; the stream goes
            // on this one. The connection is ready, so nothing here waits.
            auto ended = [this, id] {
                QMetaObject::invokeMethod(
                    this, [this, id] { release(id); }, Qt::QueuedConnection);
            };
            QString streamError;
            playing.stream = pulse::PulsePlaybackStream::start(m_connection, std::exchange(playing.waitingSamples, {}),
                                                               playing.sampleRate, playing.channels, std::move(ended),
                                                               &streamError);
            if (playing.stream) {
                ++it;
                continue;
            }
            qWarning("A sound could not be played: %s", qUtf8Printable(streamError));
        } else {
            qWarning("A sound could not be played: %s", qUtf8Printable(error));
        }
        it = m_playing.erase(it);
    }
}

void SoundEffectPlayer::giveUp(quint64 id)
{
    const auto it = m_playing.find(id);
    if (it == m_playing.end() || it->second.stream)
        return;
    qWarning("A sound was skipped: the sound server did not take it in time");
    m_playing.erase(it);
}

void SoundEffectPlayer::release(quint64 id)
{
    m_playing.erase(id); // nothing when released already
}

} // namespace qrv

#include "moc_SoundEffectPlayer.cpp"
