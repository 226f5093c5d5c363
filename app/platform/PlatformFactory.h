// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

namespace qrv {

class AudioSourceBackend;

// The one place that decides which implementation of each platform
// interface the app runs on.
namespace PlatformFactory {

std::shared_ptr<AudioSourceBackend> createAudioSourceBackend();

} // namespace PlatformFactory
} // namespace qrv
