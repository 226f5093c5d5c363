// SPDX-License-Identifier: MIT
#include "dictation/DictationServices.h"

#include "core/TranscriptionError.h"

namespace qrv {

QString ServiceFailure::text(InterfaceLanguage language) const
{
    if (localizationKey.isEmpty())
        return description;
    return localizedText(localizationKey, localizationArguments, language);
}

} // namespace qrv
