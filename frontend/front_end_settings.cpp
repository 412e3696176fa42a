#include "frontend/front_end_settings.h"

FrontEndSettingsRecord FrontEndSettings;

// The race and track choices, the cup and the current player are left to the pages. The
// volumes and the instance switch normally come from the stored settings; they get the same
// defaults here so that a store that cannot be read does not leave the game silent and bare.
void SetDefaultFrontEndSettings()
{
    FrontEndSettingsRecord& s = FrontEndSettings;
    s.Track = 0;
    s.Laps = 3;
    s.Cars = 150;
    s.LocalPlayers = 1;
    s.SfxVolume = 90;
    s.MusicVolume = 70;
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
    s.InstanceModels = 1;
    s.Antialias = 1;
    s.Connection = 0;
}
