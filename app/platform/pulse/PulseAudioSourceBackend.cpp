// SPDX-License-Identifier: MIT
#include "platform/pulse/PulseAudioSourceBackend.h"

#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseRecordStream.h"
#include "platform/pulse/PulseSourceWatch.h"

#include <QList>

#include <pulse/introspect.h>
#include <pulse/operation.h>

namespace qrv::pulse {

namespace {

struct SourceQuery {
    PulseConnection* connection = nullptr;
    std::vector<AudioInputSource> sources;
    QList<QString> monitors;
    bool done = false;
    QString defaultSource;
    bool defaultKnown = false;
};

void serverDescribed(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* query = static_cast<SourceQuery*>(userdata);
    if (info && info->default_source_name)
        query->defaultSource = QString::fromUtf8(info->default_source_name);
    query->defaultKnown = true;
    query->connection->signal();
}

void sourceListed(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    auto* query = static_cast<SourceQuery*>(userdata);
    if (eol != 0 || !info) {
        query->done = true;
        query->connection->signal();
        return;
    }
    const QString name = QString::fromUtf8(info->name ? info->name : "");
    // Monitors replay what an output plays; they are not microphones.
    if (info->monitor_of_sink != PA_INVALID_INDEX) {
        query->monitors.append(name);
        return;
    }
    const QString description = QString::fromUtf8(info->description ? info->description : "");
    if (name.isEmpty())
        return;
    query->sources.push_back({name, description.isEmpty() ? name : description});
}

} // namespace

PulseAudioSourceBackend::PulseAudioSourceBackend() : m_connection(std::make_shared<PulseConnection>()) {}

PulseAudioSourceBackend::~PulseAudioSourceBackend() = default;

AudioSourceList PulseAudioSourceBackend::listSources()
{
    AudioSourceList list;
    PulseConnection::Lock lock(*m_connection);
    PulseConnection::ConnectFailure connectFailure = PulseConnection::ConnectFailure::unreachable;
    pa_context* context = m_connection->ensureConnected(&list.error, &connectFailure);
    if (!context) {
        list.failure = connectFailure == PulseConnection::ConnectFailure::notAnswering
                           ? CaptureOpenFailure::ServerNotAnswering
                           : CaptureOpenFailure::ServerUnreachable;
        return list;
    }
    // The default input's name, then every source: the server answers in
    // that order.
    SourceQuery query;
    query.connection = m_connection.get();
    pa_operation* described = pa_context_get_server_info(context, serverDescribed, &query);
    pa_operation* listed = described ? pa_context_get_source_info_list(context, sourceListed, &query) : nullptr;
    const auto letGo = [](pa_operation* operation) {
        if (!operation)
            return;
        // A callback must not run into a query that is gone.
        if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
    };
    if (!listed) {
        letGo(described);
        list.failure = CaptureOpenFailure::ServerUnreachable;
        list.error = m_connection->lastError();
        return list;
    }
    const bool finished = m_connection->waitFor([&query] { return query.defaultKnown && query.done; },
                                                PulseConnection::kServerTimeout);
    letGo(described);
    letGo(listed);
    if (!finished) {
        list.failure = CaptureOpenFailure::ServerNotAnswering;
        list.error = CaptureReasons::serverTimeout;
        return list;
    }
    list.serverReachable = true;
    list.sources = std::move(query.sources);
    list.defaultIsMonitor = query.monitors.contains(query.defaultSource);
    list.defaultSource = query.defaultSource;
    return list;
}

CaptureOpenResult PulseAudioSourceBackend::openCapture(const QString& sourceName, const CaptureFormat& format,
                                                       CaptureCallbacks callbacks)
{
    return PulseRecordStream::open(m_connection, sourceName, format, std::move(callbacks));
}

std::unique_ptr<AudioSourceWatch> PulseAudioSourceBackend::watchSources(std::function<void()> changed)
{
    return std::make_unique<PulseSourceWatch>(std::move(changed));
}

} // namespace qrv::pulse
