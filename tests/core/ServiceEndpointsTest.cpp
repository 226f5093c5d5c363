// SPDX-License-Identifier: MIT
#include "core/ServiceEndpoints.h"

#include <gtest/gtest.h>

using namespace qrv;

TEST(ServiceEndpoints, ModelHubFileAddressesFollowTheHubOverride)
{
    struct Row {
        const char* what;
        const char* hub; // nullptr: the variable is unset
        const char* expected;
    };
    const Row rows[] = {
        {"the default hub", nullptr, "https://huggingface.co/owner/name/resolve/main/model.bin"},
        {"a local hub", "http://127.0.0.1:8080", "http://127.0.0.1:8080/owner/name/resolve/main/model.bin"},
        {"a mirror below a path, with trailing slashes", " http://127.0.0.1:8080/mirror// ",
         "http://127.0.0.1:8080/mirror/owner/name/resolve/main/model.bin"},
        {"a blank override", "  ", "https://huggingface.co/owner/name/resolve/main/model.bin"},
    };
    for (const Row& row : rows) {
        if (row.hub)
            qputenv("QRV_MODEL_HUB_URL", row.hub);
        else
            qunsetenv("QRV_MODEL_HUB_URL");
        EXPECT_EQ(ServiceEndpoints::modelHubFileUrl(QStringLiteral("owner/name"), QStringLiteral("model.bin")),
                  QUrl(QString::fromUtf8(row.expected)))
            << row.what;
    }
    qunsetenv("QRV_MODEL_HUB_URL");
}
