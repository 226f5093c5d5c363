// SPDX-License-Identifier: MIT
#include "platform/SystemClipboard.h"

#include "platform/x11/X11ClipboardOwnership.h"
#include "platform/x11/X11ClipboardReader.h"
#include "platform/x11/X11ClipboardRequestWatch.h"
#include "threads/BackgroundWork.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPromise>

#include <algorithm>
#include <utility>

namespace qrv {

namespace {

QClipboard* systemClipboard()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Content we put on the clipboard, counting the requests for its data. An
// X11 client that pastes asks the owner for the data then, through Qt's
// selection handling, which reads it from here; the request watch names the
// client being answered.
class CountedMimeData final : public QMimeData {
public:
    CountedMimeData(std::shared_ptr<int> fetches, std::shared_ptr<X11ClipboardRequestWatch::Answers> answers)
        : m_fetches(std::move(fetches)), m_answers(std::move(answers))
    {}

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override
    {
        ++*m_fetches;
        m_answers->answered();
        return QMimeData::retrieveData(format, type);
    }

private:
    std::shared_ptr<int> m_fetches;
    std::shared_ptr<X11ClipboardRequestWatch::Answers> m_answers;
};

std::unique_ptr<QMimeData> countedCopyOf(const QMimeData& data, const std::shared_ptr<int>& fetches,
                                         const std::shared_ptr<X11ClipboardRequestWatch::Answers>& answers)
{
    auto copy = std::make_unique<CountedMimeData>(fetches, answers);
    for (const QString& format : data.formats())
        copy->setData(format, data.data(format));
    return copy;
}

} // namespace

SystemClipboard::SystemClipboard()
{
    // Counted before anyone else hears of a change: a reader told of it
    // then never shares the read of the content that went.
    countOwnerChanges();
}

SystemClipboard::~SystemClipboard()
{
    // A cancelled read ends within a few tens of milliseconds; its thread
    // holds only its own X connection and what it read, but it is waited for
    // here so that none outlives the clipboard it reads for.
    for (const std::shared_ptr<SharedRead>& read : std::as_const(m_reads))
        read->cancelled.store(true);
    for (const std::shared_ptr<SharedRead>& read : std::as_const(m_reads))
        read->finished.wait_for(std::chrono::seconds(2));
}

void SystemClipboard::countOwnerChanges()
{
    QClipboard* clipboard = systemClipboard();
    if (m_ownerWatch || !clipboard)
        return;
    m_ownerWatch = std::make_unique<QObject>();
    watchOwnerChanges(m_ownerWatch.get(), [this] { ++m_ownerChanges; });
}

bool SystemClipboard::heldByThisApplication() const
{
    QClipboard* clipboard = systemClipboard();
    if (!clipboard)
        return false;
    return onX11() ? X11ClipboardOwnership::ownedByUs() : clipboard->ownsClipboard();
}

std::shared_ptr<ClipboardRead> SystemClipboard::readContent(QObject* context, std::function<void(ClipboardCopy)> done)
{
    return startRead(context, std::move(done), X11ClipboardReader::Kinds::all);
}

std::shared_ptr<ClipboardRead> SystemClipboard::readTextAndHtml(QObject* context,
                                                                std::function<void(ClipboardCopy)> done)
{
    return startRead(context, std::move(done), X11ClipboardReader::Kinds::textAndHtml);
}

std::shared_ptr<ClipboardRead> SystemClipboard::startRead(QObject* context, std::function<void(ClipboardCopy)> done,
                                                          X11ClipboardReader::Kinds kinds)
{
    if (!systemClipboard() || !onX11() || X11ClipboardOwnership::ownedByUs()) {
        // Our own content (or none) is at hand.
        return Clipboard::readContent(context, std::move(done));
    }
    countOwnerChanges();
    // Another application serves it: asking through Qt would wait for it on
    // this thread, up to Qt's clipboard timeout for every format. A read of
    // the same content under way is shared, so that its owner, which most
    // likely answers one request at a time, is not asked twice at once.
    const std::shared_ptr<SharedRead> last = m_reads.isEmpty() ? nullptr : m_reads.last();
    const bool shares = last && last->waiting > 0 && !last->cancelled.load() && !last->ended()
                        && last->ownerChange == m_ownerChanges
                        && (kinds == X11ClipboardReader::Kinds::textAndHtml || last->progress.widen());
    auto read = std::make_shared<Read>();
    read->shared = shares ? last : startSharedRead(context, kinds);
    ++read->shared->waiting;
    const QFuture<ClipboardContent> answer = kinds == X11ClipboardReader::Kinds::textAndHtml ? read->shared->textAndHtml
                                                                                             : read->shared->whole;
    background::whenFinished(answer, context, [read, done = std::move(done)](const ClipboardContent& content) {
        // A reader stopped, or a read the quit gave up on, answers no one.
        if (!read->waiting || read->shared->cancelled.load())
            return;
        read->release();
        auto copy = std::make_unique<QMimeData>();
        for (const auto& [format, bytes] : std::as_const(content.formats))
            copy->setData(format, bytes);
        done(ClipboardCopy{std::move(copy), content.notKept});
    });
    return read;
}

std::shared_ptr<SystemClipboard::SharedRead> SystemClipboard::startSharedRead(QObject* context,
                                                                              X11ClipboardReader::Kinds kinds)
{
    auto shared = std::make_shared<SharedRead>();
    shared->ownerChange = m_ownerChanges;
    shared->progress.kinds = kinds;
    auto textAndHtml = std::make_shared<QPromise<ClipboardContent>>();
    auto whole = std::make_shared<QPromise<ClipboardContent>>();
    textAndHtml->start();
    whole->start();
    shared->textAndHtml = textAndHtml->future();
    shared->whole = whole->future();
    // Handed on from the read's thread; the futures' watchers take it to
    // the readers on theirs.
    shared->progress.textAndHtmlRead = [textAndHtml](ClipboardContent content) {
        textAndHtml->addResult(std::move(content));
        textAndHtml->finish();
    };
    std::promise<void> finished;
    shared->finished = finished.get_future().share();
    // The thread answers through the futures: `context` (the first reader's)
    // only ties the thread to the quit, which does not wait for a slow owner.
    background::runOnOwnThread(
        context,
        [shared, whole, finished = std::move(finished), display = X11ClipboardOwnership::displayName()]() mutable {
            ClipboardContent content = X11ClipboardReader::read(display, shared->cancelled, {}, &shared->receiving,
                                                                &shared->progress);
            // A read given up on lets go of what it received here and now.
            if (shared->cancelled.load())
                content = {};
            shared->progress.textAndHtmlRead = nullptr;
            whole->addResult(std::move(content));
            whole->finish();
            finished.set_value();
        },
        [] {}, [shared] { shared->cancelled.store(true); });
    // Reads that have ended are forgotten; the destructor waits for the others.
    m_reads.removeIf([](const std::shared_ptr<SharedRead>& old) { return old->ended(); });
    m_reads.append(shared);
    return shared;
}

void SystemClipboard::Read::release()
{
    if (!std::exchange(waiting, false))
        return;
    if (--shared->waiting == 0)
        shared->cancelled.store(true);
}

ClipboardReadState SystemClipboard::Read::stop()
{
    if (!waiting)
        return ClipboardReadState::none;
    release();
    if (shared->ended())
        return ClipboardReadState::none;
    return shared->receiving.load() ? ClipboardReadState::receiving : ClipboardReadState::waiting;
}

std::optional<ClipboardCopy> SystemClipboard::Read::receivedSoFar(ClipboardLossReason reason) const
{
    const X11ClipboardReader::Progress& progress = shared->progress;
    const std::lock_guard<std::mutex> lock(progress.lock);
    if (progress.kept.formats.isEmpty())
        return std::nullopt;
    auto data = std::make_unique<QMimeData>();
    for (const auto& [format, bytes] : std::as_const(progress.kept.formats))
        data->setData(format, bytes);
    ClipboardCopy copy{std::move(data), progress.kept.notKept};
    for (ClipboardKind kind : progress.notYetRead) {
        const bool named = std::any_of(copy.notKept.cbegin(), copy.notKept.cend(),
                                       [kind](const ClipboardLoss& loss) { return loss.kind == kind; });
        if (!named)
            copy.notKept.append(ClipboardLoss{kind, reason});
    }
    return copy;
}

void SystemClipboard::watchOwnerChanges(QObject* context, std::function<void()> changed)
{
    QClipboard* clipboard = systemClipboard();
    if (!clipboard)
        return;
    // Every change counts, this application's own writes too: a copy made in
    // one of its windows is the user's content as much as another
    // application's. A caller that writes tells its own writes apart.
    QObject::connect(clipboard, &QClipboard::changed, context, [changed = std::move(changed)](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            changed();
    });
}

bool SystemClipboard::writeContent(std::unique_ptr<QMimeData> data)
{
    QClipboard* clipboard = systemClipboard();
    if (!clipboard || !data)
        return false;
    if (!onX11()) {
        // Platforms without an owner notion of their own (the offscreen one)
        // keep the data in the process: then it is ours when it reads back.
        QMimeData* raw = data.release();
        clipboard->setMimeData(raw, QClipboard::Clipboard);
        const bool taken = clipboard->ownsClipboard() || clipboard->mimeData(QClipboard::Clipboard) == raw;
        m_written = taken ? raw : nullptr;
        return taken;
    }
    // On X11 the claim takes only when the server made us the selection's
    // owner, and QClipboard does not notice a refusal: ask the server. A claim
    // refused for a stale timestamp is made once more with a fresh one.
    if (!m_requests)
        m_requests = std::make_unique<X11ClipboardRequestWatch>();
    const auto answers = m_requests->restart();
    auto fetches = std::make_shared<int>(0);
    m_written = nullptr;
    QMimeData* copy = countedCopyOf(*data, fetches, answers).release();
    clipboard->setMimeData(copy, QClipboard::Clipboard);
    if (!X11ClipboardOwnership::ownedByUs()) {
        X11ClipboardOwnership::refreshServerTime();
        copy = countedCopyOf(*data, fetches, answers).release();
        clipboard->setMimeData(copy, QClipboard::Clipboard);
        if (!X11ClipboardOwnership::ownedByUs())
            return false;
    }
    m_written = copy;
    m_fetches = std::move(fetches);
    return true;
}

const QMimeData* SystemClipboard::mimeData() const
{
    QClipboard* clipboard = systemClipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

std::optional<int> SystemClipboard::fetchesOfWrittenContent(std::optional<quint64> byClientOf) const
{
    if (!onX11())
        return std::nullopt;
    // Another application asks through the X server, which names the window
    // it asks from; this application reads its own content directly.
    if (byClientOf && m_requests && !m_requests->isOwnWindow(*byClientOf))
        return m_requests->dataRequestsFrom(*byClientOf);
    return m_fetches ? *m_fetches : 0;
}

} // namespace qrv
