/*
 * Constant tables that tie sample numbers to files, with a lookup from a level's directory to its
 * list. LoadSounds walks the generic table into the first slots and then the list found here into
 * the slots after them, so position in a table is what gives a sample its number. Reordering
 * entries therefore changes which sound a number plays.
 */
#include "sound/sample_tables.h"

#include <cstring>

// Must stay in the order of SampleId: index 4 is honkgood.wav, which is SAMPLE_HONKGOOD. Indexes 6
// and 7 name the same file because the enum has two numbers for it; dropping one would shift every
// later sound.
const char* const GenericSampleFiles[GENERIC_SAMPLE_COUNT] = {
    "wavs\\moto.wav",        "wavs\\petrol.wav",        "wavs\\clockwrk.wav",
    "wavs\\ufo.wav",         "wavs\\honkgood.wav",      "wavs\\scrape.wav",
    "wavs\\skid_normal.wav", "wavs\\skid_normal.wav",   "wavs\\skid_rough.wav",
    "wavs\\pickup.wav",      "wavs\\pickgen.wav",       "wavs\\shock.wav",
    "wavs\\shockfire.wav",   "wavs\\electro.wav",       "wavs\\electrozap.wav",
    "wavs\\firefire.wav",    "wavs\\firebang.wav",      "wavs\\balldrop.wav",
    "wavs\\ball.wav",        "wavs\\hit1.wav",          "wavs\\hit2.wav",
    "wavs\\wbomb.wav",       "wavs\\wbombfire.wav",     "wavs\\wbombhit.wav",
    "wavs\\wbombbounce.wav", "wavs\\puttbang.wav",      "wavs\\fuse.wav",
    "wavs\\oildrop.wav",     "wavs\\countdown.wav",     "wavs\\turbo.wav",
    "wavs\\servo.wav",       "wavs\\menuNext.wav",      "wavs\\menuPrev.wav",
    "wavs\\menuUpDown.wav",  "wavs\\menuLeftRight.wav", "wavs\\beachball.wav",
    "wavs\\lightflk.wav",    "wavs\\bottle.wav",        "wavs\\boxslide.wav",
    "wavs\\starfire.wav",    "wavs\\tvstatic.wav",      "wavs\\splash.wav",
    "wavs\\honka.wav",
};

// A file's place in its list is added to SAMPLE_LEVEL_FIRST, which is 43: piano.wav becomes sample
// 43 and toybrick.wav 51. The number closing each list must equal its count of files, since the
// loader trusts it and the unused places are null.
const LevelSampleList LevelSampleLists[] = {
    {{"PlayLite", "Play2"},
     {"wavs\\play\\piano.wav", "wavs\\play\\plane.wav", "wavs\\play\\copter.wav",
      "wavs\\play\\dragon.wav", "wavs\\play\\creak.wav", "wavs\\play\\train.wav",
      "wavs\\play\\whistle.wav", "wavs\\play\\arcade.wav", "wavs\\play\\toybrick.wav"},
     9},
    {{"Street1", "Street2", "stunts", "Street_Battle"},
     {"wavs\\street\\basketball.wav", "wavs\\street\\birds1.wav", "wavs\\street\\birds2.wav",
      "wavs\\street\\birds3.wav", "wavs\\street\\dogbark.wav", "wavs\\street\\kids.wav",
      "wavs\\street\\sprink.wav", "wavs\\street\\tv.wav", "wavs\\street\\lawnmower.wav",
      "wavs\\street\\digger.wav", "wavs\\street\\stream.wav", "wavs\\street\\cityamb2.wav",
      "wavs\\street\\roadcone.wav"},
     13},
    {{"Glass1", "Glass_Bat"},
     {"wavs\\glass\\tropics2.wav", "wavs\\glass\\tropics3.wav", "wavs\\glass\\tropics4.wav",
      "wavs\\glass\\stream.wav", "wavs\\glass\\animal1.wav", "wavs\\glass\\animal2.wav",
      "wavs\\glass\\animal3.wav", "wavs\\glass\\animal4.wav"},
     8},
    {{"Hall1", "Hall2", "Hall_Bat"},
     {"wavs\\hall\\hallamb.wav", "wavs\\hall\\laserhum.wav", "wavs\\hall\\alarm2.wav",
      "wavs\\hall\\escalate.wav", "wavs\\hall\\rotating.wav", "wavs\\hall\\largdoor.wav"},
     6},
    {{"Shop1", "Shop2", "ShopAr"},
     {"wavs\\shop\\aircond1.wav", "wavs\\shop\\cabnhum2.wav", "wavs\\shop\\carpark.wav",
      "wavs\\shop\\freezer1.wav", "wavs\\shop\\iceyarea.wav", "wavs\\shop\\sdrsopen.wav",
      "wavs\\shop\\sdrsclos.wav", "wavs\\shop\\carton.wav"},
     8},
    {{"Flats1", "Flats2"},
     {"wavs\\flats\\coyote1.wav", "wavs\\flats\\bats.wav", "wavs\\flats\\eagle1.wav",
      "wavs\\flats\\minedrip.wav", "wavs\\flats\\rattler.wav", "wavs\\flats\\townbell.wav",
      "wavs\\flats\\tumbweed.wav"},
     7},
    {{"Liner1", "Liner2"},
     {"wavs\\liner\\intamb1.wav", "wavs\\liner\\seagulls.wav", "wavs\\liner\\shiphorn.wav",
      "wavs\\liner\\strmrain.wav", "wavs\\liner\\thunder1.wav", "wavs\\liner\\wash.wav"},
     6},
};
// Worked out from the array, so a new list needs no edit here. It has to be done in this file,
// because the header declares the array without a length.
const int LevelSampleListCount = sizeof(LevelSampleLists) / sizeof(LevelSampleLists[0]);

// Several directories can share one list: "Street2" gives the second, while "street2" gives null.
// The result points into the constant table and must not be freed.
const LevelSampleList* FindLevelSampleList(const char* directory)
{
    if (!directory)
    {
        return nullptr;
    }
    for (int i = 0; i < LevelSampleListCount; ++i)
    {
        for (const char* name : LevelSampleLists[i].directories)
        {
            // Unused directory places are null and strcmp cannot take null, so the name is tested
            // first.
            if (name && strcmp(name, directory) == 0)
            {
                return &LevelSampleLists[i];
            }
        }
    }
    // LoadSounds takes null to mean that the level has only the generic samples.
    return nullptr;
}
