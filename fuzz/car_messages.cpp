// Arbitrary bytes as the car messages a peer sends: the decoders must stay inside them, and a
// message they accept must come back byte for byte from what they read.
#include "cars/car_messages.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CarStateMessage m;
    if (DecodeCarState(data, size, &m))
    {
        if (!std::isfinite(m.Position.x) || !std::isfinite(m.Position.y) || !std::isfinite(m.Position.z))
        {
            __builtin_trap();
        }
        uint8_t again[CAR_STATE_MESSAGE_SIZE];
        EncodeCarState(&m, again);
        // The header's unused words are not kept.
        if (memcmp(again, data, 2) != 0 || memcmp(again + 6, data + 6, CAR_STATE_MESSAGE_SIZE - 6) != 0)
        {
            __builtin_trap();
        }
    }
    const uint16_t types[2] = {NET_MSG_CHANGE_CAR, NET_MSG_CHANGE_ALL_CARS};
    for (uint16_t type : types)
    {
        int32_t carType = 0;
        if (DecodeCarChange(data, size, type, &carType))
        {
            uint8_t again[CAR_CHANGE_MESSAGE_SIZE];
            EncodeCarChange(type, carType, again);
            if (memcmp(again, data, 2) != 0 || memcmp(again + 6, data + 6, 4) != 0)
            {
                __builtin_trap();
            }
        }
    }
    return 0;
}
