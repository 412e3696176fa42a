// Characters typed on the keyboard, for name entry and chat.
#pragma once

// The character of the first key that went down this frame, or 0.
int GetTypedCharacter();
