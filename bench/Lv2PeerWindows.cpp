#include "Lv2Peer.h"

// The peers are Linux's LV2 plug-ins, hosted through lilv: on Windows there are none, and every peer row
// reports its plug-in as not installed.
namespace benchpeer
{
struct Lv2Peer::Instance
{
};

bool isInstalled (const std::string&) { return false; }
void unloadAll() {}
bool loadBundle (const std::string&) { return false; }

std::unique_ptr<Lv2Peer> Lv2Peer::load (const std::string&, double, int, std::string& why)
{
    why = "no LV2 host on Windows";
    return nullptr;
}

Lv2Peer::~Lv2Peer() = default;
bool Lv2Peer::setControl (const std::string&, float) { return false; }
bool Lv2Peer::setPath (const std::string&, const std::string&) { return false; }
bool Lv2Peer::setParameter (const std::string&, float) { return false; }
void Lv2Peer::process (const float* const*, float* const*, int) {}
} // namespace benchpeer
