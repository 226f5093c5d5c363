// SPDX-License-Identifier: MIT
#pragma once

#include "support/TestUtil.h"

#include <QTimer>

#include <optional>
#include <type_traits>

namespace qrv::test {

// What `seen` returns when the event loop runs its next zero-time timer
// after `call` returned; nothing when the loop never got to it. A call that
// must not wait for a hung service is checked this way: had it waited, its
// answer (or its failure) would already be there when the timer runs, so
// `seen` reads the state the call leaves while the service is still asked.
template <typename Call, typename Seen>
auto whenTheNextEventRuns(Call call, Seen seen) -> std::optional<std::invoke_result_t<Seen&>>
{
    call();
    std::optional<std::invoke_result_t<Seen&>> result;
    QTimer::singleShot(0, [&] { result = seen(); });
    waitUntil([&] { return result.has_value(); });
    return result;
}

} // namespace qrv::test
