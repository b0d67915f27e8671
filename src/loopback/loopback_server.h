#pragma once
// Placeholder until the sign-in listener lands: the listening socket's owner.

namespace brevora::loopback {

class LoopbackServer {};

}  // namespace brevora::loopback
