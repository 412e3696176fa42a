#include "net/game_messages.h"

// Not yet built.
void SendHorn()
{
}
