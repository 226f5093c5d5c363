// SPDX-License-Identifier: MIT
// What a paste says when it could not put back all of the user's clipboard:
// each kind with its true reason, in each interface language.
#include "core/Localizer.h"
#include "dictation/ResultDelivery.h"

#include <gtest/gtest.h>

using namespace qrv;

namespace {

QString notice(const QList<ClipboardLoss>& losses, InterfaceLanguage language)
{
    return ResultDelivery::notKeptNotice(losses,
                                         [language](const QString& key) { return localizedString(key, language); });
}

constexpr auto notAnswered = ClipboardLossReason::notAnswered;
constexpr auto tooLarge = ClipboardLossReason::tooLarge;
constexpr auto refused = ClipboardLossReason::refused;

} // namespace

TEST(NotKeptNotice, EachKindIsToldWithItsOwnReason)
{
    struct Row {
        const char* name;
        QList<ClipboardLoss> losses;
        InterfaceLanguage language;
        QString expected;
    };
    const Row rows[] = {
        {"an owner that did not answer for two kinds",
         {{ClipboardKind::image, notAnswered}, {ClipboardKind::fileList, notAnswered}},
         InterfaceLanguage::english,
         "Inserted, but not restored to your clipboard: image, file list. The application it was copied from did not "
         "answer in time."},
        {"a format dropped for its size is not blamed on the owner",
         {{ClipboardKind::otherData, tooLarge}},
         InterfaceLanguage::english,
         "Inserted, but not restored to your clipboard: other data, too large to keep."},
        {"an owner that would not list its formats",
         {{ClipboardKind::everything, refused}},
         InterfaceLanguage::english,
         "Inserted, but not restored to your clipboard: everything it held. The application it was copied from "
         "refused to give it."},
        {"two reasons, each after its kinds",
         {{ClipboardKind::image, notAnswered}, {ClipboardKind::otherData, tooLarge}},
         InterfaceLanguage::english,
         "Inserted, but not restored to your clipboard: image (the application it was copied from did not answer in "
         "time); other data (too large to keep)."},
        {"two reasons in Russian",
         {{ClipboardKind::otherData, tooLarge}, {ClipboardKind::image, notAnswered}},
         InterfaceLanguage::russian,
         "Вставлено, но в буфер обмена не удалось вернуть: изображение (приложение, из которого это было "
         "скопировано, не ответило вовремя); прочие данные (слишком большой объём)."},
        {"a size in Ukrainian",
         {{ClipboardKind::otherData, tooLarge}},
         InterfaceLanguage::ukrainian,
         "Вставлено, але до буфера обміну не вдалося повернути: інші дані — завеликий обсяг."},
        {"a refusal in Russian",
         {{ClipboardKind::everything, refused}},
         InterfaceLanguage::russian,
         "Вставлено, но в буфер обмена не удалось вернуть: всё его содержимое. Приложение, из которого это было "
         "скопировано, отказалось это отдать."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(notice(row.losses, row.language), row.expected);
    }
}
