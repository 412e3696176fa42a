// The practice star and the network name tags, drawn in every view over the scene.
#include "frontend/text_table.h"
#include "level/level_load.h"
#include "maths/matrix.h"
#include "maths/rotation.h"
#include "objects/objects.h"
#include "race/overlay_view.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "race/race_hud.h"
#include "race/start_data.h"
#include "render/bitmap_font.h"
#include "render/model_drawing.h"
#include "render/poly_buckets.h"
#include "render/render_states.h"
#include "render/view_transform.h"
#include "scene/level_models.h"
#include "scene/models.h"
#include "shell/program_entry.h"
#include "shell/settings.h"

#include <cstdio>
#include <cstring>

int32_t StarFoundTimer = 0;

namespace
{
constexpr int32_t TALL_TAG_CAR_TYPE = 27;
constexpr float TAG_FAR = 4095.0f;
// The fade covers 1023 units, and a quarter of that is 255, so the alpha starts full here and
// reaches 0 at TAG_FAR without a jump.
constexpr float TAG_FADE_FROM = 3072.0f;

// The slot is checked before the table is indexed, and a negative id counts as no model.
// DrawStarFound then draws nothing.
Model* StarModel()
{
    if (StarModelSlot < 0 || StarModelSlot >= LEVEL_MODEL_SLOTS ||
        LevelModelTable[StarModelSlot].id < 0)
    {
        return nullptr;
    }
    return &LevelModelTable[StarModelSlot].model;
}

// The star shows half see-through over the scene.
void MakeStarSemiTransparent(Model* star)
{
    // Changes the level's own model, not a copy. Repeating it every frame is harmless: the flag is
    // already set and the alpha is replaced, not scaled.
    for (int i = 0; i < star->polyCount; ++i)
    {
        star->polys[i].flags = static_cast<int16_t>(star->polys[i].flags | POLY_SEMI);
        if (star->colours)
        {
            for (uint32_t& c : star->colours[i].colour)
            {
                c = (c & 0x00FFFFFFu) | 0x80000000u;
            }
        }
    }
}

// The slot must be within both the entry count and the grid's fixed size before the grid is read.
bool ModifiedCar(const Player* p)
{
    return p->Slot >= 0 && p->Slot < StartData.EntryCount && p->Slot < MAX_START_GRID_ENTRIES &&
           StartData.Grid[p->Slot].ModifiedCar;
}
} // namespace

bool StarFoundShown()
{
    int32_t level = CurrentGame.LevelIndex;
    return CurrentGame.GameType == GAME_TYPE_PRACTICE && level >= 0 &&
           level < PROGRESS_TRACK_COUNT &&
           (LevelSecrets.LevelProgress[level] & PROGRESS_STAR_FOUND) != 0;
}

void UpdateStarFound()
{
    if (StarFoundShown())
    {
        StarFoundTimer -= static_cast<int32_t>(FrameTime * 1000.0f);
        StarFoundTimer = StarFoundTimer < 0 ? 0 : StarFoundTimer;
    }
}

// Tests one bit of the timer: 100 hides the star, 60 shows it, and so does 0.
bool StarFoundVisible()
{
    // It blinks every 64 ms while the timer runs and stays once it is out.
    return StarFoundShown() && !(StarFoundTimer & 64);
}

void DrawStarFound()
{
    Model* star = StarModel();
    if (!star || !StarFoundVisible())
    {
        return;
    }
    MakeStarSemiTransparent(star);
    BeginOverlayView();
    uint64_t ms = TicksPerSecond ? static_cast<uint64_t>(CurrentTicks) * 1000 / TicksPerSecond : 0;
    Matrix rotation;
    // The angle is a fraction of a turn, one turn every two seconds: 500 ms gives 0.25.
    BuildRotationY(&rotation, static_cast<float>(ms % 2000) / 2000.0f);
    ResetSortedPolys();
    Vector at = {0, -30, 200};
    SetEnvMap(&at, &rotation, 0xFFFF00, 0, 0, 1);
    DrawModel(star, &rotation, &at, MODEL_DRAW_ENV | MODEL_DRAW_GLINT);
    // Depth testing is off so that the scene cannot hide the star, and must be restored before the
    // overlay view ends.
    SetZEnable(0);
    DrawSortedPolys();
    FlushEnvBuckets();
    SetZEnable(1);
    EndOverlayView();
}

// The text is filled in before the distance test, so tag holds usable values only when the result
// is 1.
int BuildNameTag(const Player* p, NameTag* tag)
{
    if (!p || p == LocalPlayer || p->Type == PLAYER_TYPE_NONE || !p->CarBody)
    {
        return 0;
    }
    std::snprintf(tag->Text, sizeof tag->Text, "%s%s", p->Name, ModifiedCar(p) ? " (Cheat)" : "");
    Vector point = p->CarBody->Body.Position;
    point.y -= p->Car.Type == TALL_TAG_CAR_TYPE ? 100.0f : 72.0f;
    Vector& v = tag->At;
    TransformPoint(&DepthViewMatrix, &DepthViewPosition, &point, &v);
    // Written as a negated range so that a depth that is not a number is rejected as well.
    if (!(v.z >= 0.0f && v.z <= TAG_FAR))
    {
        return 0;
    }
    // The flip has to come before the centring below, which moves the start to the left by half
    // the text's width.
    if (CurrentGame.Mirrored)
    {
        v.x = -v.x;
    }
    // Cells grow with depth, so distant names shrink less than the cars do. At 1920 a cell is 22
    // wide and 33 high, and ten letters start 110 left of the car.
    tag->CellWidth = v.z / 192.0f + 12.0f;
    tag->CellHeight = v.z / 128.0f + 18.0f;
    v.x -= static_cast<float>(std::strlen(tag->Text)) * tag->CellWidth / 2.0f;
    // The tag fades out with distance.
    uint32_t alpha = v.z > TAG_FADE_FROM ? static_cast<uint32_t>((TAG_FAR - v.z) / 4.0f) : 255u;
    tag->Colour = (alpha << 24) | (PlayerColour(p->Slot) & 0xFFFFFFu);
    return 1;
}

void DrawNameTags()
{
    SetAlphaMode(ALPHA_MODE_BLEND);
    SetBlendMode(DRAW_BLEND_SRC_ALPHA, DRAW_BLEND_INV_SRC_ALPHA);
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        NameTag tag;
        if (BuildNameTag(p, &tag))
        {
            DrawText3D(&tag.At, tag.CellWidth, tag.CellHeight, tag.Colour, tag.Text);
        }
    }
    SetAlphaMode(ALPHA_MODE_OFF);
}
