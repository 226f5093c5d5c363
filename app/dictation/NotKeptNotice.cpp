// SPDX-License-Identifier: MIT
#include "dictation/NotKeptNotice.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace qrv {

namespace {

// The string-table key of a kind of clipboard content, as the notice names it.
QString kindKey(ClipboardKind kind)
{
    switch (kind) {
    case ClipboardKind::text:
        return QStringLiteral("clipboard_kind.text");
    case ClipboardKind::formattedText:
        return QStringLiteral("clipboard_kind.formatted_text");
    case ClipboardKind::image:
        return QStringLiteral("clipboard_kind.image");
    case ClipboardKind::fileList:
        return QStringLiteral("clipboard_kind.file_list");
    case ClipboardKind::otherData:
        return QStringLiteral("clipboard_kind.other_data");
    case ClipboardKind::everything:
    case ClipboardKind::latestCopy: // said in a sentence of its own
        return QStringLiteral("clipboard_kind.everything");
    }
    return QStringLiteral("clipboard_kind.other_data");
}

// The string-table key that tells a reason: the sentence that names the
// kinds lost for it alone, or, `grouped`, the phrase after one group of
// kinds among others.
QString lossKey(ClipboardLossReason reason, bool grouped)
{
    switch (reason) {
    case ClipboardLossReason::notAnswered:
        return grouped ? QStringLiteral("clipboard_lost.not_answered") : QStringLiteral("inserted_clipboard_not_kept");
    case ClipboardLossReason::tookTooLong:
        return grouped ? QStringLiteral("clipboard_lost.took_too_long")
                       : QStringLiteral("inserted_clipboard_took_too_long");
    case ClipboardLossReason::tooLarge:
        return grouped ? QStringLiteral("clipboard_lost.too_large") : QStringLiteral("inserted_clipboard_too_large");
    case ClipboardLossReason::refused:
        return grouped ? QStringLiteral("clipboard_lost.refused") : QStringLiteral("inserted_clipboard_refused");
    }
    return grouped ? QStringLiteral("clipboard_lost.not_answered") : QStringLiteral("inserted_clipboard_not_kept");
}

// The kinds lost for each reason, named and joined, in the order of the
// reasons.
QList<std::pair<ClipboardLossReason, QString>> lossGroups(const QList<ClipboardLoss>& losses,
                                                          const std::function<QString(const QString& key)>& localize)
{
    const ClipboardLossReason order[] = {ClipboardLossReason::notAnswered, ClipboardLossReason::tookTooLong,
                                         ClipboardLossReason::tooLarge, ClipboardLossReason::refused};
    QList<std::pair<ClipboardLossReason, QString>> groups;
    for (ClipboardLossReason reason : order) {
        QStringList names;
        for (const ClipboardLoss& loss : losses)
            if (loss.reason == reason)
                names << localize(kindKey(loss.kind));
        names.removeDuplicates();
        if (!names.isEmpty())
            groups.append({reason, names.join(QStringLiteral(", "))});
    }
    return groups;
}

// Each group of kinds followed by its reason.
QString groupedLosses(const QList<std::pair<ClipboardLossReason, QString>>& groups,
                      const std::function<QString(const QString& key)>& localize)
{
    QStringList parts;
    for (const auto& [reason, names] : groups)
        parts << localize(lossKey(reason, true)).arg(names);
    return parts.join(QStringLiteral("; "));
}

} // namespace

QString notKeptNotice(const QList<ClipboardLoss>& losses, const std::function<QString(const QString& key)>& localize)
{
    const auto lost = [&](ClipboardKind kind) {
        return std::find_if(losses.cbegin(), losses.cend(),
                            [kind](const ClipboardLoss& loss) { return loss.kind == kind; });
    };
    // Nothing of the clipboard came back: that alone is told, a part of it
    // beside it would contradict it.
    if (const auto everything = lost(ClipboardKind::everything); everything != losses.cend())
        return localize(lossKey(everything->reason, false)).arg(localize(kindKey(ClipboardKind::everything)));
    // An earlier copy came back in place of the latest one: said so, then
    // what that earlier copy lacked itself.
    if (const auto latest = lost(ClipboardKind::latestCopy); latest != losses.cend()) {
        const QString told = localize(latest->reason == ClipboardLossReason::tookTooLong
                                          ? QStringLiteral("inserted_latest_copy_took_too_long")
                                          : QStringLiteral("inserted_latest_copy_not_kept"));
        QList<ClipboardLoss> earlier = losses;
        earlier.removeIf([](const ClipboardLoss& loss) { return loss.kind == ClipboardKind::latestCopy; });
        if (earlier.isEmpty())
            return told;
        return told + QLatin1Char(' ')
               + localize(QStringLiteral("earlier_copy_not_restored"))
                     .arg(groupedLosses(lossGroups(earlier, localize), localize));
    }
    // One reason: said as a sentence of its own; several: each group of
    // kinds followed by its reason.
    const QList<std::pair<ClipboardLossReason, QString>> groups = lossGroups(losses, localize);
    if (groups.size() == 1)
        return localize(lossKey(groups.first().first, false)).arg(groups.first().second);
    return localize(QStringLiteral("inserted_clipboard_not_restored")).arg(groupedLosses(groups, localize));
}

} // namespace qrv
