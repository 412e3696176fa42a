/*
 * Holds a single two-part message that fades in, stays and fades out, with a TimeLeft of zero
 * meaning that none shows. ShowCentreMessage fills the record and UpdateCentreMessage ages it and
 * draws it each frame.
 */
#include "race/centre_message.h"

#include "race/hud_list.h"

#include <cstdio>
#include <cstring>

CentreMessageRecord CentreMessage;

namespace
{
void CopyMessageText(char* to, const char* from)
{
    // Clearing the whole buffer and copying one character less than it holds keeps the text
    // terminated; a null text becomes empty.
    std::memset(to, 0, CENTRE_MESSAGE_LENGTH);
    if (from)
    {
        std::strncpy(to, from, CENTRE_MESSAGE_LENGTH - 1);
    }
}
} // namespace

void ClearCentreMessage()
{
    CentreMessage.TimeLeft = 0.0f;
}

void ShowCentreMessage(const char* first, const char* second, uint32_t firstColour,
                       uint32_t secondColour, int32_t priority, float seconds)
{
    // An equal priority does replace the message that shows.
    if (CentreMessage.TimeLeft != 0.0f && priority < CentreMessage.Priority)
    {
        return;
    }
    CentreMessage.FirstColour = firstColour;
    CentreMessage.SecondColour = secondColour;
    CentreMessage.Priority = priority;
    CentreMessage.TimeLeft = seconds;
    CentreMessage.TotalTime = seconds;
    CopyMessageText(CentreMessage.First, first);
    CopyMessageText(CentreMessage.Second, second);
}

void UpdateCentreMessage(float frameTime, HudList* list)
{
    CentreMessageRecord& m = CentreMessage;
    if (m.TimeLeft == 0.0f)
    {
        return;
    }
    m.TimeLeft -= frameTime;
    if (m.TimeLeft < 0.0f)
    {
        m.TimeLeft = 0.0f;
    }
    float shown = m.TotalTime - m.TimeLeft;
    int alpha = 255;
    if (shown < 0.5f)
    {
        // A quarter of a second in, alpha is 0.25 * 511 = 127.
        alpha = static_cast<int>(shown * 511.0f);
    }
    else if (m.TimeLeft < 0.5f)
    {
        alpha = static_cast<int>(m.TimeLeft * 511.0f);
    }
    alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
    size_t n1 = std::strlen(m.First);
    // Both texts are centred as one line: 13 and 12 characters take 200 pixels, so x is 220 and
    // the second starts at 324.
    float x = (640.0f - 8.0f * static_cast<float>(n1 + std::strlen(m.Second))) / 2.0f;
    uint32_t a = static_cast<uint32_t>(alpha) << 24;
    AddHudText(list, HUD_TEXT_8X16, x, 448.0f, a | (m.FirstColour & 0xFFFFFFu), m.First);
    AddHudText(list, HUD_TEXT_8X16, x + 8.0f * static_cast<float>(n1), 448.0f,
               a | (m.SecondColour & 0xFFFFFFu), m.Second);
}
