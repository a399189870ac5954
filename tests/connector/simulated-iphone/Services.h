#pragma once

#include "Channel.h"
#include "Phone.h"

#include <functional>

namespace lumidrop::simulator {

// lockdownd on port 62078: queries, pairing, sessions with TLS and starting services.
void serveLockdown(Channel& channel, Phone& phone);

// The AFC service, whose root is the phone's media folder; read-only. cut pulls the cable or
// cuts the media service's connections when the phone's byte budget says so.
void serveAfc(Channel& channel, Phone& phone, const std::function<void(Cut)>& cut);

}  // namespace lumidrop::simulator
