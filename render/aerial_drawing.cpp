// The aerial as drawn: a curve through its three sections cut into four stretched segments, and
// a short trail of see-through quads from where the curve was a frame ago.
#include "render/car_drawing.h"

#include "cars/car.h"
#include "maths/curves.h"
#include "maths/rotation.h"
#include "race/race_frame.h"
#include "render/line_quads.h"
#include "render/model_drawing.h"
#include "scene/lights.h"
#include "scene/models.h"
#include "shell/settings.h"

#include <cmath>

namespace
{
// Shorter segments than this are not drawn: their matrix would have no direction.
constexpr float AERIAL_MIN_SEGMENT = 0.1f;
constexpr uint32_t AERIAL_TIP_TRAIL_COLOUR = 0x00800000u;
} // namespace

void UpdateCarAerialPoints(Car* car, int paused)
{
    Aerial& a = car->Aerial;
    if (!paused)
    {
        for (int k = 0; k < AERIAL_DRAW_POINT_COUNT; ++k)
        {
            a.PreviousPoints[k] = a.Points[k];
        }
    }
    const Vector* s = &a.Sections[0].Position;
    a.Points[0] = s[0];
    for (int k = 1; k < AERIAL_DRAW_POINT_COUNT; ++k)
    {
        InterpolateQuadratic(&a.Sections[0].Position, &a.Sections[1].Position,
                             &a.Sections[2].Position, k * 0.25f, &a.Points[k]);
    }
    // The trail starts the frame after the car was first drawn, from points that were drawn.
    if (!a.TrailValid && car->Drawn)
    {
        a.TrailValid = 1;
    }
}

void DrawCarAerial(Aerial* aerial, Model* section, Model* top, uint16_t flags)
{
    const Vector* points = aerial->Points;
    Vector prev = points[0];
    for (int k = 1; k < AERIAL_DRAW_POINT_COUNT; ++k)
    {
        const Vector d = SubtractVectors(points[k], prev);
        if (std::fabs(d.x) < AERIAL_MIN_SEGMENT && std::fabs(d.y) < AERIAL_MIN_SEGMENT &&
            std::fabs(d.z) < AERIAL_MIN_SEGMENT)
        {
            continue;
        }
        Matrix m;
        m.up = d;
        CompleteMatrixFromUp(&m);
        NormaliseVector(&m.look);
        // Aerial models have one level: the segment is stretched to length, not chosen by it.
        Model* model = k < AERIAL_DRAW_POINT_COUNT - 1 ? section : top;
        if (model && model->polyCount > 0)
        {
            if (flags & MODEL_DRAW_LIT)
            {
                LightModelByDistance(model, &points[k]);
            }
            DrawModel(model, &m, &points[k], flags);
        }
        prev = points[k];
    }
    if (!aerial->TrailValid)
    {
        return;
    }
    // The trail reaches back by the share of the last frame that the physics steps covered.
    const uint32_t steps = PhysicsStepCount;
    const float a = steps > 0 ? 2.0f / static_cast<float>(steps) / 5.0f : 0.0f;
    float b = 2.0f * a;
    const Vector* before = aerial->PreviousPoints;
    for (int i = 0; i < AERIAL_DRAW_POINT_COUNT - 1; ++i)
    {
        const Vector q0 =
            AddVectors(points[i], ScaleVector(SubtractVectors(before[i], points[i]), b));
        const Vector q1 = AddVectors(
            points[i + 1], ScaleVector(SubtractVectors(before[i + 1], points[i + 1]), b + a));
        const uint32_t tip = i == AERIAL_DRAW_POINT_COUNT - 2 ? AERIAL_TIP_TRAIL_COLOUR : 0u;
        AddLineQuad(&points[i], &points[i + 1], &q1, &q0, 0u, tip);
        b += a;
    }
}
