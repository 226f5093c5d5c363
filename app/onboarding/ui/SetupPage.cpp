// SPDX-License-Identifier: MIT
#include "onboarding/ui/SetupPage.h"

#include "core/Localizer.h"

namespace qrv {

QString SetupPage::text(const char* key) const
{
    return localizedString(QString::fromLatin1(key), m_state.language);
}

} // namespace qrv
