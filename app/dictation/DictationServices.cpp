// SPDX-License-Identifier: MIT
#include "dictation/DictationServices.h"

#include "capture/AudioRecorderError.h"
#include "core/TranscriptionError.h"

namespace qrv {

QString ServiceFailure::text(InterfaceLanguage language) const
{
    if (localizationKey.isEmpty())
        return description;
    if (wordedWithDetail)
        return AudioRecorderError::localizedText(localizationKey, localizationArguments.value(0), language);
    return localizedText(localizationKey, localizationArguments, language);
}

QString ServiceFailure::message(InterfaceLanguage language) const
{
    return withServiceDetail(text(language), serviceDetail, language, detailSource);
}

} // namespace qrv
