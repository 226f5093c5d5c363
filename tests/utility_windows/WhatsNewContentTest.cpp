// SPDX-License-Identifier: MIT
#include "utility_windows/WhatsNewContent.h"
#include "utility_windows/WhatsNewLibrary.h"

#include "core/Localizer.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray contentWithTitle(const char* title)
{
    return QByteArray(R"({"items":[{"title":")") + title + R"(","body":"b"}]})";
}

class Library : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::testTempDir() + QStringLiteral("/bundle-")
               + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir().mkpath(root);
    }
    std::optional<QString> titleOf(const QString& version, const char* code) const
    {
        const auto content = WhatsNewLibrary(root).loadContent(version, QString::fromLatin1(code));
        if (!content || content->items.isEmpty())
            return std::nullopt;
        return content->items.first().title;
    }
    QString root;
};

} // namespace

TEST(WhatsNewContent, AWholeFileDecodesWithOptionalKeysAbsentOrNull)
{
    const auto content = decodeWhatsNewContent(R"({
        "version": "9.9", "subtitle": "What changed",
        "items": [
          {"id": "ignored", "title": "Cards", "body": "Body", "linkPrefix": "Read:",
           "links": [{"title": "One", "url": "https://example.org/1"}, {"title": "Two", "url": "https://example.org/2"}],
           "media": {"type": "videoLoop", "file": "loop.ogv", "poster": "poster.png"}},
          {"title": "Plain", "body": "No extras", "links": null, "media": null, "linkPrefix": null}
        ]})");
    ASSERT_TRUE(content.has_value());
    EXPECT_TRUE(content->version.isEmpty()) << "the version is never read from the file";
    EXPECT_EQ(content->subtitle, QStringLiteral("What changed"));
    ASSERT_EQ(content->items.size(), 2);
    const WhatsNewItem& first = content->items.at(0);
    EXPECT_EQ(first.linkPrefix, QStringLiteral("Read:"));
    ASSERT_EQ(first.links.size(), 2);
    EXPECT_EQ(first.links.at(1).id(), QStringLiteral("Two-https://example.org/2"));
    ASSERT_TRUE(first.media.has_value());
    EXPECT_EQ(first.media->type, WhatsNewMedia::MediaType::videoLoop);
    EXPECT_EQ(first.media->poster, QStringLiteral("poster.png"));
    const WhatsNewItem& second = content->items.at(1);
    EXPECT_TRUE(second.links.isEmpty());
    EXPECT_FALSE(second.media.has_value());
    EXPECT_FALSE(second.linkPrefix.has_value());
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(decodeWhatsNewContent(R"({"items":[{"title":"t","body":"b"}]})")->items.first().id,
              decodeWhatsNewContent(R"({"items":[{"title":"t","body":"b"}]})")->items.first().id)
        << "every read makes new ids";
    EXPECT_TRUE(decodeWhatsNewContent(R"({"items":[]})").has_value()) << "no items is valid";
}

TEST(WhatsNewContent, OneFaultRejectsTheWholeFile)
{
    struct Case {
        const char* sentence;
        const char* json;
    };
    const Case cases[] = {
        {"no items", R"({"subtitle":"s"})"},
        {"items that are not an array", R"({"items":{}})"},
        {"an item without a body", R"({"items":[{"title":"t","body":"b"},{"title":"t"}]})"},
        {"a title that is null", R"({"items":[{"title":null,"body":"b"}]})"},
        {"a title that is a number", R"({"items":[{"title":3,"body":"b"}]})"},
        {"a subtitle that is a number", R"({"subtitle":1,"items":[]})"},
        {"a media type outside the three",
         R"({"items":[{"title":"t","body":"b","media":{"type":"gif","file":"a.gif"}}]})"},
        {"media without a file", R"({"items":[{"title":"t","body":"b","media":{"type":"image"}}]})"},
        {"a link without an address", R"({"items":[{"title":"t","body":"b","links":[{"title":"x"}]}]})"},
        {"an address that does not parse",
         R"({"items":[{"title":"t","body":"b","links":[{"title":"x","url":"http://exa mple.org"}]}]})"},
        {"links that are not an array", R"({"items":[{"title":"t","body":"b","links":"x"}]})"},
        {"not JSON at all", "items: []"},
        {"a JSON array", "[]"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(decodeWhatsNewContent(c.json).has_value()) << c.sentence;
}

TEST_F(Library, TheFourPlacesAreTriedInOrder)
{
    writeFile(root + "/en.json", contentWithTitle("root, any version"));
    EXPECT_EQ(titleOf("1.4.2", "en"), QStringLiteral("root, any version"));
    writeFile(root + "/1.4.2.en.json", contentWithTitle("root, versioned"));
    EXPECT_EQ(titleOf("1.4.2", "en"), QStringLiteral("root, versioned"));
    writeFile(root + "/WhatsNew/1.4.2.en.json", contentWithTitle("folder, versioned name"));
    EXPECT_EQ(titleOf("1.4.2", "en"), QStringLiteral("folder, versioned name"));
    writeFile(root + "/WhatsNew/1.4.2/en.json", contentWithTitle("version folder"));
    EXPECT_EQ(titleOf("1.4.2", "en"), QStringLiteral("version folder"));
    EXPECT_EQ(titleOf("1.5", "en"), QStringLiteral("root, any version")) << "another version";
    EXPECT_FALSE(titleOf("1.4.2", "ru").has_value());
}

TEST_F(Library, LoadingStampsTheVersionOnTheContentAndItsMedia)
{
    writeFile(
        root + "/WhatsNew/2.0/uk.json",
        R"({"items":[{"title":"t","body":"b","media":{"type":"image","file":"a.png"}},{"title":"u","body":"c"}]})");
    const auto content = WhatsNewLibrary(root).loadContent(QStringLiteral("2.0"), QStringLiteral("uk"));
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(content->version, QStringLiteral("2.0"));
    EXPECT_EQ(content->items.first().media->version, QStringLiteral("2.0"));

    writeFile(root + "/WhatsNew/2.0/ru.json", R"({"items":[{"title":"t"}]})");
    EXPECT_FALSE(WhatsNewLibrary(root).loadContent(QStringLiteral("2.0"), QStringLiteral("ru")).has_value())
        << "a file that does not decode is no content";
}

TEST_F(Library, AMediaFileIsFoundInTheVersionsFolderFirstThenTheSharedOneThenTheRoot)
{
    const WhatsNewLibrary library(root);
    WhatsNewMedia media;
    media.file = QStringLiteral("shot.png");
    media.version = QStringLiteral("3.1");
    EXPECT_FALSE(library.mediaPath(media, media.file).has_value());
    writeFile(root + "/shot.png", "root");
    EXPECT_EQ(library.mediaPath(media, media.file), root + "/shot.png");
    writeFile(root + "/WhatsNew/media/shot.png", "shared");
    EXPECT_EQ(library.mediaPath(media, media.file), root + "/WhatsNew/media/shot.png");
    writeFile(root + "/WhatsNew/3.1/media/shot.png", "version");
    EXPECT_EQ(library.mediaPath(media, media.file), root + "/WhatsNew/3.1/media/shot.png");
    media.version.reset();
    EXPECT_EQ(library.mediaPath(media, media.file), root + "/WhatsNew/media/shot.png")
        << "without a version the version folder is not tried";
    EXPECT_FALSE(library.mediaPath(media, QStringLiteral("../bundle-x/shot.png")).has_value())
        << "a name cannot leave the media folders";
}

TEST(WhatsNewContent, ThePreviewsOwnContentIsOneLocalisedItem)
{
    const WhatsNewContent content = WhatsNewLibrary::developerFallbackContent(QStringLiteral("0.1.0"),
                                                                              InterfaceLanguage::russian);
    EXPECT_EQ(content.version, QStringLiteral("0.1.0"));
    EXPECT_EQ(content.subtitle,
              localizedString(QStringLiteral("whats_new.developer_fallback.subtitle"), InterfaceLanguage::russian));
    ASSERT_EQ(content.items.size(), 1);
    EXPECT_EQ(content.items.first().title,
              localizedString(QStringLiteral("whats_new.developer_fallback.item_title"), InterfaceLanguage::russian));
    EXPECT_TRUE(content.items.first().links.isEmpty());
    EXPECT_FALSE(content.items.first().media.has_value());
}

TEST(WhatsNewContent, ThisVersionShipsContentInEveryLanguageWithItsPicture)
{
    const WhatsNewLibrary library; // the app's resources
    const QString version = QStringLiteral(QRV_APP_VERSION);
    for (const char* code : {"ru", "en", "uk"}) {
        const QString path = library.contentPath(version, QString::fromLatin1(code)).value_or(QString());
        EXPECT_EQ(path, QStringLiteral(":/WhatsNew/") + version + QLatin1Char('/') + QString::fromLatin1(code)
                            + QStringLiteral(".json"));
        const auto content = library.loadContent(version, QString::fromLatin1(code));
        ASSERT_TRUE(content.has_value()) << code;
        ASSERT_FALSE(content->items.isEmpty()) << code;
        for (const WhatsNewItem& item : content->items) {
            if (item.media) {
                EXPECT_TRUE(library.mediaPath(*item.media, item.media->file).has_value()) << code;
            }
        }
    }
}
