// SPDX-License-Identifier: MIT
// The what's-new panel's cards and media, on a real X server; the looping
// video is a tiny clip the test encodes with GStreamer's own tools.
#include "utility_windows/ui/LoopingVideoView.h"
#include "utility_windows/ui/WhatsNewMediaView.h"
#include "utility_windows/ui/WhatsNewView.h"
#include "widgets/ClampedTextLabel.h"

#include "support/TestUtil.h"

#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

QString bundle()
{
    const QString root = test::testTempDir() + QStringLiteral("/bundle");
    QDir().mkpath(root + QStringLiteral("/WhatsNew/media"));
    return root;
}

void writeImage(const QString& path, QColor color)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path));
}

// A one-second clip of twelve frames, Theora in Ogg.
QString makeClip(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    const int code = test::runProgram(
        QStringLiteral("gst-launch-1.0"),
        {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=12"),
         QStringLiteral("pattern=ball"), QStringLiteral("!"),
         QStringLiteral("video/x-raw,width=160,height=90,framerate=12/1"), QStringLiteral("!"),
         QStringLiteral("theoraenc"), QStringLiteral("!"), QStringLiteral("oggmux"), QStringLiteral("!"),
         QStringLiteral("filesink"), QStringLiteral("location=") + path});
    return code == 0 && QFileInfo(path).size() > 0 ? path : QString();
}

WhatsNewItem item(const char* title)
{
    WhatsNewItem result;
    result.id = QUuid::createUuid();
    result.title = QString::fromLatin1(title);
    result.body = QStringLiteral("Body text");
    return result;
}

WhatsNewMedia media(WhatsNewMedia::MediaType type, const QString& file, std::optional<QString> poster = {})
{
    WhatsNewMedia result;
    result.type = type;
    result.file = file;
    result.poster = std::move(poster);
    result.version = QStringLiteral("1.0");
    return result;
}

} // namespace

TEST(WhatsNewPanel, CardsShowTheirLinksOnlyWhenTheyHaveSomeAndTheHeadingStaysWithinTwoLines)
{
    WhatsNewContent content;
    content.version = QStringLiteral("1.0");
    content.subtitle = QString();
    WhatsNewItem three = item("Three links");
    three.linkPrefix = QStringLiteral("Read more:");
    for (const char* name : {"one", "two", "three"})
        three.links.append({QString::fromLatin1(name), QUrl(QStringLiteral("https://example.org/") + QLatin1String(name))});
    WhatsNewItem prefixOnly = item("A prefix without links");
    prefixOnly.linkPrefix = QStringLiteral("Nothing to read:");
    content.items = {three, prefixOnly};
    const WhatsNewLibrary library(bundle());
    const QString longTitle = QStringLiteral("A heading long enough to need more than two lines at this width, "
                                             "so that its end is cut off with an ellipsis and never pushes the "
                                             "cards down the panel at all");
    WhatsNewView view(content, longTitle, InterfaceLanguage::english, library, [] {});
    view.resize(560, 620);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    EXPECT_EQ(view.subtitleLabel(), nullptr) << "an empty subtitle is not shown";
    EXPECT_LE(view.titleLabel()->visibleLines(view.titleLabel()->width()).size(), 2);
    const QList<WhatsNewItemView*> cards = view.itemViews();
    ASSERT_EQ(cards.size(), 2);
    ASSERT_NE(cards.at(0)->linksRow(), nullptr);
    const QString links = cards.at(0)->linksRow()->text();
    EXPECT_EQ(links.count(QStringLiteral(">/<")), 2) << "link / link / link";
    EXPECT_TRUE(links.contains(QStringLiteral("Read more:")));
    EXPECT_LT(links.indexOf(QStringLiteral("Read more:")), links.indexOf(QStringLiteral("https://example.org/one")));
    EXPECT_EQ(cards.at(1)->linksRow(), nullptr) << "a prefix alone shows no links row";
    EXPECT_EQ(view.closeButton()->text(), QStringLiteral("Continue"));
}

TEST(WhatsNewPanel, APictureFillsItsSixteenByNineFrameAndAMissingOneLeavesItEmpty)
{
    const QString root = bundle();
    const WhatsNewLibrary library(root);
    writeImage(root + QStringLiteral("/WhatsNew/media/shot.png"), Qt::red);
    writeImage(root + QStringLiteral("/WhatsNew/media/poster.png"), Qt::blue);

    WhatsNewMediaView picture(media(WhatsNewMedia::MediaType::image, QStringLiteral("shot.png")), library);
    EXPECT_EQ(picture.shown(), WhatsNewMediaView::Shown::image);
    EXPECT_EQ(picture.heightForWidth(480), 270);
    picture.resize(480, 270);
    const QImage drawn = picture.grab().toImage();
    EXPECT_EQ(QColor(drawn.pixel(240, 135)), QColor(Qt::red));

    WhatsNewMediaView missing(media(WhatsNewMedia::MediaType::image, QStringLiteral("gone.png"), QStringLiteral("poster.png")),
                              library);
    EXPECT_EQ(missing.shown(), WhatsNewMediaView::Shown::nothing) << "a picture has no poster";

    WhatsNewMediaView video(media(WhatsNewMedia::MediaType::video, QStringLiteral("gone.ogv"), QStringLiteral("poster.png")),
                            library);
    EXPECT_EQ(video.shown(), WhatsNewMediaView::Shown::poster) << "a missing video shows its poster";
    WhatsNewMediaView bare(media(WhatsNewMedia::MediaType::videoLoop, QStringLiteral("gone.ogv"), QStringLiteral("nope.png")),
                           library);
    EXPECT_EQ(bare.shown(), WhatsNewMediaView::Shown::nothing);
}

TEST(WhatsNewPanel, ALoopingVideoPlaysMutedAtOnceAndStartsAgainAtItsEnd)
{
    const QString root = bundle();
    const QString clip = makeClip(root + QStringLiteral("/WhatsNew/1.0/media/loop.ogv"));
    ASSERT_FALSE(clip.isEmpty()) << "gst-launch-1.0 could not encode the clip";
    const WhatsNewLibrary library(root);
    WhatsNewMediaView view(media(WhatsNewMedia::MediaType::videoLoop, QStringLiteral("loop.ogv")), library);
    ASSERT_EQ(view.shown(), WhatsNewMediaView::Shown::loopingVideo);
    view.resize(320, 180);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    auto* loop = qobject_cast<LoopingVideoView*>(view.videoView());
    ASSERT_NE(loop, nullptr);
    QMediaPlayer* player = loop->player();
    EXPECT_EQ(loop->currentUrl(), QUrl::fromLocalFile(clip)) << "the version's media folder";
    EXPECT_TRUE(player->audioOutput()->isMuted());
    EXPECT_EQ(player->loops(), QMediaPlayer::Infinite);
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);

    // It runs, reaches its end and starts again from the beginning.
    qint64 furthest = 0;
    bool restarted = false;
    QObject::connect(player, &QMediaPlayer::positionChanged, player, [&](qint64 position) {
        if (position + 200 < furthest)
            restarted = true;
        furthest = std::max(furthest, position);
    });
    EXPECT_TRUE(test::waitUntil([&] { return restarted; })) << "furthest position " << furthest;
    EXPECT_EQ(player->error(), QMediaPlayer::NoError);

    // Redrawing with the same address leaves the running loop alone; another
    // address starts that one.
    QObject::disconnect(player, &QMediaPlayer::positionChanged, player, nullptr);
    loop->play(QUrl::fromLocalFile(clip));
    EXPECT_EQ(loop->player(), player);
    const QString other = makeClip(root + QStringLiteral("/other.ogv"));
    loop->play(QUrl::fromLocalFile(other));
    EXPECT_NE(loop->player(), player);
    EXPECT_EQ(loop->currentUrl(), QUrl::fromLocalFile(other));
}
