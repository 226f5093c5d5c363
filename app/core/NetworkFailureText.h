// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "net/NetworkFailure.h"

#include <QString>

namespace qrv {

// Whose answer a failure's sentence speaks of.
enum class NetworkPeer { server, openAI };

// The string-table key of the sentence that tells `failure` to the user,
// with what to do; empty for none.
QString networkFailureKey(NetworkFailure failure, NetworkPeer peer = NetworkPeer::server);
// That sentence in `language`.
QString networkFailureText(NetworkFailure failure, InterfaceLanguage language, NetworkPeer peer = NetworkPeer::server);

} // namespace qrv
