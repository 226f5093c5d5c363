// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "widgets/Confirmation.h"

#include <functional>
#include <memory>

namespace qrv {

// The question before a history item is deleted, in the interface language.
// The question can outlive the view that asked it: its answers run only
// while `owner` (the view's lifetime token) is alive.
Confirmation deleteHistoryItemConfirmation(InterfaceLanguage language, std::weak_ptr<bool> owner,
                                           std::function<void()> onConfirm, std::function<void()> onCancel);

} // namespace qrv
