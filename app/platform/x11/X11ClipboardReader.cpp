// SPDX-License-Identifier: MIT
#include "platform/x11/X11ClipboardReader.h"

#include <QHash>
#include <QScopeGuard>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace qrv {

namespace {

using SteadyClock = std::chrono::steady_clock;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* raw)
{
    return Reply<T>(raw, &std::free);
}

// Targets that describe the selection or name server resources (a pixmap
// outlives nothing of its owner's), not content that can be served again.
bool isCopiedTarget(const QByteArray& name)
{
    return name == "UTF8_STRING" || name == "STRING" || name == "TEXT" || name.contains('/');
}

bool isStringTarget(const QByteArray& name)
{
    return name == "UTF8_STRING" || name == "STRING" || name == "TEXT";
}

// Lower goes first: the text, then the other text formats, then the rest.
int readingRank(const QByteArray& name)
{
    if (name == "UTF8_STRING")
        return 0;
    if (name == "text/plain;charset=utf-8")
        return 1;
    if (name == "text/plain")
        return 2;
    if (name == "STRING")
        return 3;
    if (name == "TEXT")
        return 4;
    if (name.startsWith("text/"))
        return 5;
    return 6;
}

QByteArray withoutTrailingNul(QByteArray data)
{
    if (data.endsWith('\0'))
        data.chop(1);
    return data;
}

class Session final {
public:
    Session(xcb_connection_t* connection, xcb_window_t window, SteadyClock::time_point deadline)
        : m_connection(connection), m_window(window), m_deadline(deadline)
    {
        m_clipboard = atom("CLIPBOARD");
        m_property = atom("_QRV_CLIPBOARD_COPY");
        m_incr = atom("INCR");
        m_utf8 = atom("UTF8_STRING");
    }

    xcb_atom_t atom(const char* name)
    {
        auto answer = reply(xcb_intern_atom_reply(m_connection,
                                                  xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name),
                                                  nullptr));
        return answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    bool hasOwner()
    {
        auto owner = reply(
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
        return owner && owner->owner != XCB_NONE;
    }

    QList<xcb_atom_t> targets(bool* timedOut)
    {
        const std::optional<Answer> answer = convert(atom("TARGETS"), timedOut);
        QList<xcb_atom_t> atoms;
        if (!answer || answer->format != 32)
            return atoms;
        const auto* values = reinterpret_cast<const uint32_t*>(answer->data.constData());
        for (qsizetype i = 0; i < answer->data.size() / 4; ++i)
            if (values[i] != XCB_ATOM_NONE)
                atoms.append(values[i]);
        return atoms;
    }

    QList<QByteArray> names(const QList<xcb_atom_t>& atoms)
    {
        QList<xcb_get_atom_name_cookie_t> cookies;
        for (xcb_atom_t value : atoms)
            cookies.append(xcb_get_atom_name(m_connection, value));
        QList<QByteArray> result;
        for (const auto& cookie : cookies) {
            auto answer = reply(xcb_get_atom_name_reply(m_connection, cookie, nullptr));
            result.append(
                answer ? QByteArray(xcb_get_atom_name_name(answer.get()), xcb_get_atom_name_name_length(answer.get()))
                       : QByteArray());
        }
        return result;
    }

    struct Answer {
        xcb_atom_t type = XCB_ATOM_NONE;
        uint8_t format = 0;
        QByteArray data;
    };

    // The owner's answer for one target: nothing when it refused, or (with
    // `timedOut` set) when it did not answer before the deadline.
    std::optional<Answer> convert(xcb_atom_t target, bool* timedOut)
    {
        xcb_delete_property(m_connection, m_window, m_property);
        xcb_convert_selection(m_connection, m_window, m_clipboard, target, m_property, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        Reply<xcb_generic_event_t> event = waitFor([&](const xcb_generic_event_t* next) {
            if ((next->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(next);
            return notify->requestor == m_window && notify->selection == m_clipboard && notify->target == target;
        });
        if (!event) {
            *timedOut = true;
            return std::nullopt;
        }
        if (reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property == XCB_NONE)
            return std::nullopt;
        std::optional<Answer> first = takeProperty();
        if (!first || first->type != m_incr)
            return first;
        // A large content comes in pieces: each new value of the property
        // is one, taking it (deleting the property) asks for the next, and
        // an empty one ends it.
        Answer whole;
        for (;;) {
            Reply<xcb_generic_event_t> piece = waitFor([&](const xcb_generic_event_t* next) {
                if ((next->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(next);
                return change->window == m_window && change->atom == m_property
                       && change->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!piece) {
                *timedOut = true;
                return std::nullopt;
            }
            std::optional<Answer> part = takeProperty();
            if (!part)
                return std::nullopt;
            if (part->data.isEmpty())
                return whole;
            whole.type = part->type;
            whole.format = part->format;
            whole.data.append(part->data);
        }
    }

    xcb_atom_t utf8() const { return m_utf8; }

private:
    std::optional<Answer> takeProperty()
    {
        auto answer = reply(xcb_get_property_reply(m_connection,
                                                   xcb_get_property(m_connection, 1, m_window, m_property,
                                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                                                   nullptr));
        if (!answer || answer->type == XCB_ATOM_NONE)
            return std::nullopt;
        return Answer{answer->type, answer->format,
                      QByteArray(static_cast<const char*>(xcb_get_property_value(answer.get())),
                                 xcb_get_property_value_length(answer.get()))};
    }

    // The next event `wanted` accepts (others are dropped: nothing else is
    // asked on this connection), or nothing at the deadline.
    Reply<xcb_generic_event_t> waitFor(const std::function<bool(const xcb_generic_event_t*)>& wanted)
    {
        for (;;) {
            while (xcb_generic_event_t* raw = xcb_poll_for_event(m_connection)) {
                auto event = reply(raw);
                if (wanted(event.get()))
                    return event;
            }
            if (xcb_connection_has_error(m_connection))
                return reply<xcb_generic_event_t>(nullptr);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - SteadyClock::now());
            if (left.count() <= 0)
                return reply<xcb_generic_event_t>(nullptr);
            pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&descriptor, 1, int(std::max<long long>(1, left.count())));
        }
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_window;
    SteadyClock::time_point m_deadline;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
};

// The data of a string target as UTF-8 text; nothing for an encoding we do
// not read (COMPOUND_TEXT).
std::optional<QByteArray> stringText(const QByteArray& target, xcb_atom_t type, xcb_atom_t utf8, const QByteArray& data)
{
    const QByteArray bytes = withoutTrailingNul(data);
    if (target == "UTF8_STRING" || type == utf8)
        return bytes;
    if (type == XCB_ATOM_STRING)
        return QString::fromLatin1(bytes).toUtf8();
    return std::nullopt;
}

// HTML some applications give in UTF-16 with a byte-order mark, as UTF-8.
QByteArray htmlText(const QByteArray& data)
{
    if (data.size() >= 2 && (uchar(data[0]) == 0xff && uchar(data[1]) == 0xfe)) {
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData() + 2), (data.size() - 2) / 2)
            .toUtf8();
    }
    if (data.size() >= 2 && (uchar(data[0]) == 0xfe && uchar(data[1]) == 0xff)) {
        QByteArray swapped = data.mid(2);
        for (qsizetype i = 0; i + 1 < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(swapped.constData()), swapped.size() / 2).toUtf8();
    }
    return data;
}

} // namespace

ClipboardContent X11ClipboardReader::read(const QByteArray& displayName, std::chrono::milliseconds budget)
{
    const SteadyClock::time_point deadline = SteadyClock::now() + budget;
    ClipboardContent content;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(),
                                               &screenNumber);
    const auto disconnect = qScopeGuard([connection] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection)) {
        content.complete = false;
        return content;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);

    Session session(connection, window, deadline);
    if (!session.hasOwner())
        return content;
    bool timedOut = false;
    const QList<xcb_atom_t> targets = session.targets(&timedOut);
    if (timedOut) {
        content.complete = false;
        return content;
    }
    const QList<QByteArray> names = session.names(targets);

    QList<qsizetype> order;
    for (qsizetype i = 0; i < targets.size(); ++i)
        if (isCopiedTarget(names[i]))
            order.append(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return readingRank(names[a]) < readingRank(names[b]); });

    QHash<QString, std::pair<qsizetype, QByteArray>> read; // format -> (place offered, data)
    for (qsizetype index : order) {
        const QByteArray& name = names[index];
        const QString format = isStringTarget(name) ? QStringLiteral("text/plain") : QString::fromLatin1(name);
        if (read.contains(format))
            continue; // the text in a better encoding is there already
        const auto answer = session.convert(targets[index], &timedOut);
        if (timedOut) {
            content.complete = false;
            break;
        }
        if (!answer)
            continue;
        QByteArray data = answer->data;
        if (isStringTarget(name)) {
            const auto text = stringText(name, answer->type, session.utf8(), data);
            if (!text)
                continue;
            data = *text;
        } else if (format == QLatin1String("text/html")) {
            data = htmlText(data);
        }
        read.insert(format, {index, data});
    }

    QList<std::pair<qsizetype, std::pair<QString, QByteArray>>> offered;
    for (auto it = read.cbegin(); it != read.cend(); ++it)
        offered.append({it->first, {it.key(), it->second}});
    std::sort(offered.begin(), offered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : offered)
        content.formats.append(entry.second);
    return content;
}

} // namespace qrv
