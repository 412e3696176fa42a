#include "frontend/front_end_settings.h"

FrontEndSettingsRecord FrontEndSettings;

// Fields without a default here keep what they hold: the race and track choices, the cup and
// the current player are set by the pages, and the volumes and instance switch come from the
// stored settings.
void SetDefaultFrontEndSettings()
{
    FrontEndSettingsRecord& s = FrontEndSettings;
    s.Track = 0;
    s.Laps = 3;
    s.Cars = 150;
    s.LocalPlayers = 1;
    s.SfxTestSample = 0;
    s.Reversed = 0;
    s.Mirrored = 0;
    s.Pickups = 1;
    s.ParticleLevel = 2;
    s.Smoke = 1;
    s.IdleDemo = 1;
    s.RearView = 0;
    s.PlayMode = 0;
    s.NameEntryCursor = 0;
    s.PlayerName[0] = 0;
    s.Car = 0;
    s.Language = 0;
    s.RandomCars = 0;
    s.RandomTracks = 0;
    s.TextureFilter = 1;
    s.MipmapLevel = 2;
    s.LocalGhost = 1;
    s.Reflections = 1;
    s.Shininess = 1;
    s.Shadows = 1;
    s.SkidMarks = 1;
    s.Lights = 1;
    s.Antialias = 1;
    s.Connection = 0;
}
