// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "widgets/Confirmation.h"

#include <functional>

namespace qrv {

// The question before a history item is deleted, in the interface language.
Confirmation deleteHistoryItemConfirmation(InterfaceLanguage language, std::function<void()> onConfirm,
                                           std::function<void()> onCancel);

} // namespace qrv
