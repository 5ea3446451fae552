/*
 * Turns the arguments into a self-test request: a switch with two arguments after it sets address
 * and path, and a next whole number of 1 or more sets the cap.
 */
#include "ui/SelfTestSwitch.h"

SelfTestRequest ParseSelfTestSwitch(const std::vector<wxString>& args) {
    SelfTestRequest request;
    const size_t count = args.size();
    for (size_t i = 0; i < count; ++i) {
        if (args[i] != kSelfTestSwitch || i + 2 >= count)
            continue;
        request.active = true;
        request.boardAddress = args[i + 1];
        request.programPath = args[i + 2];
        i += 2;
        long cap = 0;
        if (i + 1 < count && args[i + 1].ToCLong(&cap, 10) && cap >= 1) {
            request.capSeconds = cap;
            ++i;
        }
    }
    return request;
}
