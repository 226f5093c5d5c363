// SPDX-License-Identifier: MIT
#include "platform/SoundServerWatch.h"

#include "platform/AudioSourceBackend.h"

#include <QMetaObject>

namespace qrv {

SoundServerWatch::SoundServerWatch(const StartWatch& start, QObject* parent) : QObject(parent)
{
    this->start(start);
}

SoundServerWatch::SoundServerWatch(AudioSourceBackend& backend, QObject* parent) : QObject(parent)
{
    start([&backend](std::function<void()> changed) { return backend.watchSources(std::move(changed)); });
}

SoundServerWatch::~SoundServerWatch()
{
    m_watch.reset(); // no news is queued after this; what is queued dies with the object
}

void SoundServerWatch::start(const StartWatch& start)
{
    m_watch = start([this] {
        // The backend's thread: the news is handed on once per burst.
        if (m_queued.exchange(true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_queued.store(false);
                emit changed();
            },
            Qt::QueuedConnection);
    });
}

} // namespace qrv

#include "moc_SoundServerWatch.cpp"
