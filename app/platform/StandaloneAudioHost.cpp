#include "app/platform/StandaloneAudioHost.h"

namespace zavrin::ui
{
namespace
{
// Message thread only, so a plain pointer.
StandaloneAudioHost* currentHost = nullptr;
} // namespace

void setStandaloneAudioHost(StandaloneAudioHost* host)
{
    currentHost = host;
}

StandaloneAudioHost* standaloneAudioHost()
{
    return currentHost;
}

} // namespace zavrin::ui
