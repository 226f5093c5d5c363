// SPDX-License-Identifier: MIT
#include "platform/PlatformFactory.h"

#include "platform/pulse/PulseAudioSourceBackend.h"

namespace qrv::PlatformFactory {

std::shared_ptr<AudioSourceBackend> createAudioSourceBackend()
{
    return std::make_shared<pulse::PulseAudioSourceBackend>();
}

} // namespace qrv::PlatformFactory
