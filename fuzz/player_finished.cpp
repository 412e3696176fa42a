// Arbitrary bytes as a peer's finish message: the decoder stays inside them, and a message it
// accepts comes back byte for byte from what it read.
#include "net/finish_message.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int32_t ms = -1;
    if (DecodePlayerFinished(data, size, &ms))
    {
        if (ms < 0)
        {
            __builtin_trap();
        }
        uint8_t again[PLAYER_FINISHED_MESSAGE_SIZE];
        EncodePlayerFinished(ms, again);
        // The header's unused words are not kept.
        if (memcmp(again, data, 2) != 0 || memcmp(again + 6, data + 6, 4) != 0)
        {
            __builtin_trap();
        }
    }
    return 0;
}
