// SPDX-License-Identifier: MIT
// The whole-body read of the answers the app reads whole (the update feed,
// the feedback service's refusals, the analytics service's answers), against
// a local server that sends without end.
#include "core/BoundedReplyBody.h"
#include "core/HugeAnswerServer.h"
#include "support/TestUtil.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::test;

// A 100 MB answer while the app's thread is busy (held here, as a loaded
// machine holds it): the connection gives the cap and a short read-ahead,
// the transfer ends, and the cap's worth is kept.
TEST(BoundedReplyBody, AnAnswerOf100MbIsReadNoFurtherThanItsCap)
{
    constexpr qint64 kCap = 16 * 1024;
    constexpr size_t kFarPastTheCap = 8 * 1024 * 1024;
    for (const int status : {200, 500}) {
        SCOPED_TRACE(status);
        HugeAnswerServer server("/feed", status, "application/json", 100 * 1024 * 1024);
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(server.baseUrl() + QStringLiteral("/feed")));
        BoundedReplyBody::prepare(request);
        QNetworkReply* reply = network.get(request);
        auto* body = new BoundedReplyBody(*reply, kCap);
        ASSERT_TRUE(waitUntil([&] { return server.sent() >= HugeAnswerServer::kFirstBytes; }));

        server.release();
        const bool readOn = server.holdUntilSentOrStalled(kFarPastTheCap);
        ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        EXPECT_FALSE(readOn) << "the connection took " << server.sent() << " bytes while the app's thread was busy";
        EXPECT_LT(server.sent(), kFarPastTheCap);
        EXPECT_TRUE(body->exceeded());
        EXPECT_EQ(body->body().size(), kCap);
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status)
            << "the status stays readable";
        delete reply;
    }
}

TEST(BoundedReplyBody, AnAnswerWithinTheCapIsReadWhole)
{
    HugeAnswerServer server("/feed", 200, "application/json", 40 * 1024);
    server.release();
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server.baseUrl() + QStringLiteral("/feed")));
    BoundedReplyBody::prepare(request);
    QNetworkReply* reply = network.get(request);
    auto* body = new BoundedReplyBody(*reply, 40 * 1024);
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_FALSE(body->exceeded());
    EXPECT_EQ(body->body().size(), 40 * 1024);
    delete reply;
}
