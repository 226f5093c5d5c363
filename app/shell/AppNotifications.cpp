// SPDX-License-Identifier: MIT
#include "shell/AppNotifications.h"

namespace qrv {

AppNotifications& AppNotifications::shared()
{
    static AppNotifications* instance = new AppNotifications; // lives for the process
    return *instance;
}

} // namespace qrv
