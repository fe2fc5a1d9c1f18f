// Linked into the standalone app only. Session managers and service supervisors stop a
// program with SIGTERM; JUCE quits cleanly only on SIGINT (saving the settings, closing the
// audio device, leaving the JACK graph). SIGTERM is turned into that SIGINT.

#include <csignal>

namespace
{
void quitAsOnInterrupt(int)
{
    std::raise(SIGINT);
}

const bool terminateQuitsCleanly = []
{
    struct sigaction action = {};
    action.sa_handler = quitAsOnInterrupt;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGTERM, &action, nullptr) == 0;
}();
} // namespace
