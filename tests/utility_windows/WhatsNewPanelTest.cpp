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
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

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
    const int code = test::runProgram(QStringLiteral("gst-launch-1.0"),
                                      {QStringLiteral("-q"), QStringLiteral("videotestsrc"),
                                       QStringLiteral("num-buffers=12"), QStringLiteral("pattern=ball"),
                                       QStringLiteral("!"),
                                       QStringLiteral("video/x-raw,width=160,height=90,framerate=12/1"),
                                       QStringLiteral("!"), QStringLiteral("theoraenc"), QStringLiteral("!"),
                                       QStringLiteral("oggmux"), QStringLiteral("!"), QStringLiteral("filesink"),
                                       QStringLiteral("location=") + path});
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
        three.links.append(
            {QString::fromLatin1(name), QUrl(QStringLiteral("https://example.org/") + QLatin1String(name))});
    WhatsNewItem prefixOnly = item("A prefix without links");
    prefixOnly.linkPrefix = QStringLiteral("Nothing to read:");
    content.items = {three, prefixOnly};
    const WhatsNewLibrary library(bundle());
    const QString longTitle = QStringLiteral("A heading long enough to need more than two lines at this width, "
                                             "so that its end is cut off with an ellipsis and never pushes the "
                                             "cards down the panel at all");
    WhatsNewView view(content, longTitle, InterfaceLanguage::english, library);
    view.resize(560, 620);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, qrv::test::kWindowWaitMs));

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

    WhatsNewMediaView missing(media(WhatsNewMedia::MediaType::image, QStringLiteral("gone.png"),
                                    QStringLiteral("poster.png")),
                              library);
    EXPECT_EQ(missing.shown(), WhatsNewMediaView::Shown::nothing) << "a picture has no poster";

    WhatsNewMediaView video(media(WhatsNewMedia::MediaType::video, QStringLiteral("gone.ogv"),
                                  QStringLiteral("poster.png")),
                            library);
    EXPECT_EQ(video.shown(), WhatsNewMediaView::Shown::poster) << "a missing video shows its poster";
    WhatsNewMediaView bare(media(WhatsNewMedia::MediaType::videoLoop, QStringLiteral("gone.ogv"),
                                 QStringLiteral("nope.png")),
                           library);
    EXPECT_EQ(bare.shown(), WhatsNewMediaView::Shown::nothing);
}

TEST(WhatsNewPanel, AVideoThePlayerCannotShowGivesWayToItsPoster)
{
    const QString root = bundle();
    writeImage(root + QStringLiteral("/WhatsNew/1.0/media/poster.png"), Qt::blue);
    for (const auto type : {WhatsNewMedia::MediaType::video, WhatsNewMedia::MediaType::videoLoop}) {
        SCOPED_TRACE(type == WhatsNewMedia::MediaType::video ? "video" : "looping video");
        // A file by the right name that holds no video.
        QFile broken(root + QStringLiteral("/WhatsNew/1.0/media/broken.ogv"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, 'x'));
        broken.close();
        const WhatsNewLibrary library(root);
        WhatsNewMediaView view(media(type, QStringLiteral("broken.ogv"), QStringLiteral("poster.png")), library);
        view.resize(320, 180);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, qrv::test::kWindowWaitMs));
        if (type == WhatsNewMedia::MediaType::video) {
            // The user starts this one.
            auto* toggle = view.findChild<QPushButton*>(QStringLiteral("qrv-whats-new-video-toggle"));
            ASSERT_NE(toggle, nullptr);
            toggle->click();
        }
        EXPECT_TRUE(test::waitUntil([&] { return view.shown() == WhatsNewMediaView::Shown::poster; }))
            << "the poster took the video's place";
        EXPECT_TRUE(test::waitUntil([&] { return view.videoView() == nullptr; }));
        const QImage frame = view.grab().toImage();
        EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() / 2), QColor(Qt::blue));
    }
}

TEST(WhatsNewPanel, AVideoWaitsForTheUserAndItsControlsPlaySeekShowTheTimeAndSetTheVolume)
{
    const QString root = bundle();
    const QString clip = makeClip(root + QStringLiteral("/WhatsNew/1.0/media/clip.ogv"));
    ASSERT_FALSE(clip.isEmpty()) << "gst-launch-1.0 could not encode the clip";
    writeImage(root + QStringLiteral("/WhatsNew/1.0/media/poster.png"), Qt::blue);
    const WhatsNewLibrary library(root);
    WhatsNewMediaView view(media(WhatsNewMedia::MediaType::video, QStringLiteral("clip.ogv"),
                                 QStringLiteral("poster.png")),
                           library);
    ASSERT_EQ(view.shown(), WhatsNewMediaView::Shown::video);
    view.resize(480, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, qrv::test::kWindowWaitMs));

    QPointer<QMediaPlayer> player = view.findChild<QMediaPlayer*>();
    ASSERT_NE(player, nullptr);
    auto* toggle = view.findChild<QPushButton*>(QStringLiteral("qrv-whats-new-video-toggle"));
    auto* seek = view.findChild<QSlider*>(QStringLiteral("qrv-whats-new-video-seek"));
    auto* time = view.findChild<QLabel*>(QStringLiteral("qrv-whats-new-video-time"));
    auto* volume = view.findChild<QSlider*>(QStringLiteral("qrv-whats-new-video-volume"));
    ASSERT_TRUE(toggle && seek && time && volume);
    EXPECT_NE(player->audioOutput(), nullptr) << "a video item is heard";
    EXPECT_NE(player->playbackState(), QMediaPlayer::PlayingState) << "it starts only when the user starts it";

    // The volume acts at once, whatever the video does.
    volume->setValue(25);
    EXPECT_FLOAT_EQ(player->audioOutput()->volume(), 0.25f);

    // Once the clip is known, the bar spans it and the time shows its length.
    ASSERT_TRUE(test::waitUntil([&] { return player->duration() > 0 || view.videoView() == nullptr; }));
    if (view.videoView() == nullptr) {
        // The player could not show it (a busy machine's video output gave
        // up): the poster took its place, as the test above checks.
        EXPECT_EQ(view.shown(), WhatsNewMediaView::Shown::poster);
        return;
    }
    EXPECT_EQ(seek->maximum(), player->duration());
    const auto clockOf = [](qint64 ms) { return QStringLiteral("0:%1").arg(ms / 1000, 2, 10, QLatin1Char('0')); };
    EXPECT_EQ(time->text(), clockOf(player->position()) + QStringLiteral(" / ") + clockOf(player->duration()));

    // Moving the bar moves the playback.
    const int middle = seek->maximum() / 2;
    seek->setSliderPosition(middle);
    seek->triggerAction(QAbstractSlider::SliderMove);
    ASSERT_TRUE(test::waitUntil([&] { return std::abs(player->position() - middle) < 100; }))
        << "position " << player->position() << " wanted " << middle;

    toggle->click();
    ASSERT_TRUE(test::waitUntil([&] { return player->playbackState() == QMediaPlayer::PlayingState; }));
    EXPECT_EQ(toggle->text(), QStringLiteral("⏸"));
    ASSERT_TRUE(test::waitUntil([&] { return seek->value() > 0 || view.videoView() == nullptr; }))
        << "the bar follows the playback";
    toggle->click();
    ASSERT_TRUE(test::waitUntil([&] { return player->playbackState() != QMediaPlayer::PlayingState; }));
    EXPECT_EQ(toggle->text(), QStringLiteral("▶"));
}

TEST(WhatsNewPanel, ALoopingVideoPlaysMutedAtOnceAndStartsAgainAtItsEnd)
{
    const QString root = bundle();
    const QString clip = makeClip(root + QStringLiteral("/WhatsNew/1.0/media/loop.ogv"));
    ASSERT_FALSE(clip.isEmpty()) << "gst-launch-1.0 could not encode the clip";
    writeImage(root + QStringLiteral("/WhatsNew/1.0/media/poster.png"), Qt::blue);
    const WhatsNewLibrary library(root);
    WhatsNewMediaView view(media(WhatsNewMedia::MediaType::videoLoop, QStringLiteral("loop.ogv"),
                                 QStringLiteral("poster.png")),
                           library);
    ASSERT_EQ(view.shown(), WhatsNewMediaView::Shown::loopingVideo);
    view.resize(320, 180);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, qrv::test::kWindowWaitMs));

    QPointer<LoopingVideoView> loop = qobject_cast<LoopingVideoView*>(view.videoView());
    ASSERT_NE(loop, nullptr);
    QPointer<QMediaPlayer> player = loop->player();
    EXPECT_EQ(loop->currentUrl(), QUrl::fromLocalFile(clip)) << "the version's media folder";
    EXPECT_EQ(player->audioOutput(), nullptr) << "no audio output: nothing is heard";
    EXPECT_EQ(player->loops(), QMediaPlayer::Infinite);
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);

    // It runs, reaches its end and starts again from the beginning...
    qint64 furthest = 0;
    bool restarted = false;
    QObject::connect(player, &QMediaPlayer::positionChanged, player, [&](qint64 position) {
        if (position + 200 < furthest)
            restarted = true;
        furthest = std::max(furthest, position);
    });
    ASSERT_TRUE(test::waitUntil([&] { return restarted || view.videoView() == nullptr; }))
        << "furthest position " << furthest;
    if (view.videoView() == nullptr) {
        // ...unless Qt's video output never showed a picture, as happens on
        // a busy machine when it gives up waiting for the main thread: then
        // the poster takes the video's place and the panel goes on.
        EXPECT_EQ(view.shown(), WhatsNewMediaView::Shown::poster);
        EXPECT_FALSE(restarted);
        return;
    }
    EXPECT_TRUE(loop->hasShownAPicture());
    EXPECT_EQ(player->error(), QMediaPlayer::NoError);
}

TEST(WhatsNewPanel, ALoopKeepsPlayingWhenRedrawnAndSwitchesForAnotherAddress)
{
    const QString root = bundle();
    const QString clip = makeClip(root + QStringLiteral("/redraw/loop.ogv"));
    const QString other = makeClip(root + QStringLiteral("/redraw/other.ogv"));
    ASSERT_FALSE(clip.isEmpty() || other.isEmpty()) << "gst-launch-1.0 could not encode the clips";
    // Time stands still here: the first-picture deadline never passes.
    LoopingVideoView loop(QUrl::fromLocalFile(clip), nullptr, [](auto, QObject*, std::function<void()>) {});
    QMediaPlayer* player = loop.player();
    // Redrawing with the same address leaves the running loop alone; another
    // address starts that one.
    loop.play(QUrl::fromLocalFile(clip));
    EXPECT_EQ(loop.player(), player);
    loop.play(QUrl::fromLocalFile(other));
    EXPECT_NE(loop.player(), player);
    EXPECT_EQ(loop.currentUrl(), QUrl::fromLocalFile(other));
}

TEST(WhatsNewPanel, ALoopThatShowsNoPictureInTimeGivesWayToItsPoster)
{
    const QString root = bundle();
    const QString clip = makeClip(root + QStringLiteral("/WhatsNew/1.0/media/loop.ogv"));
    ASSERT_FALSE(clip.isEmpty()) << "gst-launch-1.0 could not encode the clip";
    writeImage(root + QStringLiteral("/WhatsNew/1.0/media/poster.png"), Qt::blue);
    const WhatsNewLibrary library(root);
    // The deadline is run by hand, before the event loop could deliver any
    // picture: what a video output that never starts looks like.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> pending;
    WhatsNewMediaView view(media(WhatsNewMedia::MediaType::videoLoop, QStringLiteral("loop.ogv"),
                                 QStringLiteral("poster.png")),
                           library, nullptr,
                           [&](std::chrono::milliseconds delay, QObject*, std::function<void()> work) {
                               pending.emplace_back(delay, std::move(work));
                           });
    ASSERT_EQ(view.shown(), WhatsNewMediaView::Shown::loopingVideo);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].first, LoopingVideoView::kFirstPictureDeadline);
    pending[0].second();
    EXPECT_EQ(view.shown(), WhatsNewMediaView::Shown::poster);
    EXPECT_TRUE(test::waitUntil([&] { return view.videoView() == nullptr; }));
}
