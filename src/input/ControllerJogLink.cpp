/*
 * Builds a step-count Jog packet numbered by the client and returns the bytes sent, and maps
 * outputs 1 to 3 onto the client's per-output senders, refusing any other number.
 */
#include "input/ControllerJogLink.h"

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
