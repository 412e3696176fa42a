/*
 * Joins the shared projection maths to the current camera view and the live RenderSettings. Both
 * are read afresh on each call, so a change of view or depth range applies from the next point.
 */
#include "render/screen_projection.h"

#include "race/cameras.h"
#include "render/render_settings.h"
#include "render/render_states.h"

ProjectionConstants CurrentProjectionConstants()
{
    const RenderSettingsRecord& r = RenderSettings;
    return ProjectionConstants{r.ScreenCentreX, r.ScreenCentreY, r.FarOverFarMinusNear,
                               r.NearTimesFar, r.FarMinusNear};
}

Vector ToViewSpace(const Vector* p)
{
    Vector q;
    TransformPoint(&ViewMatrix, &ViewPosition, p, &q);
    return q;
}

void ProjectWorldPoint(const Vector* p, ProjectedPoint* out)
{
    ProjectionConstants k = CurrentProjectionConstants();
    ProjectVertex(&k, &ViewMatrix, &ViewPosition, p, out);
}
