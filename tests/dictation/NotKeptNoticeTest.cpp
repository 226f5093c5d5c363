// SPDX-License-Identifier: MIT
// What a paste says when it could not put back all of the user's clipboard:
// each kind with its true reason, in each interface language.
#include "dictation/NotKeptNotice.h"
#include "core/Localizer.h"

#include <gtest/gtest.h>

#include <string>

using namespace qrv;

namespace {

QString notice(const QList<ClipboardLoss>& losses, InterfaceLanguage language)
{
    return notKeptNotice(losses, [language](const QString& key) { return localizedString(key, language); });
}

constexpr auto notAnswered = ClipboardLossReason::notAnswered;
constexpr auto tookTooLong = ClipboardLossReason::tookTooLong;
constexpr auto tooLarge = ClipboardLossReason::tooLarge;
constexpr auto refused = ClipboardLossReason::refused;

struct Row {
    const char* name;
    QList<ClipboardLoss> losses;
    InterfaceLanguage language;
    QString expected;
};

void expectNotices(const QList<Row>& rows)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(notice(row.losses, row.language), row.expected);
    }
}

} // namespace

TEST(NotKeptNotice, EachKindIsToldWithItsOwnReason)
{
    expectNotices({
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
         "refused to hand it over."},
        {"two reasons, each after its kinds",
         {{ClipboardKind::image, notAnswered}, {ClipboardKind::otherData, tooLarge}},
         InterfaceLanguage::english,
         "Inserted, but not restored to your clipboard: image (the application it was copied from did not answer in "
         "time); other data (too large to keep)."},
        {"two reasons in Russian",
         {{ClipboardKind::otherData, tooLarge}, {ClipboardKind::image, notAnswered}},
         InterfaceLanguage::russian,
         "Вставлено, но в буфер обмена не удалось вернуть: изображение (приложение, из которого копировали, не "
         "ответило вовремя); прочие данные (слишком большой объём)."},
        {"an owner that did not answer, in Ukrainian",
         {{ClipboardKind::image, notAnswered}},
         InterfaceLanguage::ukrainian,
         "Вставлено, але до буфера обміну не вдалося повернути: зображення. Застосунок, з якого копіювали, не "
         "відповів вчасно."},
        {"a size in Russian, with a no-break space before the dash",
         {{ClipboardKind::otherData, tooLarge}},
         InterfaceLanguage::russian,
         "Вставлено, но в буфер обмена не удалось вернуть: прочие данные\u00a0— слишком большой объём."},
        {"a size in Ukrainian, with a no-break space before the dash",
         {{ClipboardKind::otherData, tooLarge}},
         InterfaceLanguage::ukrainian,
         "Вставлено, але до буфера обміну не вдалося повернути: інші дані\u00a0— завеликий обсяг."},
        {"a refusal in Russian",
         {{ClipboardKind::everything, refused}},
         InterfaceLanguage::russian,
         "Вставлено, но в буфер обмена не удалось вернуть: всё его содержимое. Приложение, из которого копировали, "
         "отказалось передать данные."},
        {"a refusal in Ukrainian, among other reasons",
         {{ClipboardKind::image, refused}, {ClipboardKind::otherData, tooLarge}},
         InterfaceLanguage::ukrainian,
         "Вставлено, але до буфера обміну не вдалося повернути: інші дані (завеликий обсяг); зображення (застосунок, "
         "з якого копіювали, відмовився передати дані)."},
    });
}

TEST(NotKeptNotice, AnOwnerStillSendingWhenTheCopysTimeWasUpIsNotBlamedForNotAnswering)
{
    expectNotices({
        {"alone, in English",
         {{ClipboardKind::text, tookTooLong}},
         InterfaceLanguage::english,
         "Inserted, but not restored to your clipboard: text. It took too long to copy."},
        {"alone, in Russian",
         {{ClipboardKind::text, tookTooLong}, {ClipboardKind::image, tookTooLong}},
         InterfaceLanguage::russian,
         "Вставлено, но в буфер обмена не удалось вернуть: текст, изображение. Копирование заняло слишком много "
         "времени."},
        {"alone, in Ukrainian",
         {{ClipboardKind::text, tookTooLong}},
         InterfaceLanguage::ukrainian,
         "Вставлено, але до буфера обміну не вдалося повернути: текст. Копіювання тривало надто довго."},
        {"beside a size, in English",
         {{ClipboardKind::image, tookTooLong}, {ClipboardKind::otherData, tooLarge}},
         InterfaceLanguage::english,
         "Inserted, but not restored to your clipboard: image (took too long to copy); other data (too large to "
         "keep)."},
        {"beside an owner that stopped answering, in Russian",
         {{ClipboardKind::image, tookTooLong}, {ClipboardKind::fileList, notAnswered}},
         InterfaceLanguage::russian,
         "Вставлено, но в буфер обмена не удалось вернуть: список файлов (приложение, из которого копировали, не "
         "ответило вовремя); изображение (копирование заняло слишком много времени)."},
        {"beside a size, in Ukrainian",
         {{ClipboardKind::image, tookTooLong}, {ClipboardKind::otherData, tooLarge}},
         InterfaceLanguage::ukrainian,
         "Вставлено, але до буфера обміну не вдалося повернути: зображення (копіювання тривало надто довго); інші "
         "дані (завеликий обсяг)."},
    });
}

TEST(NotKeptNotice, NothingPutBackIsToldAloneAndAnEarlierCopyPutBackIsToldAsSuch)
{
    expectNotices({
        {"everything lost is not listed beside a part of it",
         {{ClipboardKind::image, tooLarge}, {ClipboardKind::everything, notAnswered}},
         InterfaceLanguage::english,
         "Inserted, but not restored to your clipboard: everything it held. The application it was copied from did "
         "not answer in time."},
        {"everything lost, in Russian",
         {{ClipboardKind::otherData, tooLarge}, {ClipboardKind::everything, notAnswered}},
         InterfaceLanguage::russian,
         "Вставлено, но в буфер обмена не удалось вернуть: всё его содержимое. Приложение, из которого копировали, "
         "не ответило вовремя."},
        {"everything lost to a slow owner, in Ukrainian",
         {{ClipboardKind::everything, tookTooLong}},
         InterfaceLanguage::ukrainian,
         "Вставлено, але до буфера обміну не вдалося повернути: увесь його вміст. Копіювання тривало надто довго."},
        {"an earlier copy back in place of one not answered",
         {{ClipboardKind::latestCopy, notAnswered}},
         InterfaceLanguage::english,
         "Inserted, but your latest copy was not restored to your clipboard: the application it was copied from did "
         "not answer in time. What you copied before it is back."},
        {"an earlier copy back, in Russian",
         {{ClipboardKind::latestCopy, notAnswered}},
         InterfaceLanguage::russian,
         "Вставлено, но последнее скопированное не удалось вернуть в буфер обмена: приложение, из которого "
         "копировали, не ответило вовремя. В\u00a0буфере\u00a0— то, что было скопировано раньше."},
        {"an earlier copy back, in Ukrainian",
         {{ClipboardKind::latestCopy, notAnswered}},
         InterfaceLanguage::ukrainian,
         "Вставлено, але останнє скопійоване не вдалося повернути до буфера обміну: застосунок, з якого копіювали, "
         "не відповів вчасно. У\u00a0буфері\u00a0— те, що було скопійовано раніше."},
        {"an earlier copy back in place of one still arriving",
         {{ClipboardKind::latestCopy, tookTooLong}},
         InterfaceLanguage::english,
         "Inserted, but your latest copy was not restored to your clipboard: it took too long to copy. What you "
         "copied before it is back."},
        {"an earlier copy back in place of one still arriving, in Russian",
         {{ClipboardKind::latestCopy, tookTooLong}},
         InterfaceLanguage::russian,
         "Вставлено, но последнее скопированное не удалось вернуть в буфер обмена: копирование заняло слишком много "
         "времени. В\u00a0буфере\u00a0— то, что было скопировано раньше."},
        {"an earlier copy back in place of one still arriving, in Ukrainian",
         {{ClipboardKind::latestCopy, tookTooLong}},
         InterfaceLanguage::ukrainian,
         "Вставлено, але останнє скопійоване не вдалося повернути до буфера обміну: копіювання тривало надто довго. "
         "У\u00a0буфері\u00a0— те, що було скопійовано раніше."},
        {"an earlier copy back without what it lacked itself",
         {{ClipboardKind::image, tooLarge}, {ClipboardKind::latestCopy, notAnswered}},
         InterfaceLanguage::english,
         "Inserted, but your latest copy was not restored to your clipboard: the application it was copied from did "
         "not answer in time. What you copied before it is back. Not restored from that earlier copy: image (too large to keep)."},
        {"an earlier copy back without what it lacked itself, in Russian",
         {{ClipboardKind::image, tooLarge}, {ClipboardKind::latestCopy, tookTooLong}},
         InterfaceLanguage::russian,
         "Вставлено, но последнее скопированное не удалось вернуть в буфер обмена: копирование заняло слишком много "
         "времени. В\u00a0буфере\u00a0— то, что было скопировано раньше. Из скопированного раньше не удалось вернуть: изображение "
         "(слишком большой объём)."},
        {"an earlier copy back without what it lacked itself, in Ukrainian",
         {{ClipboardKind::image, tooLarge}, {ClipboardKind::latestCopy, notAnswered}},
         InterfaceLanguage::ukrainian,
         "Вставлено, але останнє скопійоване не вдалося повернути до буфера обміну: застосунок, з якого копіювали, "
         "не відповів вчасно. У\u00a0буфері\u00a0— те, що було скопійовано раніше. Зі скопійованого раніше не вдалося повернути: "
         "зображення (завеликий обсяг)."},
    });
}

TEST(NotKeptNotice, TheCopiedInsteadNoticesAreWholeSentencesInEveryLanguage)
{
    // Shown as notices beside the sentences above, they end as sentences do.
    for (const char* key : {"target_gone_copied", "target_not_active_copied", "paste_unavailable_copied"}) {
        for (InterfaceLanguage language :
             {InterfaceLanguage::english, InterfaceLanguage::russian, InterfaceLanguage::ukrainian}) {
            SCOPED_TRACE(std::string(key) + " " + std::to_string(int(language)));
            const QString text = localizedString(QString::fromLatin1(key), language);
            EXPECT_NE(text, QString::fromLatin1(key));
            EXPECT_TRUE(text.endsWith(QLatin1Char('.'))) << text.toStdString();
        }
    }
}
