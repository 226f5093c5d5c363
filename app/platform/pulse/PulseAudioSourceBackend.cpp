// SPDX-License-Identifier: MIT
#include "platform/pulse/PulseAudioSourceBackend.h"

#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseRecordStream.h"

#include <pulse/introspect.h>
#include <pulse/operation.h>

namespace qrv::pulse {

namespace {

struct SourceQuery {
    PulseConnection* connection = nullptr;
    std::vector<AudioInputSource> sources;
    bool done = false;
};

void sourceListed(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    auto* query = static_cast<SourceQuery*>(userdata);
    if (eol != 0 || !info) {
        query->done = true;
        query->connection->signal();
        return;
    }
    // Monitors replay what an output plays; they are not microphones.
    if (info->monitor_of_sink != PA_INVALID_INDEX)
        return;
    const QString name = QString::fromUtf8(info->name ? info->name : "");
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
    SourceQuery query;
    query.connection = m_connection.get();
    pa_operation* operation = pa_context_get_source_info_list(context, sourceListed, &query);
    if (!operation) {
        list.failure = CaptureOpenFailure::ServerUnreachable;
        list.error = m_connection->lastError();
        return list;
    }
    const bool finished = m_connection->waitFor([&query] { return query.done; }, PulseConnection::kServerTimeout);
    if (!finished) {
        // The callback must not run into a query that is gone.
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
        list.failure = CaptureOpenFailure::ServerNotAnswering;
        list.error = CaptureReasons::serverTimeout;
        return list;
    }
    pa_operation_unref(operation);
    list.serverReachable = true;
    list.sources = std::move(query.sources);
    return list;
}

CaptureOpenResult PulseAudioSourceBackend::openCapture(const QString& sourceName, const CaptureFormat& format,
                                                       CaptureCallbacks callbacks)
{
    return PulseRecordStream::open(m_connection, sourceName, format, std::move(callbacks));
}

} // namespace qrv::pulse
