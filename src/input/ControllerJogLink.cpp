#include "input/ControllerJogLink.h"

#include <chrono>
#include <thread>

namespace {
constexpr auto kPacingSleep = std::chrono::milliseconds(20);  // after a complete spindle send
}

int ControllerJogLink::SendJogSteps(Axis axis, int8_t direction, uint16_t steps, double speedMmS) {
    const WireBytes packet = EncodeJog(client_.NextPacketNumber(), static_cast<uint8_t>(axis),
                                       direction, steps, speedMmS);
    return client_.Send(packet.data(), packet.size());
}

bool ControllerJogLink::SendSetOutput(int output, bool on) {
    switch (output) {
        case 1: return client_.SendSetOut1(on);
        case 2: return client_.SendSetOut2(on);
        case 3: return client_.SendSetOut3(on);
        default: return false;
    }
}

int ControllerJogLink::SendSetSpindle(uint16_t permille) {
    const WireBytes packet = EncodeSetSpindle(client_.NextPacketNumber(), permille);
    const int sent = client_.Send(packet.data(), packet.size());
    client_.LogTx("SetSpindle", 12, sent);
    if (sent == static_cast<int>(packet.size()))
        std::this_thread::sleep_for(kPacingSleep);
    return sent;
}
