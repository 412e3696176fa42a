/*
 * Holds the game's built-in English texts in one array and hands them out by number, so a text id
 * is nothing more than a position in TextTable. Callers keep these numbers as plain constants, as
 * the pause menu does with 145 for "Resume", so a string inserted or removed in the middle changes
 * the meaning of the ids after it. TextOrEmpty is the checked way in and never hands back null.
 * The language functions stand beside the table without touching it: LoadLanguage changes neither
 * the texts nor CurrentLanguage, and the lookup does not consult the language number.
 */
#include "frontend/text_table.h"

#include "shell/placeholder_calls.h"

// The code below only reads it, and nothing ties it to the table. Another value here changes what
// GetCurrentLanguage returns, but text 5 still reads "Options".
int32_t CurrentLanguage = 0;

// The English texts by id; a few ids share a text and still have a slot each.
const char* TextTable[TEXT_TABLE_SIZE] = {
    "Zorvic", // 0
    "Play Live!", // 1
    "Single Player", // 2
    "Multiplayer", // 3
    "System Link", // 4
    "Options", // 5
    "QuickMatch", // 6
    "Find a Match", // 7
    "Friends", // 8
    "Create a Match", // 9
    "Statistics", // 10
    "Select Race", // 11
    "Enter Name", // 12
    "Select Car", // 13
    "Select Track", // 14
    "Select Cup", // 15
    "Summary", // 16
    "Connection Type:", // 17
    "Render Settings", // 18
    "Game Type", // 19
    "Waiting Room", // 20
    "The Game Has Already Started!", // 21
    "Controller Settings", // 22
    "Select Game To Join", // 23
    "Start Race", // 24
    "Best Trial Times", // 25
    "Progress Table", // 26
    "Track Editor", // 27
    "Quit", // 28
    "Single Race", // 29
    "Time Trial", // 30
    "Battle Tag", // 31
    "Practice", // 32
    "Stunt Arena", // 33
    "Championship", // 34
    "Single Race2", // 35
    "Diderevav Uderove2", // 36
    "Battle Tag2", // 37
    "Time Trial2", // 38
    "Practice2", // 39
    "Stunt Arena2", // 40
    "Edit Mode2", // 41
    "Calculate Car Stats2", // 42
    "Select Car", // 43
    "Select Track", // 44
    "Mirrored", // 45
    "Reversed", // 46
    "CPU Cars", // 47
    "Laps", // 48
    "Length", // 49
    "Bronze Cup", // 50
    "Silver Cup", // 51
    "Gold Cup", // 52
    "Platinum Cup", // 53
    "Select Mode", // 54
    "Basic Cornering", // 55
    "Advanced Cornering", // 56
    "Your First Stunts", // 57
    "Game Settings", // 58
    "Video Settings", // 59
    "Audio Settings", // 60
    "Controller Settings", // 61
    "Load/Save Records", // 62
    "View Credits", // 63
    "Number of Cars", // 64
    "Random Cars", // 65
    "Random Tracks", // 66
    "Pick ups", // 67
    "Number of Laps", // 68
    "Battle Tag Time", // 69
    "Difficulty", // 70
    "Access Cars", // 71
    "Ghost Car", // 72
    "Collision", // 73
    "Speed Units", // 74
    "Enter Name", // 75
    "On", // 76
    "Off", // 77
    "Yes", // 78
    "No", // 79
    "Easy", // 80
    "Medium", // 81
    "Hard", // 82
    "Extreme", // 83
    "Vertical", // 84
    "Horizontal", // 85
    "Resolution", // 86
    "Textures", // 87
    "Shininess", // 88
    "Shadows", // 89
    "Video Device", // 90
    "Brightness", // 91
    "Contrast", // 92
    "Draw Distance", // 93
    "Reflections", // 94
    "Instance Models", // 95
    "Skid Marks", // 96
    "Lights", // 97
    "Automatic", // 98
    "Unavailable", // 99
    "Antialias", // 100
    "Enable V-Sync", // 101
    "Show Frame Rate", // 102
    "Texture Filter", // 103
    "Mipmap Level", // 104
    "Wireframe", // 105
    "Car BBoxes", // 106
    "Particles", // 107
    "Smoke", // 108
    "High Resolution", // 109
    "Screen Split", // 110
    "In-Game Music", // 111
    "SFX Volume", // 112
    "Music Volume", // 113
    "SFX Test", // 114
    "Music Test", // 115
    "SFX Channels", // 116
    "Audio", // 117
    "Stereo", // 118
    "Mono", // 119
    "View Records", // 120
    "Save Records", // 121
    "Race", // 122
    "Records", // 123
    "Start Game", // 124
    "Join Game", // 125
    "Wait for Lobby Connection", // 126
    "Choose Game", // 127
    "Host Computer:", // 128
    "Continue Lobby Game", // 129
    "Quit Lobby Game", // 130
    "Number of Players", // 131
    "Packet Optimization", // 132
    "DirectPlay Protocol", // 133
    "Searching for Games...", // 134
    "Joining Game...", // 135
    "Press Spacebar To Refresh Game and Player List", // 136
    "Next Track", // 137
    "Default", // 138
    "Bronze", // 139
    "Silver", // 140
    "Gold", // 141
    "Special", // 142
    "Load Replay", // 143
    "Save Replay", // 144
    "Resume", // 145
    "Continue Championship", // 146
    "End Championship", // 147
    "Give Up Try", // 148
    "Restart Race", // 149
    "Restart Replay", // 150
    "Quit", // 151
    "View Replay", // 152
    "Select Controller:", // 153
    "Configure Controller", // 154
    "Steering Deadzone", // 155
    "Steering Range", // 156
    "Non-linear Steering", // 157
    "Set Controls to Default", // 158
    "Configuration", // 159
    "Demo Mode", // 160
    "Player     ", // 161
    "Save Carinfo Single", // 162
    "Save Carinfo Multiple", // 163
    "Save Current Car Info", // 164
    "Reset Progress Table", // 165
    "Mode", // 166
    "Simulation", // 167
    "Arcade", // 168
    "Console", // 169
    "Junior RC", // 170
    "MPH", // 171
    "Scaled MPH", // 172
    "FPM", // 173
    "KPH", // 174
    "Scaled KPH", // 175
    "YOU CAME", // 176
    "TRY TO COME HIGHER TO", // 177
    "UNLOCK THE NEXT CHALLENGE!", // 178
    "BRONZE CUP", // 179
    "SILVER CUP", // 180
    "GOLD CUP", // 181
    "SPECIAL CUP", // 182
    "IS UNLOCKED", // 183
    "MIRRORED TRACKS", // 184
    "REVERSED TRACKS", // 185
    "HAVE BEEN UNLOCKED", // 186
    "NEW DELIVERY OF CARS", // 187
    "YOU HAVE UNLOCKED", // 188
    "NEW CARS", // 189
    "1ST", // 190
    "2ND", // 191
    "3RD", // 192
    "Load / Save", // 193
    "Error", // 194
    "Warning", // 195
    "Are you sure?", // 196
    "Load Settings", // 197
    "Save Settings", // 198
    "Load User Tracks", // 199
    "Loading...", // 200
    "Saving...", // 201
    "                              ", // 202
    "Load Ghost", // 203
    "Save Ghost", // 204
    "Continue", // 205
    "Continue Without Saving", // 206
    "Continue Without Loading", // 207
    "Format Memory Pack", // 208
    "Attempt Repair", // 209
    "Manage Memory Pack", // 210
    "Change Memory Pack", // 211
    "Retry", // 212
    "Attempting Repair...", // 213
    "Repair Failed", // 214
    "Repair Successful", // 215
    "                                                    ", // 216
    "Delete Memory Card Block", // 217
    "Place 3rd or better in each", // 218
    "race to progress!", // 219
    "Finish top of the table to", // 220
    "access the next challenge!", // 221
    "Finish top of the table and", // 222
    "be crowned \"Zorvic Master\"!", // 223
    "", // 224
    "MEMORY PACK DETECTED IN\n", // 225
    "NEW MEMORY PACK INSERTED INTO\n", // 226
    "MEMORY PACK INSERTED INTO\n", // 227
    "WARNING INVALID MEMORY PACK!!", // 228
    "WARNING!!", // 229
    "WARNING!!", // 230
    "ERROR!!", // 231
    "WARNING!!", // 232
    "ERROR!!", // 233
    "PLEASE REMOVE RUMBLE PACK\n", // 234
    "This game is Rumble Pack Compatible\n", // 235
    "WARNING!!", // 236
    "REPAIR?", // 237
    "GAME PROGRESS", // 238
    "THE GHOST CAR", // 239
    "USER TRACKS", // 240
    "Overwrite", // 241
    "Confirm", // 242
    "M", // 243
    "R", // 244
    "(M)", // 245
    "(R)", // 246
    "Class", // 247
    "Rating", // 248
    "Speed", // 249
    "Acc", // 250
    "Weight", // 251
    "Trans", // 252
    "Electric", // 253
    "Glow", // 254
    "Special", // 255
    "Rookie", // 256
    "Amateur", // 257
    "Advanced", // 258
    "Semi-Pro", // 259
    "Pro", // 260
    "4WD", // 261
    "RWD", // 262
    "FWD", // 263
    "Unknown", // 264
    "Locked", // 265
    "Player", // 266
    "Players", // 267
    "Full Speed; Realistic collision", // 268
    "Full Speed; Simple car collision", // 269
    "Full Speed; Simple collision", // 270
    "Reduced Speed; Simple collision", // 271
    "Accelerate", // 272
    "Reverse", // 273
    "Fire", // 274
    "Flip Car", // 275
    "Reposition", // 276
    "Change Camera", // 277
    "Rear View", // 278
    "Pause", // 279
    "Tracks", // 280
    "Won", // 281
    "Race", // 282
    "Norm", // 283
    "Rev", // 284
    "Mirr", // 285
    "Stars", // 286
    "Game Mode:", // 287
    "Stage:", // 288
    "Track:", // 289
    "Car", // 290
    "Won Race:", // 291
    "Found Star:", // 292
    "Stars Collected:", // 293
    "of", // 294
    "Beaten", // 295
    "Challenge Time:", // 296
    "You have", // 297
    "Try Left.", // 298
    "Tries Left.", // 299
    "st", // 300
    "nd", // 301
    "rd", // 302
    "th", // 303
    "CONGRATULATIONS!", // 304
    "YOU QUALIFIED", // 305
    "CONGRATULATIONS!", // 306
    "CHAMPIONSHIP FINISHED!", // 307
    "YOU FAILED TO QUALIFY!", // 308
    "car", // 309
    "pnts", // 310
    "Best Lap", // 311
    "Last Lap", // 312
    "Lap", // 313
    "Race", // 314
    "Lap", // 315
    "ghost split", // 316
    "Ghost", // 317
    "Challenge", // 318
    "Challenge Time Beaten!", // 319
    "time", // 320
    "Game  Results", // 321
    "Race  Results", // 322
    "Really Quit?", // 323
    "Really Restart?", // 324
    "Really or Pretend?", // 325
    "Really", // 326
    "Pretend", // 327
    "Default", // 328
    "Bronze", // 329
    "Silver", // 330
    "Gold", // 331
    "Platinum", // 332
    "Game Over!  Better Luck Next Time!", // 333
    "NEW DELIVERY OF CARS!\n(Check the stack of boxes on\nthe Car Selection Screen)\n", // 334
    "CONGRATULATIONS!\n%s TRACKS ARE NOW\nAVAILABLE IN REVERSE MODE\n(Press DOWN on Track Selection screen)\n", // 335
    "CONGRATULATIONS!\n%s TRACKS ARE NOW\nAVAILABLE IN MIRROR MODE\n(Press UP on Track Selection screen)\n", // 336
    "CONGRATULATIONS!\n%s TRACKS ARE NOW AVAILABLE\nIN REVERSE MIRROR MODE\n(Press UP and then DOWN\non Track Selection screen)\n", // 337
    "NEW GAME MODE!\n\"WIND-UP MAYHEM\"\nHAS BEEN UNLOCKED\n", // 338
    "Press Start Button", // 339
    "Press Start BUTTON to continue", // 340
    "\x01" "Press Start BUTTON to continue", // 341
    "Pause", // 342
    "Zorvic", // 343
    "Game Design", // 344
    "Lead Programming", // 345
    "Car Physics", // 346
    "Computer Drivers", // 347
    "Rendering", // 348
    "Front End", // 349
    "Network Play", // 350
    "Tools", // 351
    "Track Design", // 352
    "Track Building", // 353
    "Car Design", // 354
    "Textures", // 355
    "Models", // 356
    "Animation", // 357
    "Music", // 358
    "Sound Effects", // 359
    "Production", // 360
    "Testing", // 361
    "Lead Tester", // 362
    "Testers", // 363
    "Quality", // 364
    "Documentation", // 365
    "Packaging", // 366
    "Marketing", // 367
    "Support", // 368
    "Localisation", // 369
    "Technology", // 370
    "Thanks To", // 371
    "Special Thanks", // 372
    "With Help From", // 373
    "And", // 374
    "", // 375
    "", // 376
    "Zorvic is made by Dravine", // 377
    "All rights reserved", // 378
    "", // 379
    "The game's own sound mixer and music player", // 380
    "", // 381
    "All trademarks belong to their owners", // 382
    "", // 383
    "", // 384
    "Thank you for playing", // 385
    "", // 386
    "Made with", // 387
    "", // 388
    "See you on the track", // 389
    "modules", // 390
    "pickups", // 391
    "adjust", // 392
    "save", // 393
    "new", // 394
    "load", // 395
    "export", // 396
    "quit", // 397
    "place modules", // 398
    "deleting", // 399
    "menu", // 400
    "warning", // 401
    "question", // 402
    "info", // 403
    "start grid", // 404
    "straights", // 405
    "dips", // 406
    "humps", // 407
    "square bend", // 408
    "round bend", // 409
    "diagonal", // 410
    "bank", // 411
    "rumble", // 412
    "narrow", // 413
    "pipe", // 414
    "bridge", // 415
    "crossroad", // 416
    "jump", // 417
    "chicane", // 418
    "YES", // 419
    "NO", // 420
    "stage : 1", // 421
    "stage : 2", // 422
    "stage : 3", // 423
    "stage : 4", // 424
    "stage : 5", // 425
    "stage : 6", // 426
    "stage : 7", // 427
    "stage : 8", // 428
    "stage : 9", // 429
    "stage : 10", // 430
    "stage : 11", // 431
    "stage : 12", // 432
    "Finished!!", // 433
    "SAVE", // 434
    "Track %d", // 435
    "pickups placed:\n", // 436
    ": position", // 437
    ": size", // 438
    "You have not saved the current track.\n", // 439
    "Failed to Save Track\n", // 440
    "Do you want to keep the changes\n", // 441
    "Track Saved!", // 442
    "Error Saving Track!", // 443
    "\x01" "The track is not closed.\n\rJoin its two ends\n\rbefore you save it.", // 444
    "\x01" "The track has no start grid.\n\rPlace one on a straight\n\rbefore you save it.", // 445
    "\x01" "Too many modules.\n\rRemove some modules\n\rand try again.\x01" "Too many pickups.\n\rRemove some pickups\n\rand try again.\x01" "The track is too short.\n\rAdd more modules\n\rand try again.Save anyway?Discard the track?", // 446
    "\x01" "Track has more than one Start Grid", // 447
    "CONTROL_LEFT", // 448
    "CONTROL_RIGHT", // 449
    "CONTROL_HORN", // 450
    "TRYAGAIN", // 451
    "DEMO", // 452
    "LOADINGFRONTEND", // 453
    "LOADINGCREDITS", // 454
    "LOADINGGAMEGAUGE", // 455
    "RACERS", // 456
    "CPUOPPONENT", // 457
    "RANDOM", // 458
    "STATUS", // 459
    "READY", // 460
    "NOTREADY", // 461
    "HITTABTOSTART", // 462
    "MULTIGAMETERMINATED", // 463
    "WAITINGFOR", // 464
    "WAITINGFORHOST", // 465
    "HOST", // 466
    "TRACK", // 467
    "GAME", // 468
    "WRONGVERSION", // 469
    "FULL", // 470
    "RECORD", // 471
    "SCALED", // 472
    "FINISHED", // 473
    "STARTED", // 474
    "OPEN", // 475
    "REPLAY", // 476
    "View Gallery", // 477
    "LOCAL", // 478
    "DOWNLOAD", // 479
    "English", // 480
    "Fran?is", // 481
    "Deutsch", // 482
    "Italiano", // 483
    "Espa?l", // 484
    "D:\\Strings\\English.txt", // 485
    "D:\\Strings\\French.txt", // 486
    "D:\\Strings\\German.txt", // 487
    "D:\\Strings\\Italian.txt", // 488
    "D:\\Strings\\Spanish.txt", // 489
};

// Returns the table's own pointer, not a copy. The texts are string literals, so they last for the
// whole run and a caller may keep the pointer, but must neither write through it nor free it. No
// buffer is shared between calls, which lets AskToConfirm take three texts in one argument list.
// Texts come back raw: 335 to 337 still contain %s and 435 contains %d, so they need formatting
// with a matching argument before they are shown, and line breaks such as those in 334 are left
// in.
const char* TextOrEmpty(int id)
{
    // The array is read only when both bounds hold. An id of 145 passes; -1, the menu records'
    // mark for no text, fails the first test; TEXT_TABLE_SIZE itself fails the second, as the last
    // slot is one below it. A slot in range can still be null, because slots beyond the listed
    // strings are filled with null pointers. A comma lost in the list adds such a slot: the
    // compiler joins neighbouring literals, so without the comma after 28, id 29 would give "Time
    // Trial" and the later ids would be off by one too.
    const char* t = id >= 0 && id < TEXT_TABLE_SIZE ? TextTable[id] : nullptr;
    // Out-of-range ids and null slots end as the same empty string, so callers can draw, measure
    // or format the result without a null test. The result does not tell a bad id from an unfilled
    // slot; a caller that must know has to check the id itself.
    return t ? t : "";
}

// Only the built-in English table exists: there is nothing to load. The call is still noted,
// since the start-up tests take it as the sign that the first main-loop state ran.
int LoadLanguage(int)
{
    // The parameter has no name because the requested language is ignored: asking for 0 or 3 does
    // the same. Pointers obtained earlier from TextOrEmpty stay valid, so calling this again
    // disturbs no text in use.
    NotePlaceholderCall("LoadLanguage");
    // The result is 1 whatever language was asked for. A caller learns from it neither that the
    // texts changed nor which language is in use.
    return 1;
}

// The number is not checked against a list of languages. It is not a text id either, although the
// language names sit in the table from 480 on: passed to TextOrEmpty, a language of 0 would give
// text 0, the game's title.
int GetCurrentLanguage()
{
    // Does not follow the argument last given to LoadLanguage: LoadLanguage(2) leaves a 0 here as
    // 0. Only a direct write to CurrentLanguage changes the result, and it shows at the next call.
    return CurrentLanguage;
}
