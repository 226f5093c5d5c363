// SPDX-License-Identifier: MIT
#include "platform/x11/X11ClipboardReader.h"

#include "platform/x11/QtXcb.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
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

// Longest single wait on the connection, so that a cancel is seen soon.
constexpr std::chrono::milliseconds kCancelCheck{25};

// The most a transfer's announced size makes room for ahead of its data.
constexpr std::size_t kMostReserved = 256 * 1024 * 1024;

// Targets that describe the selection, ask the owner to do something, or
// name server resources (a pixmap outlives nothing of its owner's): not
// content that can be served again.
bool isSelectionTarget(const QByteArray& name)
{
    static const QSet<QByteArray> names{"TARGETS",
                                        "TIMESTAMP",
                                        "MULTIPLE",
                                        "SAVE_TARGETS",
                                        "DELETE",
                                        "INSERT_SELECTION",
                                        "INSERT_PROPERTY",
                                        "PIXMAP",
                                        "BITMAP",
                                        "DRAWABLE",
                                        "COLORMAP",
                                        "ATOM_PAIR",
                                        "ATOM",
                                        "WINDOW",
                                        "LENGTH",
                                        "LIST_LENGTH",
                                        "HOST_NAME",
                                        "USER",
                                        "CLIENT_WINDOW",
                                        "PROCESS",
                                        "TASK",
                                        "CLASS",
                                        "NAME",
                                        "OWNER_OS",
                                        "FILE_NAME",
                                        "CHARACTER_POSITION",
                                        "LINE_NUMBER",
                                        "COLUMN_NUMBER",
                                        "SPAN",
                                        "_QT_SELECTION",
                                        "INCR"};
    return name.isEmpty() || names.contains(name);
}

// The text's encodings, best first.
int textRank(const QByteArray& name)
{
    static const QList<QByteArray> order{"UTF8_STRING",  "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT",
                                         "COMPOUND_TEXT"};
    return int(order.indexOf(name));
}

bool isStringTarget(const QByteArray& name)
{
    return name == "UTF8_STRING" || name == "STRING" || name == "TEXT";
}

bool isOtherTextEncoding(const QByteArray& name)
{
    return name.startsWith("text/plain;") || name.startsWith("text/plain ");
}

int rtfRank(const QByteArray& name)
{
    static const QList<QByteArray> order{"text/rtf", "application/rtf", "text/richtext"};
    return int(order.indexOf(name));
}

// Image encodings, also the icon ones some toolkits name outside "image/":
// each is the same picture encoded anew when asked, so only one is read.
bool isImage(const QByteArray& name)
{
    return name.startsWith("image/") || name == "application/x-qt-image" || name == "application/ico"
           || name == "text/ico";
}

bool isFileList(const QByteArray& name)
{
    return name == "text/uri-list" || name == "x-special/gnome-copied-files";
}

QByteArray withoutTrailingNul(QByteArray data)
{
    if (data.endsWith('\0'))
        data.chop(1);
    return data;
}

// The data of a string target as UTF-8 text; nothing for an encoding we do
// not read (COMPOUND_TEXT given for TEXT).
std::optional<QByteArray> stringText(const QByteArray& target, xcb_atom_t type, xcb_atom_t utf8, QByteArray data)
{
    QByteArray bytes = withoutTrailingNul(std::move(data));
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

// One kind to keep: the targets that carry it, the preferred first; the
// first one the owner gives is kept.
struct Step {
    ClipboardKind kind;
    QList<qsizetype> candidates; // indexes into the owner's targets
    bool mayEncodeSlowly = false;
    bool textOrHtml = false; // what a read of the text and HTML alone asks for
};

class Session final {
public:
    // How a request ended. `outOfTime`: the read's time was up before the
    // owner answered; `tookTooLong`: it was up while the owner was sending.
    enum class End { answered, refused, tooLarge, hung, outOfTime, tookTooLong, cancelled };

    struct Answer {
        static Answer none(End end) { return Answer{end, XCB_ATOM_NONE, 0, {}}; }
        End end = End::refused;
        xcb_atom_t type = XCB_ATOM_NONE;
        uint8_t format = 0;
        QByteArray data;
    };

    Session(xcb_connection_t* connection, xcb_window_t window, const X11ClipboardReader::Limits& limits,
            const std::atomic_bool& cancelled, std::atomic_bool* receiving)
        : m_connection(connection), m_window(window), m_limits(limits), m_cancelled(cancelled), m_receiving(receiving),
          m_deadline(SteadyClock::now() + limits.total)
    {
        m_clipboard = x11::internXcbAtom(m_connection, "CLIPBOARD");
        m_property = x11::internXcbAtom(m_connection, "_QRV_CLIPBOARD_COPY");
        m_incr = x11::internXcbAtom(m_connection, "INCR");
        m_utf8 = x11::internXcbAtom(m_connection, "UTF8_STRING");
        m_targets = x11::internXcbAtom(m_connection, "TARGETS");
    }

    bool hasOwner()
    {
        auto owner = reply(
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
        return owner && owner->owner != XCB_NONE;
    }

    Answer targets(QList<xcb_atom_t>* atoms)
    {
        Answer answer = convert(m_targets, false, std::nullopt, m_limits.listAnswer);
        if (answer.end == End::answered && answer.format == 32) {
            const auto* values = reinterpret_cast<const uint32_t*>(answer.data.constData());
            for (qsizetype i = 0; i < answer.data.size() / 4; ++i)
                if (values[i] != XCB_ATOM_NONE)
                    atoms->append(values[i]);
        }
        return answer;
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

    // The owner's answer for one target. It must start answering within the
    // answer limit (or, with `mayEncodeSlowly`, within the whole read's
    // time), and a content sent in pieces must keep moving. A content of more
    // than `maxBytes` ends as too large, without being read further than it
    // takes to tell.
    Answer convert(xcb_atom_t target, bool mayEncodeSlowly, std::optional<std::size_t> maxBytes = std::nullopt,
                   std::optional<std::chrono::milliseconds> firstAnswer = std::nullopt)
    {
        const auto tooLarge = [&](qsizetype bytes) { return maxBytes && std::size_t(bytes) > *maxBytes; };
        xcb_delete_property(m_connection, m_window, m_property);
        xcb_convert_selection(m_connection, m_window, m_clipboard, target, m_property, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        const SteadyClock::time_point asked = SteadyClock::now();
        const SteadyClock::time_point firstAnswerBy = mayEncodeSlowly
                                                          ? m_deadline
                                                          : std::min(m_deadline,
                                                                     asked + firstAnswer.value_or(answerAllowance()));
        End waitEnd = End::answered;
        Reply<xcb_generic_event_t> event = waitFor(
            [&](const xcb_generic_event_t* next) {
                if ((next->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                    return false;
                const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(next);
                return notify->requestor == m_window && notify->selection == m_clipboard && notify->target == target;
            },
            firstAnswerBy, &waitEnd);
        if (!event)
            return Answer::none(waitEnd);
        m_longestWait = std::max(m_longestWait, SteadyClock::now() - asked);
        if (reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property == XCB_NONE)
            return Answer::none(End::refused);
        // Looked at before it is taken: deleting the first value of a
        // transfer in pieces asks the owner to begin it.
        Answer first = takeProperty(false);
        if (first.end != End::answered)
            return first;
        if (first.type != m_incr) {
            xcb_delete_property(m_connection, m_window, m_property);
            return tooLarge(first.data.size()) ? Answer::none(End::tooLarge) : first;
        }
        // A large content comes in pieces: each new value of the property
        // is one, taking it (deleting the property) asks for the next, and
        // an empty one ends it. The owner is sending: a next piece that waits
        // while it serves another reader (encoding the same image anew for
        // a clipboard manager) may take until the read's time is up.
        // The transfer's first value is the size the owner means to send (at
        // least); a content we would not keep is not asked for at all.
        uint32_t announced = 0;
        if (first.format == 32 && first.data.size() >= 4) {
            std::memcpy(&announced, first.data.constData(), sizeof announced);
            if (tooLarge(qsizetype(announced))) {
                leaveTransfer();
                return Answer::none(End::tooLarge);
            }
        }
        Answer whole = Answer::none(End::answered);
        // One buffer for the whole content, made as large as announced (an
        // owner may announce more than it sends: within reason).
        whole.data.reserve(qsizetype(std::min<std::size_t>(announced, maxBytes.value_or(kMostReserved))));
        const Receiving receiving(m_receiving);
        xcb_delete_property(m_connection, m_window, m_property);
        xcb_flush(m_connection);
        for (;;) {
            Reply<xcb_generic_event_t> piece = waitFor(
                [&](const xcb_generic_event_t* next) {
                    if ((next->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                        return false;
                    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(next);
                    return change->window == m_window && change->atom == m_property
                           && change->state == XCB_PROPERTY_NEW_VALUE;
                },
                m_deadline, &waitEnd);
            if (!piece)
                return Answer::none(waitEnd == End::outOfTime ? End::tookTooLong : waitEnd);
            Answer part = takeProperty(true);
            if (part.end != End::answered)
                return part;
            if (part.data.isEmpty()) {
                whole.data.squeeze(); // an owner may have announced more than it sent
                return whole;
            }
            whole.type = part.type;
            whole.format = part.format;
            whole.data.append(part.data);
            if (tooLarge(whole.data.size())) {
                leaveTransfer();
                return Answer::none(End::tooLarge);
            }
        }
    }

    xcb_atom_t utf8() const { return m_utf8; }

private:
    // A transfer in pieces that we stop taking: its owner may still put a
    // piece into the property once it sees it deleted, so the next requests
    // use a property of their own, where no stray piece can land.
    void leaveTransfer()
    {
        ++m_propertiesLeft;
        const QByteArray name = "_QRV_CLIPBOARD_COPY_" + QByteArray::number(m_propertiesLeft);
        m_property = x11::internXcbAtom(m_connection, name.constData());
    }

    // How long a request waits for its first answer: `answer`, or as long
    // as the owner has kept this read waiting already plus `answer` (it
    // was serving another reader first), within `listAnswer`.
    std::chrono::milliseconds answerAllowance() const
    {
        const auto longest = std::chrono::duration_cast<std::chrono::milliseconds>(m_longestWait);
        return std::clamp(longest + m_limits.answer, m_limits.answer, std::max(m_limits.answer, m_limits.listAnswer));
    }

    // Says that the owner is sending, for as long as it lives.
    class Receiving final {
    public:
        explicit Receiving(std::atomic_bool* flag) : m_flag(flag)
        {
            if (m_flag)
                m_flag->store(true);
        }
        ~Receiving()
        {
            if (m_flag)
                m_flag->store(false);
        }
        Receiving(const Receiving&) = delete;
        Receiving& operator=(const Receiving&) = delete;

    private:
        std::atomic_bool* m_flag;
    };

    // The property's value; with `remove`, the property goes with it.
    Answer takeProperty(bool remove)
    {
        auto answer = reply(xcb_get_property_reply(m_connection,
                                                   xcb_get_property(m_connection, remove ? 1 : 0, m_window, m_property,
                                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                                                   nullptr));
        if (!answer || answer->type == XCB_ATOM_NONE)
            return Answer::none(End::refused);
        return Answer{End::answered, answer->type, answer->format,
                      QByteArray(static_cast<const char*>(xcb_get_property_value(answer.get())),
                                 xcb_get_property_value_length(answer.get()))};
    }

    // The next event `wanted` accepts (others are dropped: nothing else is
    // asked on this connection), or nothing with `end` saying why.
    Reply<xcb_generic_event_t> waitFor(const std::function<bool(const xcb_generic_event_t*)>& wanted,
                                       SteadyClock::time_point by, End* end)
    {
        for (;;) {
            while (xcb_generic_event_t* raw = xcb_poll_for_event(m_connection)) {
                auto event = reply(raw);
                if (wanted(event.get()))
                    return event;
            }
            const SteadyClock::time_point now = SteadyClock::now();
            if (m_cancelled.load())
                *end = End::cancelled;
            else if (xcb_connection_has_error(m_connection))
                *end = End::hung;
            else if (now >= m_deadline)
                *end = End::outOfTime;
            else if (now >= by)
                *end = End::hung;
            else
                *end = End::answered;
            if (*end != End::answered)
                return reply<xcb_generic_event_t>(nullptr);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(by - now);
            pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&descriptor, 1, int(std::clamp<long long>(left.count(), 1, kCancelCheck.count())));
        }
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_window;
    const X11ClipboardReader::Limits& m_limits;
    const std::atomic_bool& m_cancelled;
    std::atomic_bool* m_receiving;
    SteadyClock::time_point m_deadline;
    SteadyClock::duration m_longestWait{}; // the longest a request waited for its first answer
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
    xcb_atom_t m_targets = XCB_ATOM_NONE;
    int m_propertiesLeft = 0;
};

// What to ask the owner for, in the order to ask: the text and the HTML
// first (all a read of those two asks for), the other small kinds next, the
// image last.
QList<Step> plan(const QList<QByteArray>& names)
{
    Step text{ClipboardKind::text, {}, false, true};
    Step html{ClipboardKind::formattedText, {}, false, true};
    Step rtf{ClipboardKind::formattedText, {}};
    Step image{ClipboardKind::image, {}, true};
    QList<Step> files;
    QList<Step> others;
    QSet<QByteArray> seen;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray& name = names[i];
        if (isSelectionTarget(name) || seen.contains(name))
            continue;
        seen.insert(name);
        if (textRank(name) >= 0)
            text.candidates.append(i);
        else if (isOtherTextEncoding(name))
            continue; // the text is kept in its best encoding
        else if (name == "text/html")
            html.candidates.append(i);
        else if (rtfRank(name) >= 0)
            rtf.candidates.append(i);
        else if (isImage(name)) {
            if (name != "application/x-qt-image")
                image.candidates.append(i);
        } else if (isFileList(name))
            files.append(Step{ClipboardKind::fileList, {i}});
        else
            others.append(Step{ClipboardKind::otherData, {i}});
    }
    std::stable_sort(text.candidates.begin(), text.candidates.end(),
                     [&](qsizetype a, qsizetype b) { return textRank(names[a]) < textRank(names[b]); });
    std::stable_sort(rtf.candidates.begin(), rtf.candidates.end(),
                     [&](qsizetype a, qsizetype b) { return rtfRank(names[a]) < rtfRank(names[b]); });
    std::stable_partition(image.candidates.begin(), image.candidates.end(),
                          [&](qsizetype i) { return names[i] == "image/png"; });

    QList<Step> steps;
    for (const Step& step : {text, html, rtf})
        if (!step.candidates.isEmpty())
            steps.append(step);
    steps.append(files);
    steps.append(others);
    if (!image.candidates.isEmpty())
        steps.append(image);
    return steps;
}

void addNotKept(ClipboardContent& content, ClipboardKind kind, ClipboardLossReason reason)
{
    const bool named = std::any_of(content.notKept.cbegin(), content.notKept.cend(),
                                   [kind](const ClipboardLoss& loss) { return loss.kind == kind; });
    if (!named)
        content.notKept.append(ClipboardLoss{kind, reason});
}

// What a read of the text and HTML alone gives of the formats kept and
// the kinds not kept so far.
ClipboardContent textAndHtmlOf(const QList<std::pair<QString, QByteArray>>& formats,
                               const QList<ClipboardLoss>& notKept)
{
    ClipboardContent content{formats, {}};
    std::copy_if(notKept.cbegin(), notKept.cend(), std::back_inserter(content.notKept), [](const ClipboardLoss& loss) {
        return loss.kind == ClipboardKind::text || loss.kind == ClipboardKind::formattedText
               || loss.kind == ClipboardKind::everything;
    });
    return content;
}

} // namespace

ClipboardContent X11ClipboardReader::read(const QByteArray& displayName, const std::atomic_bool& cancelled,
                                          const Limits& limits, std::atomic_bool* receiving, Progress* progress)
{
    ClipboardContent content;
    // Those waiting for the text and HTML hear of them however the read
    // ends; its kinds are decided once they are done.
    QList<std::pair<QString, QByteArray>> textAndHtmlKept;
    bool textAndHtmlTold = false;
    const auto tellTextAndHtml = [&] {
        if (textAndHtmlTold || !progress)
            return;
        textAndHtmlTold = true;
        {
            const std::lock_guard<std::mutex> lock(progress->lock);
            progress->textAndHtmlDone = true;
        }
        if (progress->textAndHtmlRead)
            progress->textAndHtmlRead(textAndHtmlOf(textAndHtmlKept, content.notKept));
    };
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(),
                                               &screenNumber);
    const auto disconnect = qScopeGuard([connection] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection)) {
        addNotKept(content, ClipboardKind::everything, ClipboardLossReason::notAnswered);
        tellTextAndHtml();
        return content;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);

    Session session(connection, window, limits, cancelled, receiving);
    if (!session.hasOwner()) {
        tellTextAndHtml();
        return content;
    }
    QList<xcb_atom_t> targets;
    const Session::End listed = session.targets(&targets).end;
    if (listed != Session::End::answered || targets.isEmpty()) {
        // An owner that answers without a list refuses to say what it has.
        addNotKept(content, ClipboardKind::everything,
                   listed == Session::End::answered || listed == Session::End::refused
                       ? ClipboardLossReason::refused
                       : ClipboardLossReason::notAnswered);
        tellTextAndHtml();
        return content;
    }
    const QList<QByteArray> names = session.names(targets);
    const QList<Step> steps = plan(names);
    // Tells a caller that gives up on the read what it has so far: the data
    // is shared with what the read hands on, not copied.
    const auto report = [&](qsizetype doneSteps) {
        if (!progress)
            return;
        const std::lock_guard<std::mutex> lock(progress->lock);
        progress->kept.notKept = content.notKept;
        progress->notYetRead.clear();
        for (qsizetype rest = doneSteps; rest < steps.size(); ++rest)
            progress->notYetRead.append(steps[rest].kind);
    };
    report(0);

    QHash<qsizetype, std::pair<QString, QByteArray>> kept; // place offered -> (format, data)
    for (qsizetype s = 0; s < steps.size(); ++s) {
        const Step& step = steps[s];
        if (progress && !step.textOrHtml && !textAndHtmlTold) {
            tellTextAndHtml();
            const std::lock_guard<std::mutex> lock(progress->lock);
            if (progress->kinds == Kinds::textAndHtml) {
                progress->notYetRead.clear();
                break;
            }
        }
        bool stop = false;
        for (qsizetype index : step.candidates) {
            const QByteArray& name = names[index];
            const std::optional<std::size_t> maxBytes = step.kind == ClipboardKind::otherData
                                                            ? std::optional(limits.otherDataBytes)
                                                            : std::nullopt;
            Session::Answer answer = session.convert(targets[index], step.mayEncodeSlowly, maxBytes);
            if (answer.end == Session::End::refused)
                continue;
            if (answer.end == Session::End::tooLarge) {
                addNotKept(content, step.kind, ClipboardLossReason::tooLarge);
                break;
            }
            if (answer.end != Session::End::answered) {
                // Hung, out of time or cancelled: this kind and all still to
                // ask are not kept. Time that ran out while the owner was
                // sending is the copy's length, not the owner's silence.
                const ClipboardLossReason reason = answer.end == Session::End::tookTooLong
                                                       ? ClipboardLossReason::tookTooLong
                                                       : ClipboardLossReason::notAnswered;
                for (qsizetype rest = s; rest < steps.size(); ++rest)
                    addNotKept(content, steps[rest].kind, reason);
                stop = true;
                break;
            }
            QString format = QString::fromLatin1(name);
            QByteArray data = std::move(answer.data);
            if (isStringTarget(name)) {
                auto text = stringText(name, answer.type, session.utf8(), std::move(data));
                if (!text)
                    continue;
                data = std::move(*text);
                format = QStringLiteral("text/plain");
            } else if (step.kind == ClipboardKind::text && name != "COMPOUND_TEXT") {
                format = QStringLiteral("text/plain");
            } else if (name == "text/html") {
                data = htmlText(data);
            }
            if (progress) {
                const std::lock_guard<std::mutex> lock(progress->lock);
                progress->kept.formats.append({format, data});
            }
            if (step.textOrHtml)
                textAndHtmlKept.append({format, data});
            kept.insert(index, {format, std::move(data)});
            break;
        }
        if (stop)
            break;
        report(s + 1);
    }
    tellTextAndHtml();

    QList<qsizetype> places = kept.keys();
    std::sort(places.begin(), places.end());
    for (qsizetype place : places)
        content.formats.append(kept.take(place));
    return content;
}

} // namespace qrv
