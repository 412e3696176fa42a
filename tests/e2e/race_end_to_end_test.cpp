// The game binary started as the play script starts it, on the builder's data with a one-lap race
// in a scratch settings file, watched through its state dump and its window: real key events
// reach the car and pause the race, the computer drives a whole lap to the results, and closing
// the window ends the game with its settings saved. The screenshots it takes go to the build
// folder's screenshots/ for a person to look at.
#include "support/game_process.h"
#include "support/png_writer.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
// One line of the game's state dump.
struct RaceState
{
    int race = 0;
    std::string phase;
    int paused = 0;
    int laps = 0;
    int lapsToRun = 0;
    unsigned countdown = 0;
    unsigned raceTime = 0;
    int place = -1;
    int finishers = 0;
    int entries = 0;
    float results = 0.0f;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float lookX = 0.0f, lookZ = 0.0f;
    float upY = 0.0f; // the up row points down the y-down world: 1 upright
    float speed = 0.0f;
    float steering = 0.0f; // the car's: -1 full left .. 1
    float engine = 0.0f;   // -1 .. 1, positive forward
    float nearest = 0.0f;  // to the nearest other car, across the ground
    float ahead = 0.0f;    // to the nearest within 30 degrees of the car's heading
    int puttingBack = 0;   // lifted back onto the track or being righted
    float placeSize = 0.0f; // of the finishing place's digits, 32 once they have zoomed down
};

bool ParseState(const std::string& line, RaceState* s)
{
    char phase[16] = "";
    unsigned fps = 0;
    int n = sscanf(line.c_str(),
                   "race %d phase %15s paused %d laps %d of %d countdown %u racetime %u place %d "
                   "finishers %d of %d results %f x %f y %f z %f lookx %f lookz %f upy %f speed %f "
                   "steering %f engine %f fps %u nearest %f ahead %f putback %d placesize %f",
                   &s->race, phase, &s->paused, &s->laps, &s->lapsToRun, &s->countdown,
                   &s->raceTime, &s->place, &s->finishers, &s->entries, &s->results, &s->x, &s->y,
                   &s->z, &s->lookX, &s->lookZ, &s->upY, &s->speed, &s->steering, &s->engine, &fps,
                   &s->nearest, &s->ahead, &s->puttingBack, &s->placeSize);
    s->phase = phase;
    return n == 25;
}

// Sends key events to the window itself, not to whichever window has the focus: other tests'
// windows come and go on the same display.
bool Xdotool(const std::string& display, const std::string& action, unsigned long window,
             const std::string& keys)
{
    std::string command = "DISPLAY=" + display + " xdotool " + action + " --window " +
                          std::to_string(window) + " " + keys + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// How far the car turned between two states, in radians, negative to the left: the world's right
// of a car looking along (x, z) is (z, -x).
float Turned(const RaceState& from, const RaceState& to)
{
    float turn = std::atan2(to.lookX, to.lookZ) - std::atan2(from.lookX, from.lookZ);
    constexpr float PI = 3.14159265f;
    return turn > PI ? turn - 2 * PI : turn < -PI ? turn + 2 * PI : turn;
}

// The window's pixels as 0xAARRGGBB, rows from the top; empty when they cannot be read.
std::vector<uint32_t> GrabWindow(const std::string& displayName, unsigned long window, int* width,
                                 int* height)
{
    std::vector<uint32_t> pixels;
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
    {
        return pixels;
    }
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes))
    {
        XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height,
                                  AllPlanes, ZPixmap);
        if (image)
        {
            *width = attributes.width;
            *height = attributes.height;
            for (int y = 0; y < attributes.height; ++y)
            {
                for (int x = 0; x < attributes.width; ++x)
                {
                    pixels.push_back(0xFF000000u |
                                     static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
                }
            }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return pixels;
}

struct Screenshot
{
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;

    // Pixels of the rectangle, given in the 640x480 layout the display is drawn in, that are
    // within tolerance of the colour.
    int CountNear(int x0, int y0, int x1, int y1, uint32_t rgb, int tolerance) const
    {
        int count = 0;
        for (int y = y0 * height / 480; y < y1 * height / 480; ++y)
        {
            for (int x = x0 * width / 640; x < x1 * width / 640; ++x)
            {
                uint32_t p = pixels[static_cast<size_t>(y) * width + x];
                bool near = true;
                for (int shift : {0, 8, 16})
                {
                    int a = static_cast<int>((p >> shift) & 0xFF);
                    int b = static_cast<int>((rgb >> shift) & 0xFF);
                    near = near && std::abs(a - b) <= tolerance;
                }
                count += near;
            }
        }
        return count;
    }

    // Distinct colours of the whole picture: a drawn scene has thousands, a blank one a few.
    int Colours() const
    {
        std::vector<uint32_t> sorted = pixels;
        std::sort(sorted.begin(), sorted.end());
        return static_cast<int>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
    }
};

bool SanitizerBuild()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

class RaceEndToEnd : public ::testing::Test
{
protected:
    // The layout the play script expects: scripts/, build/release/zorvic and data/ side by side.
    TempFolder root;
    // A display of its own: a game loses the focus to other tests' windows, and a game without
    // the focus stands still.
    OwnXServer server;
    GameProcess game;
    unsigned long window = 0;
    std::string shotPrefix;

    // One game of 150 cars at a time: two side by side on a machine busy with the other tests
    // run so slowly that the keys' effect does not show in time.
    int gameLock = -1;

    void SetUp() override
    {
        if (SanitizerBuild())
        {
            // Its software rasteriser (softpipe) and checked game draw a race of 150 cars a few
            // frames a minute: the key and screen checks cannot see a frame in time.
            GTEST_SKIP() << "the sanitizer build is too slow for a race of 150 cars";
        }
        std::string lockPath =
            (std::filesystem::path(ZORVIC_TEST_DATA_DIR).parent_path() / "e2e.lock").string();
        gameLock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(gameLock, 0) << lockPath;
        ASSERT_EQ(flock(gameLock, LOCK_EX), 0);
        ASSERT_TRUE(server.Start("1280x1024x24")) << "Xvfb cannot be started";
        ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0)
            << "xdotool is missing: scripts/setup.sh installs it";
        std::filesystem::create_directories(root.path / "scripts");
        std::filesystem::copy_file(std::string(ZORVIC_SOURCE_DIR) + "/scripts/play.sh",
                                   root.path / "scripts/play.sh");
        std::filesystem::create_directories(root.path / "build/release");
        std::filesystem::create_symlink(getenv("ZORVIC_GAME_BINARY"),
                                        root.path / "build/release/zorvic");
        // A copy: the race writes its best times into the data folder, which other tests read.
        std::filesystem::copy(getenv("ZORVIC_TEST_DATA"), root.path / "data",
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(root.path / "config");
    }

    void TearDown() override
    {
        // Before its display goes.
        if (game.pid > 0)
        {
            WaitForGameExit(&game, 0);
        }
        if (gameLock >= 0)
        {
            close(gameLock);
        }
    }

    void StoreSettings(int width, int height)
    {
        root.Write("config/settings", "[software\\Dravine\\Zorvic\\1.0]\n"
                                      "ScreenWidth DWORD 4 " + std::to_string(width) + "\n"
                                      "ScreenHeight DWORD 4 " + std::to_string(height) + "\n"
                                      "NLaps DWORD 4 1\n");
        shotPrefix = "e2e_" + std::to_string(width) + "x" + std::to_string(height) + "_";
    }

    // Starts the play script in a window, without sound, and waits for the game's window.
    void Start(std::vector<std::string> args, std::vector<std::string> env = {})
    {
        env.push_back("ZORVIC_CONFIG_DIR=" + root / "config");
        env.push_back("ZORVIC_LOCK_FILE=" + root / "zorvic.lock");
        env.push_back("ZORVIC_STATE_DUMP=" + root / "state.txt");
        // The software driver's rasteriser threads, as the benchmarks use.
        env.push_back("LP_NUM_THREADS=4");
        env.push_back("DISPLAY=" + server.name);
        env.push_back("WAYLAND_DISPLAY");
        env.push_back("XAUTHORITY");
        args.insert(args.begin(), {root / "scripts/play.sh", "-window", "-nosound"});
        ASSERT_TRUE(StartProgram(&game, "/bin/bash", args, root.path.string(), env));
        window = WaitForGameWindow(game.pid, "Zorvic", 120000, server.name.c_str());
        ASSERT_NE(window, 0u) << ReadGameStderr(game);
    }

    std::vector<RaceState> States()
    {
        std::vector<RaceState> states;
        std::ifstream in(root.path / "state.txt");
        std::string line;
        RaceState s;
        while (std::getline(in, line))
        {
            if (ParseState(line, &s))
            {
                states.push_back(s);
            }
        }
        return states;
    }

    RaceState Latest()
    {
        std::vector<RaceState> states = States();
        return states.empty() ? RaceState{} : states.back();
    }

    // Waits for a state line, from the first'th on, that passes the test; false when none came
    // in time.
    bool WaitFor(const std::function<bool(const RaceState&)>& test, int timeoutMs,
                 RaceState* found = nullptr, size_t first = 0)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        size_t seen = first;
        while (std::chrono::steady_clock::now() < end)
        {
            std::vector<RaceState> states = States();
            for (; seen < states.size(); ++seen)
            {
                if (test(states[seen]))
                {
                    if (found)
                    {
                        *found = states[seen];
                    }
                    return true;
                }
            }
            Sleep(50);
        }
        return false;
    }

    // Held for a few frames, slow ones too: the game reads the keyboard's state once a frame.
    bool Press(const std::string& key)
    {
        bool down = Xdotool(server.name, "keydown", window, key);
        Sleep(600);
        return Xdotool(server.name, "keyup", window, key) && down;
    }

    // A stretch of driving from rest: where it began and ended, the closest any other car came
    // and whether the car stayed on its wheels.
    struct Stretch
    {
        RaceState from, to;
        float closest = 1.0e6f;
        bool upright = true;
    };

    static float Moved(const RaceState& from, const RaceState& to)
    {
        return std::hypot(to.x - from.x, to.z - from.z);
    }

    // Puts the car back on the road facing along it (Home, or End when it lies on its roof or
    // side, as a player would) until it stands at rest on its wheels with no car near it nor in
    // the way ahead. Home lands it at the node it is at, so when a car stuck there crowds it, it
    // first drives on a little. False when it never stood clear.
    bool StandClear(int* putBacks, int* crowded)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        for (int tries = 0; tries < 20 && std::chrono::steady_clock::now() < end; ++tries)
        {
            // From the latest line on: a put-back may still be under way.
            const size_t lines = States().size();
            RaceState s;
            if (!WaitFor([](const RaceState& st) { return !st.puttingBack; }, 60000, &s,
                         lines ? lines - 1 : 0))
            {
                continue;
            }
            if (!Press(s.upY < 0.3f ? "End" : "Home"))
            {
                return false;
            }
            ++*putBacks;
            // The put-back takes the car out of the keys' hands until it is over.
            const size_t first = States().size();
            const unsigned after = Latest().raceTime + 500;
            RaceState settled;
            if (!WaitFor([after](const RaceState& st)
                         { return st.raceTime > after && !st.puttingBack; },
                         60000, &settled, first))
            {
                continue;
            }
            // At rest where the put-back left it, or where it rolled to from a slope the put-back
            // left it on, with no car near it meanwhile: one that ran into it may have pushed it
            // against a wall.
            bool alone = true;
            const unsigned landed = settled.raceTime, until = landed + 10000;
            RaceState rest;
            WaitFor(
                [&](const RaceState& st)
                {
                    if (st.raceTime < landed)
                    {
                        return false;
                    }
                    alone = alone && st.nearest > 200.0f;
                    return !alone || st.raceTime > until || (st.speed < 50.0f && !st.puttingBack);
                },
                60000, &rest, first);
            if (alone && rest.speed < 50.0f && !rest.puttingBack && rest.upY > 0.9f &&
                rest.ahead > 800.0f)
            {
                return true;
            }
            ++*crowded;
            Stretch on;
            DriveUntil("Up", [](const RaceState& from, const RaceState& st)
                       { return Moved(from, st) > 600.0f; }, &on);
        }
        return false;
    }

    // Holds keys until the state passes the test (from the state they were pressed in), lets them
    // go, and keeps the record until the front wheels stand straight again, so what the keys did
    // is all in it however long the game's frames are. False when the test never passed.
    bool DriveUntil(const std::string& keys,
                    const std::function<bool(const RaceState&, const RaceState&)>& done,
                    Stretch* stretch)
    {
        *stretch = Stretch{};
        stretch->from = Latest();
        size_t first = States().size();
        if (!Xdotool(server.name, "keydown", window, keys))
        {
            return false;
        }
        const RaceState from = stretch->from;
        RaceState reached;
        bool passed =
            WaitFor([&](const RaceState& s) { return done(from, s); }, 60000, &reached, first);
        bool up = Xdotool(server.name, "keyup", window, keys);
        const unsigned after = reached.raceTime;
        bool straight = WaitFor([after](const RaceState& s)
                                { return s.raceTime > after && std::fabs(s.steering) < 0.05f; },
                                60000, &stretch->to, first);
        std::vector<RaceState> states = States();
        for (size_t i = first; i < states.size() && states[i].raceTime <= stretch->to.raceTime;
             ++i)
        {
            stretch->closest = std::min(stretch->closest, states[i].nearest);
            // Kerbs tilt a car; the pack rolls it.
            stretch->upright = stretch->upright && states[i].upY > 0.5f;
        }
        return passed && up && straight;
    }

    // A try is undisturbed when no other car came near and the car stayed on its wheels.
    static bool Undisturbed(const Stretch& stretch)
    {
        return stretch.closest > 150.0f && stretch.upright;
    }

    // The last lines of the dump, for a failure's message.
    std::string Tail()
    {
        std::ifstream in(root.path / "state.txt");
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line))
        {
            lines.push_back(line);
        }
        std::string tail;
        for (size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i)
        {
            tail += lines[i] + "\n";
        }
        return tail;
    }

    Screenshot Shoot(const std::string& name)
    {
        Screenshot shot;
        shot.pixels = GrabWindow(server.name, window, &shot.width, &shot.height);
        EXPECT_FALSE(shot.pixels.empty()) << name;
        std::filesystem::path folder =
            std::filesystem::path(ZORVIC_TEST_DATA_DIR).parent_path() / "screenshots";
        std::filesystem::create_directories(folder);
        if (!shot.pixels.empty())
        {
            WritePngFile((folder / (shotPrefix + name + ".png")).string(), shot.pixels.data(),
                         shot.width, shot.height);
        }
        return shot;
    }

    // Escape opens the in-race menu over the paused race (of rows rows, at 640x480); Up wraps to
    // its last row, "Quit", whose question Left answers "Yes": the race fades out and the front
    // end starts the next one.
    void QuitToTheNextRace(int race, int rows)
    {
        ASSERT_TRUE(Press("Escape"));
        ASSERT_TRUE(WaitFor([](const RaceState& s) { return s.paused == 1; }, 10000)) << Tail();
        Sleep(1500);
        Screenshot menu = Shoot("race" + std::to_string(race) + "_menu");
        // At 640x480 the box is centred, 96 units wide ("Restart Race"), 16 a row. Its fill
        // darkens the race between the rows, and the second row's label is white.
        const int x = (640 - 96) / 2, y = (480 - 16 * rows) / 2;
        EXPECT_GT(menu.CountNear(x, y + 16, x + 96, y + 28, 0xFFFFFF, 40), 30) << "no menu drawn";
        int bright = 0;
        for (int py = y + 29; py < y + 32; ++py)
        {
            for (int px = x; px < x + 96; ++px)
            {
                uint32_t p = menu.pixels[static_cast<size_t>(py) * menu.width + px];
                bright += ((p >> 16) & 0xFF) > 120 || ((p >> 8) & 0xFF) > 120 || (p & 0xFF) > 120;
            }
        }
        EXPECT_EQ(bright, 0) << "the race shows through the box undimmed";
        ASSERT_TRUE(Press("Up"));
        ASSERT_TRUE(Press("Return"));
        Sleep(1500);
        Shoot("race" + std::to_string(race) + "_quit_question");
        ASSERT_TRUE(Press("Left"));
        ASSERT_TRUE(Press("Return"));
        RaceState next;
        ASSERT_TRUE(WaitFor([race](const RaceState& st)
                            { return st.race == race + 1 && st.phase == "countdown"; },
                            300000, &next))
            << Tail();
        EXPECT_EQ(next.laps, 0);
        EXPECT_EQ(next.paused, 0) << "the next race is not paused";
        EXPECT_EQ(next.entries, 150);
    }

    // Closing the window ends the game with success and the settings saved at shut-down.
    void CloseAndCheckTheSave(int width)
    {
        ASSERT_TRUE(CloseGameWindow(window, server.name.c_str()));
        EXPECT_EQ(WaitForGameExit(&game, 60000), 0) << ReadGameStderr(game);
        std::string saved = root.Read("config/settings");
        // Only the save at shut-down writes the number of cars.
        EXPECT_NE(saved.find("NCars DWORD 4 150\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("NLaps DWORD 4 1\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("ScreenWidth DWORD 4 " + std::to_string(width) + "\n"),
                  std::string::npos)
            << saved;
    }
};

} // namespace

TEST_F(RaceEndToEnd, TheKeysReachTheCarAndEscapePausesTheRace)
{
    StoreSettings(1024, 768);
    Start({});
    RaceState countdown;
    // A loaded machine running the other tests beside it may take minutes to load the race.
    ASSERT_TRUE(WaitFor([](const RaceState& s) { return s.phase == "countdown"; }, 300000,
                        &countdown))
        << ReadGameStderr(game) << Tail();
    EXPECT_EQ(countdown.race, 1);
    EXPECT_EQ(countdown.lapsToRun, 1);
    EXPECT_EQ(countdown.entries, 150);
    ASSERT_TRUE(WaitFor([](const RaceState& s) { return s.countdown > 0 && s.countdown < 2500; },
                        120000));
    Screenshot start = Shoot("start");
    EXPECT_GT(start.Colours(), 500);

    RaceState green;
    ASSERT_TRUE(WaitFor([](const RaceState& s) { return s.phase == "racing"; }, 120000, &green));

    // Where the keys take the car, each move from rest once the field has left it room, and each
    // tried again when another car came near or the car left its wheels. The distances, not the
    // race clock, end the moves: past ten steps a frame the game's clock runs on without the car.
    // The field carries the car off at the start and has passed it by a quarter of a minute.
    ASSERT_TRUE(WaitFor([](const RaceState& s) { return s.raceTime > 15000; }, 300000));
    Stretch straight, turns[2];
    int putBacks = 0, crowded = 0, tries = 0;
    bool clear = false;
    for (int attempt = 0; attempt < 8 && !clear; ++attempt)
    {
        ++tries;
        ASSERT_TRUE(StandClear(&putBacks, &crowded))
            << putBacks << " put-backs, " << crowded << " times crowded\n" << Tail();
        ASSERT_TRUE(DriveUntil("Up", [](const RaceState& from, const RaceState& s)
                               { return Moved(from, s) > 150.0f; }, &straight))
            << "Up does not move the car\n" << Tail();
        clear = Undisturbed(straight);
    }
    ASSERT_TRUE(clear) << "another car hit it in every try\n" << Tail();
    // Up drives it along where it faces; 150 units is under half a second from rest.
    const float dx = straight.to.x - straight.from.x, dz = straight.to.z - straight.from.z;
    const float along = dx * straight.from.lookX + dz * straight.from.lookZ;
    const float across = dx * straight.from.lookZ - dz * straight.from.lookX;
    EXPECT_GT(along, 120.0f) << "Up drives the car forward\n" << Tail();
    EXPECT_LT(std::fabs(across), along / 4) << "and straight on\n" << Tail();
    EXPECT_LT(std::fabs(Turned(straight.from, straight.to)), 0.15f) << Tail();

    // Left or Right alone swings the wheels of the standing car over; with Up it turns that way.
    // The keys go up once it has moved 60 units; by the time a busy game sees them go, it has
    // driven two to four times as far at full lock and turned half a radian or more (a quarter
    // of one when the keys go up at once).
    const char* const sides[2] = {"Left", "Right"};
    for (int side = 0; side < 2; ++side)
    {
        clear = false;
        for (int attempt = 0; attempt < 8 && !clear; ++attempt)
        {
            ++tries;
            ASSERT_TRUE(StandClear(&putBacks, &crowded))
                << putBacks << " put-backs, " << crowded << " times crowded\n" << Tail();
            const float lock = side == 0 ? -1.0f : 1.0f;
            const size_t first = States().size();
            ASSERT_TRUE(Xdotool(server.name, "keydown", window, sides[side]));
            EXPECT_TRUE(WaitFor([lock](const RaceState& s) { return s.steering * lock > 0.9f; },
                                60000, nullptr, first))
                << sides[side] << " does not swing the wheels over\n" << Tail();
            ASSERT_TRUE(DriveUntil(std::string("Up ") + sides[side],
                                   [](const RaceState& from, const RaceState& s)
                                   { return Moved(from, s) > 60.0f; }, &turns[side]))
                << Tail();
            clear = Undisturbed(turns[side]);
        }
        ASSERT_TRUE(clear) << "another car hit it in every try\n" << Tail();
    }
    RecordProperty("put_backs", putBacks);
    RecordProperty("tries", tries);
    const float turnedLeft = Turned(turns[0].from, turns[0].to);
    const float turnedRight = Turned(turns[1].from, turns[1].to);
    EXPECT_LT(turnedLeft, -0.15f) << "Left turns it left\n" << Tail();
    EXPECT_GT(turnedRight, 0.15f) << "Right turns it right\n" << Tail();
    // More than a quarter turn from so short a move is a spin.
    EXPECT_GT(turnedLeft, -1.5f) << Tail();
    EXPECT_LT(turnedRight, 1.5f) << Tail();

    // The engine and the front wheels follow the keys at once, and Down runs the engine back.
    ASSERT_TRUE(Xdotool(server.name, "keydown", window, "Up Left"));
    RaceState left;
    EXPECT_TRUE(WaitFor([](const RaceState& s) { return s.engine > 0.9f && s.steering < -0.9f; },
                        5000, &left))
        << Tail();
    ASSERT_TRUE(Xdotool(server.name, "keyup", window, "Left"));
    ASSERT_TRUE(Xdotool(server.name, "keydown", window, "Right"));
    EXPECT_TRUE(WaitFor([](const RaceState& s) { return s.engine > 0.9f && s.steering > 0.9f; },
                        5000))
        << Tail();
    ASSERT_TRUE(Xdotool(server.name, "keyup", window, "Up Right"));
    EXPECT_TRUE(WaitFor([](const RaceState& s) { return s.engine == 0.0f && s.steering == 0.0f; },
                        5000))
        << Tail();
    ASSERT_TRUE(Xdotool(server.name, "keydown", window, "Down"));
    EXPECT_TRUE(WaitFor([](const RaceState& s) { return s.engine < -0.5f; }, 5000)) << Tail();
    ASSERT_TRUE(Xdotool(server.name, "keyup", window, "Down"));

    Screenshot driving = Shoot("driving");
    EXPECT_GT(driving.Colours(), 500);

    // Escape pauses: the race clock and the car stand still until it is pressed again. Each
    // key is held until the game has seen it, however slow its frames on a busy machine.
    ASSERT_TRUE(Xdotool(server.name, "keydown", window, "Escape"));
    RaceState paused;
    ASSERT_TRUE(WaitFor([](const RaceState& s) { return s.paused == 1; }, 10000, &paused));
    ASSERT_TRUE(Xdotool(server.name, "keyup", window, "Escape"));
    Sleep(1000);
    RaceState still = Latest();
    EXPECT_EQ(still.paused, 1);
    EXPECT_EQ(still.raceTime, paused.raceTime);
    EXPECT_EQ(still.x, paused.x);
    EXPECT_EQ(still.z, paused.z);
    ASSERT_TRUE(Xdotool(server.name, "keydown", window, "Escape"));
    EXPECT_TRUE(WaitFor([&](const RaceState& s) { return s.paused == 0 && s.raceTime > still.raceTime; },
                        10000))
        << Tail();
    ASSERT_TRUE(Xdotool(server.name, "keyup", window, "Escape"));

    CloseAndCheckTheSave(1024);
}

TEST_F(RaceEndToEnd, TheComputerDrivesTheLapAndTheResultsTableComesDown)
{
    StoreSettings(640, 480);
    // Developer mode lets -tunbosaicar hand the local car to the computer driver.
    Start({"-tunbosaicar"}, {"ZORVIC_DEVELOPER_MODE=1"});
    RaceState countdown;
    ASSERT_TRUE(WaitFor([](const RaceState& s) { return s.countdown > 0 && s.countdown < 2500; },
                        300000, &countdown))
        << ReadGameStderr(game) << Tail();
    Screenshot start = Shoot("start");
    EXPECT_GT(start.Colours(), 500);
    EXPECT_EQ(countdown.laps, 0);

    RaceState midway;
    ASSERT_TRUE(WaitFor([](const RaceState& s) { return s.phase == "racing" && s.raceTime > 15000; },
                        180000, &midway));
    Screenshot middle = Shoot("midrace");
    EXPECT_GT(middle.Colours(), 500);
    // Before the finish nothing is drawn where the results table will be.
    const uint32_t heading = 0x00FFFF;
    int headingBefore = middle.CountNear(216, 154, 424, 178, heading, 24);

    // The computer driver rights its car and puts it back on the track itself when the field
    // rolls or pins it, as it does for every computer car.
    RaceState finish;
    WaitFor([](const RaceState& s) { return s.phase == "finished"; }, 240000, &finish);
    ASSERT_EQ(finish.phase, "finished") << "the computer driver did not finish the lap:\n"
                                        << Tail();
    EXPECT_EQ(finish.laps, 1);
    EXPECT_GE(finish.place, 0);
    EXPECT_GE(finish.finishers, finish.place + 1);
    // The lap was driven, not skipped: it took a lap's time of racing.
    EXPECT_GT(finish.raceTime, midway.raceTime);

    // The table slides down while the finishing place zooms down over its heading: both take
    // well under a second of game time, which a loaded machine's slow frames stretch.
    ASSERT_TRUE(WaitFor([](const RaceState& s) { return s.results == 0.0f && s.placeSize == 32.0f; },
                        60000))
        << Tail();
    Sleep(1000);
    Screenshot results = Shoot("results");
    // "Race  Results" in cyan over the rows of the finishers.
    EXPECT_GT(results.CountNear(216, 154, 424, 178, heading, 24), headingBefore + 40);
    EXPECT_GT(results.CountNear(216, 182, 424, 340, 0xFFFFFF, 24), 200);

    QuitToTheNextRace(1, 5);
    CloseAndCheckTheSave(640);
}

TEST_F(RaceEndToEnd, TheInRaceMenuQuitsTheRaceAndTheNextOneStarts)
{
    StoreSettings(640, 480);
    Start({});
    ASSERT_TRUE(WaitFor([](const RaceState& s) { return s.phase == "racing"; }, 300000))
        << ReadGameStderr(game) << Tail();
    // Resume, Restart Race, Options and Quit.
    QuitToTheNextRace(1, 4);
    ASSERT_TRUE(WaitFor([](const RaceState& s)
                        { return s.race == 2 && s.countdown > 0 && s.countdown < 2500; },
                        120000))
        << Tail();
    Shoot("race2_countdown");
    CloseAndCheckTheSave(640);
}
