// SPDX-License-Identifier: MIT
#pragma once

#include "history/ui/HistoryActionButton.h"

namespace qrv {

// The round icon buttons of the result card; the same look and behaviour as
// the history cards' buttons.
class ResultActionButton final : public HistoryActionButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResultActionButton)
public:
    using HistoryActionButton::HistoryActionButton;
};

} // namespace qrv
