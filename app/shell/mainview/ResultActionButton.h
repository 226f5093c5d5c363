// SPDX-License-Identifier: MIT
#pragma once

#include "widgets/ActionButton.h"

namespace qrv {

// The round icon buttons of the result card; the same look and behaviour as
// the history cards' buttons.
class ResultActionButton final : public ActionButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResultActionButton)
public:
    using ActionButton::ActionButton;
};

} // namespace qrv
