/*
 * Runs the polygon buckets, the sorted translucent list and the queued world polygons against a
 * recording draw backend, so the checks are on exact calls and vertices instead of pixels. SetUp
 * selects the recorder, creates a display, loads four pages, empties the global queues and clears
 * the log last. Tests then queue polygons, flush them, and read the log back either as short
 * strings through Events or as geometry through DrawnTriangles. The log keeps growing until it is
 * cleared, so a test that measures a later step clears it first.
 */
#include "render/poly_buckets.h"

#include "platform/draw_recorder.h"
#include "race/cameras.h"
#include "render/display_device.h"
#include "shell/program_entry.h"
#include "texture_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Pages the tests bind, each loaded with a picture so that every bind names its own texture.
const int LOADED_PAGES[] = {1, 3, TPAGE_ENV_STILL, TPAGE_ENV_ROLL};

// Turns a texture handle back into a page number by searching the page table. Handle 0 means
// nothing is bound, and a handle that no loaded page holds becomes "unknown", which fails a
// comparison with an expected page.
std::string PageName(DrawTexture texture)
{
    if (texture == 0)
    {
        return "none";
    }
    for (int page = 0; page < TEXTURE_PAGE_COUNT; ++page)
    {
        if (TexturePages[page].loaded && TexturePages[page].texture == texture)
        {
            return std::to_string(page);
        }
    }
    return "unknown";
}

const char* FormatName(int format)
{
    return format == DRAW_VERTEX_TEXTURED ? "tex" : "colour";
}

// The logged calls that matter to the buckets, one short line each.
std::vector<std::string> Events()
{
    // The strings are compared whole, so their layout is part of the expectations: "list tex v55
    // i75 f12" is an indexed draw of textured corners with 55 vertices, 75 indices and flags 12.
    // In the expected logs flags 12 goes with unclipped polygons and 8 with clipped ones.
    std::vector<std::string> events;
    for (const DrawRecord& r : DrawRecorderLog())
    {
        std::string e;
        switch (r.call)
        {
        case DRAW_CALL_SET_TEXTURE:
            e = "tex " + PageName(static_cast<DrawTexture>(r.args[1]));
            break;
        case DRAW_CALL_SET_RENDER_STATE:
        {
            // Entries start as null and only the states the tests care about get a name. Any other
            // state is logged as "state?" so that an unexpected change still shows up and breaks
            // the comparison.
            const char* names[DRAW_RENDER_STATE_COUNT] = {};
            names[DRAW_RS_FOG_ENABLE] = "fog";
            names[DRAW_RS_ALPHA_TEST] = "atest";
            names[DRAW_RS_ALPHA_BLEND] = "blend";
            names[DRAW_RS_SRC_BLEND] = "src";
            names[DRAW_RS_DEST_BLEND] = "dest";
            names[DRAW_RS_Z_WRITE] = "zwrite";
            names[DRAW_RS_ALPHA_REF] = "aref";
            // The state number is range checked before it indexes the table, since it comes
            // straight from the logged call.
            const char* name =
                r.args[0] >= 0 && r.args[0] < DRAW_RENDER_STATE_COUNT ? names[r.args[0]] : nullptr;
            e = std::string(name ? name : "state?") + " " + std::to_string(r.args[1]);
            break;
        }
        case DRAW_CALL_SET_STAGE_STATE:
            e = (r.args[1] == DRAW_TSS_ALPHA_OP ? "aop " : "stage? ") + std::to_string(r.args[2]);
            break;
        case DRAW_CALL_DRAW_PRIMITIVE:
            // The primitive type is not looked at here, so each non-indexed draw is reported as a
            // fan. DrawnTriangles does check the type.
            e = std::string("fan ") + FormatName(r.args[1]) + " v" + std::to_string(r.args[2]) +
                " f" + std::to_string(r.args[4]);
            break;
        case DRAW_CALL_DRAW_INDEXED_PRIMITIVE:
            e = std::string("list ") + FormatName(r.args[1]) + " v" + std::to_string(r.args[2]) +
                " i" + std::to_string(r.args[3]) + " f" + std::to_string(r.args[4]);
            break;
        default:
            // This continues the loop over the records, not the switch, so calls of other kinds
            // add no string at all.
            continue;
        }
        events.push_back(e);
    }
    return events;
}

// Keeps only the draws, for tests that check batching and do not care which state changes come
// between.
std::vector<std::string> DrawEvents()
{
    std::vector<std::string> draws;
    for (const std::string& e : Events())
    {
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test.
        if (e.rfind("fan", 0) == 0 || e.rfind("list", 0) == 0)
        {
            draws.push_back(e);
        }
    }
    return draws;
}

// The depth goes into rhw alone while z stays 0.5, so entries built from this corner can be
// ordered only by their rhw and depth bias. A depth of 2000 gives an rhw of 0.0005.
TLVertex Corner(float x, float y, uint32_t diffuse, float depth = 100.0f)
{
    return TLVertex{x, y, 0.5f, 1.0f / depth, diffuse, 0xFF000000, x / 640.0f, y / 480.0f};
}

// Puts one polygon of the given corners into a texture bucket.
void AddPoly(PolyBucket* bucket, int page, int clipped, int corners, uint32_t diffuse = 0xFFFFFFFF)
{
    TLVertex* v = ReservePolyBucket(bucket, page, clipped, corners);
    for (int i = 0; i < corners; ++i)
    {
        // The x coordinate is ten times the corner number, which lets a test recognise a corner in
        // the drawn vertices.
        v[i] = Corner(10.0f * i, 20.0f + i, diffuse);
    }
}

void AddColourPoly(ColourPolyBucket* bucket, int clipped, int corners)
{
    TLColourVertex* v = ReserveColourPolyBucket(bucket, clipped, corners);
    for (int i = 0; i < corners; ++i)
    {
        v[i] = TLColourVertex{5.0f * i, 7.0f, 0.5f, 0.01f, 0xFF00FF00, 0xFF000000};
    }
}

// A translucent polygon at one view depth; its diffuse colour names it.
SortedPoly* AddSorted(float depth, uint32_t id, int semi = SEMI_ALPHA, float bias = 0.0f,
                      int page = 3)
{
    SortedPoly* entry = AllocSortedPoly(POLY_FLAGS_CLIPPED, 4, page, 0, semi);
    // A full list gives null, which is passed on to the caller, because the tests of the size
    // limit rely on seeing it.
    if (entry)
    {
        for (int i = 0; i < 4; ++i)
        {
            TLVertex v = Corner(10.0f * i, 10.0f, id, depth);
            // An entry without a page is read as colour corners, which have no u and v, so the
            // corners must be written through the matching array.
            if (page == TEXTURE_PAGE_NONE)
            {
                entry->colourVertices[i] =
                    TLColourVertex{v.x, v.y, v.z, v.rhw, v.diffuse, v.specular};
            }
            else
            {
                entry->vertices[i] = v;
            }
        }
        entry->depthBias = bias;
    }
    return entry;
}

// One triangle as drawn, in either vertex format (u and v 0 for untextured ones).
struct DrawnTriangle
{
    int format;
    TLVertex corners[3];
};

// The record's own format decides which accessor is used. Untextured corners are widened to
// TLVertex with u and v 0, so both kinds can be compared field by field.
TLVertex DrawnCorner(const DrawRecord& r, int i)
{
    if (r.args[1] == DRAW_VERTEX_TEXTURED)
    {
        return r.Vertices()[i];
    }
    const TLColourVertex& c = r.ColourVertices()[i];
    return TLVertex{c.x, c.y, c.z, c.rhw, c.diffuse, c.specular, 0.0f, 0.0f};
}

// Every triangle of every fan and list drawn, in drawing order.
std::vector<DrawnTriangle> DrawnTriangles()
{
    std::vector<DrawnTriangle> triangles;
    for (const DrawRecord& r : DrawRecorderLog())
    {
        // Fans and indexed lists are both reduced to corner triples, so a polygon gives the same
        // triangles whether it was drawn alone or in a batch.
        std::vector<int> corners;
        if (r.call == DRAW_CALL_DRAW_PRIMITIVE && r.args[0] == DRAW_PRIM_TRIANGLE_FAN)
        {
            // A fan of four corners becomes (0, 1, 2) and (0, 2, 3). Fewer than three corners give
            // nothing.
            for (int i = 1; i + 1 < r.args[2]; ++i)
            {
                corners.insert(corners.end(), {0, i, i + 1});
            }
        }
        else if (r.call == DRAW_CALL_DRAW_INDEXED_PRIMITIVE && r.args[0] == DRAW_PRIM_TRIANGLE_LIST)
        {
            corners.assign(r.indices.begin(), r.indices.end());
        }
        // Only complete triples are taken. Adding 2 to i, not subtracting it from the size, keeps
        // the unsigned comparison right for an empty list.
        for (size_t i = 0; i + 2 < corners.size(); i += 3)
        {
            DrawnTriangle t{r.args[1], {}};
            for (int c = 0; c < 3; ++c)
            {
                t.corners[c] = DrawnCorner(r, corners[i + c]);
            }
            triangles.push_back(t);
        }
    }
    return triangles;
}

// The diffuse colours of the entries drawn, in order, one per entry: each entry's corners carry
// its id and neighbouring entries have different ids.
std::vector<uint32_t> DrawnIds()
{
    // A quad yields two triangles with the same colour, which the comparison with the last id
    // folds into one entry. Two neighbouring entries sharing an id would be folded as well, so
    // tests that count entries give each its own.
    std::vector<uint32_t> ids;
    for (const DrawnTriangle& t : DrawnTriangles())
    {
        if (ids.empty() || ids.back() != t.corners[0].diffuse)
        {
            ids.push_back(t.corners[0].diffuse);
        }
    }
    return ids;
}

// The triangles a fan of these corners is drawn as.
void AddFan(std::vector<DrawnTriangle>* triangles, int format, const TLVertex* corners, int count)
{
    // Uses the same split as DrawnTriangles, so that expected and recorded triangles match corner
    // for corner.
    for (int i = 1; i + 1 < count; ++i)
    {
        triangles->push_back(DrawnTriangle{format, {corners[0], corners[i], corners[i + 1]}});
    }
}

testing::AssertionResult SameTriangles(const std::vector<DrawnTriangle>& actual,
                                       const std::vector<DrawnTriangle>& expected)
{
    // The sizes are compared first because the loop below indexes both vectors by the same number.
    if (actual.size() != expected.size())
    {
        return testing::AssertionFailure()
               << actual.size() << " triangles drawn instead of " << expected.size();
    }
    for (size_t t = 0; t < actual.size(); ++t)
    {
        if (actual[t].format != expected[t].format)
        {
            return testing::AssertionFailure() << "triangle " << t << " has the wrong format";
        }
        for (int c = 0; c < 3; ++c)
        {
            const TLVertex& a = actual[t].corners[c];
            const TLVertex& e = expected[t].corners[c];
            // Floats are compared exactly, since corners are expected to reach the draw call
            // unchanged. The message prints position, rhw and diffuse only, so a difference in z,
            // specular, u or v has to be looked up separately.
            if (a.x != e.x || a.y != e.y || a.z != e.z || a.rhw != e.rhw ||
                a.diffuse != e.diffuse || a.specular != e.specular || a.u != e.u || a.v != e.v)
            {
                return testing::AssertionFailure()
                       << "triangle " << t << " corner " << c << " is (" << a.x << ", " << a.y
                       << ", rhw " << a.rhw << ", " << std::hex << a.diffuse << ") instead of ("
                       << std::dec << e.x << ", " << e.y << ", rhw " << e.rhw << ", " << std::hex
                       << e.diffuse << ")";
            }
        }
    }
    return testing::AssertionSuccess();
}

class PolyBucketsTest : public ::testing::Test
{
protected:
    TextureDataFolder data{true};
    SavedGlobals saved;

    void SetUp() override
    {
        // The globals are handed over before anything below changes them.
        KeepTexturePages(&saved);
        saved.Keep(RenderSettings);
        // The backend is chosen before the adapter is opened, so that the adapter, the display and
        // the textures all belong to the recorder.
        DrawUseRecorder();
        ASSERT_EQ(DrawOpenAdapter(0), DRAW_OK);
        DrawDisplayRequest request{640, 480, 32, 0, 0, 16};
        ASSERT_EQ(DrawCreateDisplay(request, nullptr, nullptr), DRAW_OK);
        ASSERT_EQ(AllocTexturePages(TEXTURE_PAGE_COUNT), 1);
        PickTextureFormats();
        ClearTexturePages();
        data.Write("gfx/page.bmp", EncodeBitmap(NumberedImage(8, 8), 24, 0));
        for (int page : LOADED_PAGES)
        {
            ASSERT_EQ(LoadTexture("gfx\\page.bmp", page, 8, 8, 0, 1, 0), 1);
        }
        // This is the value that appears as "aref 128" when an additive entry follows an alpha
        // blended one.
        AlphaRef = 128;
        // The far distance of 4096 is the limit from which the sorted list drops entries, and the
        // near distance of 30 matters to the clipping cases.
        ASSERT_EQ(SetNearFar(30.0f, 4096.0f), 1);
        // These queues are globals shared by the tests, so leftovers from an earlier one would be
        // drawn here. The log is cleared after the resets to keep their calls out of the expected
        // events.
        InitPolyBuckets();
        ResetSortedPolys();
        ResetSemiPolys();
        ResetRenderStates();
        DrawRecorderClearLog();
    }

    void TearDown() override
    {
        FreeAllTextures();
        FreeTexturePages();
        DrawCloseAdapter();
        // The backend choice is global too, so it is put back once the recorder's adapter is
        // closed.
        DrawUseBackend(DRAW_BACKEND_GL);
    }
};

using Events_ = std::vector<std::string>;
} // namespace

// Mixes quads and triangles in one bucket and checks that the flush joins them into a single call,
// with fog switched on before it and off after it.
TEST_F(PolyBucketsTest, EachBucketIsOneIndexedDraw)
{
    PolyBucket* bucket = &TexPolyBuckets[BucketVariant(1, 0)][3];
    for (int i = 0; i < 10; ++i)
    {
        AddPoly(bucket, 3, 0, 4);
    }
    for (int i = 0; i < 5; ++i)
    {
        AddPoly(bucket, 3, 0, 3);
    }
    EXPECT_TRUE(Events().empty()) << "nothing is drawn before the flush";
    FlushPolyBuckets();
    // Ten quads and five triangles make 10 * 4 + 5 * 3 = 55 vertices and 10 * 6 + 5 * 3 = 75
    // indices.
    EXPECT_EQ(Events(), (Events_{"fog 1", "tex 3", "list tex v55 i75 f12", "fog 0"}));

    std::vector<DrawRecord> draws = DrawRecorderCalls(DRAW_CALL_DRAW_INDEXED_PRIMITIVE);
    ASSERT_EQ(draws.size(), 1u);
    std::vector<uint16_t> expected;
    for (int q = 0; q < 10; ++q)
    {
        // Quad q starts at vertex 4 * q and is split into (n, n + 1, n + 2) and (n, n + 2, n + 3).
        // The triangles follow from vertex 40, so the last one uses 52, 53 and 54.
        uint16_t n = static_cast<uint16_t>(4 * q);
        expected.insert(expected.end(),
                        {n, uint16_t(n + 1), uint16_t(n + 2), n, uint16_t(n + 2), uint16_t(n + 3)});
    }
    for (int t = 0; t < 5; ++t)
    {
        uint16_t n = static_cast<uint16_t>(40 + 3 * t);
        expected.insert(expected.end(), {n, uint16_t(n + 1), uint16_t(n + 2)});
    }
    EXPECT_EQ(draws[0].indices, expected);
    // Vertex 41 is corner 1 of the first triangle, whose x AddPoly set to 10. It shows that the
    // triangle's corners sit directly after those of the quads.
    EXPECT_FLOAT_EQ(draws[0].Vertices()[41].x, 10.0f);

    DrawRecorderClearLog();
    FlushPolyBuckets();
    EXPECT_TRUE(DrawEvents().empty()) << "a second flush draws nothing";
}

// Pins down when a full bucket empties itself: 195 vertices still take a polygon, while 196 or
// more are drawn first. The size of the next polygon makes no difference, as 196 plus a triangle
// would be 199, the same total that 195 plus a quad is allowed to reach.
TEST_F(PolyBucketsTest, AFullBucketIsDrawnBeforeTheNextPolygon)
{
    struct Case
    {
        int quads, triangles; // polygons already in the bucket
        int corners;          // of the next one
        bool drawnEarly;
        int left; // vertices in the bucket afterwards
    };
    const Case cases[] = {
        {0, 65, 4, false, 199}, // 195 vertices take one more quad
        {49, 0, 4, true, 4},    // 196 are drawn first
        {49, 0, 3, true, 3},    {48, 0, 4, false, 196}, {0, 66, 3, true, 3}, // 198
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.quads << " quads, " << c.triangles << " triangles");
        PolyBucket* bucket = &TexPolyBuckets[BucketVariant(0, 1)][1];
        for (int i = 0; i < c.quads; ++i)
        {
            AddPoly(bucket, 1, 1, 4);
        }
        for (int i = 0; i < c.triangles; ++i)
        {
            AddPoly(bucket, 1, 1, 3);
        }
        // Taken before the extra polygon, because an early draw must hold exactly these vertices.
        // For 49 quads that is 196 vertices and 294 indices.
        int before = bucket->vertexCount;
        ResetRenderStates();
        // The bucket is one for polygons without fog, so switching fog on here makes an early draw
        // that touched the fog state visible in the log.
        SetFogEnable(1); // an early draw keeps the fog state in force
        DrawRecorderClearLog();
        AddPoly(bucket, 1, 1, c.corners);
        if (c.drawnEarly)
        {
            std::string draw = "list tex v" + std::to_string(before) + " i" +
                               std::to_string(3 * c.triangles + 6 * c.quads) + " f8";
            EXPECT_EQ(Events(), (Events_{"tex 1", draw}));
        }
        else
        {
            EXPECT_TRUE(Events().empty());
        }
        // After an early draw only the new polygon remains in the bucket, otherwise it is added to
        // the old count.
        EXPECT_EQ(bucket->vertexCount, c.left);
        // Empties the bucket again, since the next case fills the same one from zero.
        InitPolyBuckets();
    }

    // The colour buckets follow the same rule, unbinding the page first.
    ColourPolyBucket* colour = &ColourPolyBuckets[BucketVariant(0, 0)];
    for (int i = 0; i < 49; ++i)
    {
        AddColourPoly(colour, 0, 4);
    }
    // Binds a page so that the early draw has something to unbind. Without it "tex none" might not
    // be logged.
    SetTexturePage(3);
    DrawRecorderClearLog();
    AddColourPoly(colour, 0, 3);
    EXPECT_EQ(Events(), (Events_{"tex none", "atest 0", "list colour v196 i294 f12", "atest 1"}));
    EXPECT_EQ(colour->vertexCount, 3);
}

// These buckets behave differently from the others when full: a reservation returns null and
// nothing is drawn, so the caller has to cope with a refusal.
TEST_F(PolyBucketsTest, EnvironmentBucketsRefusePolygonsPastTheirLimit)
{
    struct Case
    {
        int triangles; // already in the bucket
        int corners;
        bool taken;
    };
    const Case cases[] = {
        {1332, 4, true},  // 3996 vertices take a quad, filling the bucket
        {1332, 3, true},  // or a triangle
        {1333, 3, false}, // 3999 refuse
        {1333, 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.triangles);
        DrawRecorderClearLog();
        // The second half of the array belongs to the second environment page, as the environment
        // flush test shows.
        EnvPolyBucket* bucket = &EnvPolyBuckets[BUCKET_VARIANTS + 2];
        for (int i = 0; i < c.triangles; ++i)
        {
            // Only the reservations matter here, so the corners are left unwritten.
            ASSERT_NE(ReserveEnvPolyBucket(bucket, 3), nullptr);
        }
        EXPECT_EQ(ReserveEnvPolyBucket(bucket, c.corners) != nullptr, c.taken);
        EXPECT_TRUE(Events().empty()) << "environment buckets are never drawn early";
        FlushEnvBuckets();
        EXPECT_NE(ReserveEnvPolyBucket(bucket, c.corners), nullptr) << "a flush empties it";
        // The line above put a polygon into the bucket again, which would upset the next case's
        // count.
        InitPolyBuckets();
    }
    // A bucket holding 3997 vertices refuses further polygons until it is flushed.
    EnvPolyBucket* bucket = &EnvPolyBuckets[0];
    // 999 quads make 3996 vertices, the highest count reached here that still accepts a polygon.
    for (int i = 0; i < 999; ++i)
    {
        ReserveEnvPolyBucket(bucket, 4);
    }
    ReserveEnvPolyBucket(bucket, 3); // 3999
    EXPECT_EQ(ReserveEnvPolyBucket(bucket, 3), nullptr);
    // The refused reservation must leave the count as it was.
    EXPECT_EQ(bucket->vertexCount, 3999);
}

TEST_F(PolyBucketsTest, FlushDrawsColourBucketsThenPagesByFogAndClipping)
{
    // The buckets are filled in a jumbled order on purpose, so the order in the log can only come
    // from the flush.
    AddColourPoly(&ColourPolyBuckets[BucketVariant(1, 1)], 1, 3);
    AddColourPoly(&ColourPolyBuckets[BucketVariant(0, 0)], 0, 3);
    AddPoly(&TexPolyBuckets[BucketVariant(0, 1)][3], 3, 1, 3);
    AddPoly(&TexPolyBuckets[BucketVariant(1, 1)][1], 1, 1, 3);
    AddPoly(&TexPolyBuckets[BucketVariant(0, 0)][1], 1, 0, 4);
    AddPoly(&TexPolyBuckets[BucketVariant(1, 0)][1], 1, 0, 3);
    FlushPolyBuckets();
    // Untextured buckets come first, then the pages in rising order. Within a page the buckets
    // without fog precede those with fog, and unclipped ones precede clipped ones. States are
    // logged only when they change, so page 1 is bound once for its three draws and fog is
    // switched on once for two of them.
    EXPECT_EQ(Events(), (Events_{
                            "tex none", "atest 0", "list colour v3 i3 f12", "atest 1", // fog off
                            "fog 1", "atest 0", "list colour v3 i3 f8", "atest 1", // fog, clipped
                            "fog 0", "tex 1", "list tex v4 i6 f12",                // page 1
                            "fog 1", "list tex v3 i3 f12",                         //
                            "list tex v3 i3 f8",                                   //
                            "fog 0", "tex 3", "list tex v3 i3 f8",                 // page 3
                        }));
}

// The blend factors are both one, so the source is added to what is there. Depth writes are off
// during the flush, and both settings are put back at the end.
TEST_F(PolyBucketsTest, EnvironmentFlushDrawsAdditivelyWithoutZWrites)
{
    ReserveEnvPolyBucket(&EnvPolyBuckets[BUCKET_VARIANTS + BucketVariant(0, 0)], 3);
    ReserveEnvPolyBucket(&EnvPolyBuckets[BucketVariant(1, 1)], 4);
    FlushEnvBuckets();
    // Pages 312 and 313 are the two environment pages that SetUp loads. The polygon for page 313
    // was reserved first but is drawn second, so the order follows the array. The fogged quad goes
    // out with fog on, and fog is off again before the triangle.
    EXPECT_EQ(Events(), (Events_{
                            "zwrite 0",
                            "blend 1",
                            "src " + std::to_string(DRAW_BLEND_ONE),
                            "dest " + std::to_string(DRAW_BLEND_ONE),
                            "tex 312",
                            "fog 1",
                            "list tex v4 i6 f8",
                            "tex 313",
                            "fog 0",
                            "list tex v3 i3 f12",
                            "blend 0",
                            "zwrite 1",
                        }));
}

// Puts one polygon into each of the three kinds of bucket, then checks that neither flush draws
// anything. The buckets are also flushed after FreePolyBuckets, which must leave them in a state
// the flushes accept.
TEST_F(PolyBucketsTest, InitEmptiesEveryBucket)
{
    AddPoly(&TexPolyBuckets[3][326], 326, 1, 4);
    AddColourPoly(&ColourPolyBuckets[2], 1, 3);
    ReserveEnvPolyBucket(&EnvPolyBuckets[7], 4);
    InitPolyBuckets();
    FreePolyBuckets();
    FlushPolyBuckets();
    FlushEnvBuckets();
    EXPECT_TRUE(DrawEvents().empty());
}

TEST_F(PolyBucketsTest, SortedListDrawsBackToFrontAndTiesLastQueuedFirst)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<float, float>> entries; // depth and bias; the id is the index + 1
        std::vector<uint32_t> order;
    };
    // The sort key is depth plus bias. In the bias case 900 + 200 = 1100 lies beyond 1000, so
    // entry 2 is drawn first. A bias of -100 on depth 50 gives -50, which is still drawn, after
    // everything else. 4000 + 100 passes the far distance of 4096 and is dropped, while 4095 is
    // kept.
    const Case cases[] = {
        {"far to near", {{100, 0}, {3000, 0}, {2000, 0}}, {2, 3, 1}},
        {"one depth slot, last queued first", {{1000.0f, 0}, {1000.1f, 0}, {500, 0}}, {2, 1, 3}},
        {"bias moves an entry", {{1000, 0}, {900, 200}}, {2, 1}},
        {"in front of the eye draws last", {{50, -100}, {10, 0}, {3000, 0}}, {3, 2, 1}},
        {"at or past far is dropped", {{4096, 0}, {4000, 100}, {5000, 0}, {4095, 0}}, {4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ResetSortedPolys();
        for (size_t i = 0; i < c.entries.size(); ++i)
        {
            ASSERT_NE(AddSorted(c.entries[i].first, static_cast<uint32_t>(i + 1), SEMI_ALPHA,
                                c.entries[i].second),
                      nullptr);
        }
        DrawRecorderClearLog();
        DrawSortedPolys();
        EXPECT_EQ(DrawnIds(), c.order);
        // The list stays filled: drawing again draws the same.
        DrawRecorderClearLog();
        DrawSortedPolys();
        EXPECT_EQ(DrawnIds(), c.order);
    }
    // With an empty list not even the blend and depth write states are touched.
    ResetSortedPolys();
    DrawRecorderClearLog();
    DrawSortedPolys();
    EXPECT_TRUE(Events().empty());
}

TEST_F(PolyBucketsTest, SortedEntriesSetTheirBlendMode)
{
    AddSorted(4000, 1, SEMI_ALPHA);
    AddSorted(3000, 2, SEMI_ADD);
    AddSorted(2000, 3, SEMI_SUB);
    AddSorted(1000, 4, 7); // any other mode darkens as SEMI_SUB does
    // The last entry changes format, page, fog and blend mode at once, so the log shows what each
    // of them switches.
    AddSorted(500, 5, SEMI_ALPHA, 0.0f, -1)->fog = 1;
    DrawSortedPolys();
    auto n = [](int v) { return std::to_string(v); };
    // The darkening entries log no "aop" or "aref" because the additive entry before them already
    // set the values they need. The untextured fan has the alpha test off just around its own
    // draw, and fog goes back to 0 at the end.
    EXPECT_EQ(Events(), (Events_{
                            "blend 1",
                            "zwrite 0", // the pass
                            "tex 3",
                            "aop " + n(DRAW_TOP_MODULATE),
                            "aref 0", // alpha
                            "src " + n(DRAW_BLEND_SRC_ALPHA),
                            "dest " + n(DRAW_BLEND_INV_SRC_ALPHA),
                            "fan tex v4 f8", //
                            "aop " + n(DRAW_TOP_SELECT_ARG1),
                            "aref 128", // additive
                            "src " + n(DRAW_BLEND_ONE),
                            "dest " + n(DRAW_BLEND_ONE),
                            "fan tex v4 f8", //
                            "src " + n(DRAW_BLEND_ZERO),
                            "dest " + n(DRAW_BLEND_INV_SRC_COLOUR), // sub
                            "list tex v8 i12 f8", // both darkening entries in one draw
                            "tex none",
                            "fog 1",
                            "aop " + n(DRAW_TOP_MODULATE),
                            "aref 0", // untextured
                            "src " + n(DRAW_BLEND_SRC_ALPHA),
                            "dest " + n(DRAW_BLEND_INV_SRC_ALPHA),
                            "atest 0",
                            "fan colour v4 f8",
                            "atest 1",
                            "fog 0",
                        }));
}

TEST_F(PolyBucketsTest, UntexturedSortedEntriesDrawTheirOwnCornersInDepthOrder)
{
    // Corners of the shorter kind at their own stride; ids in the diffuse colours.
    auto addColour = [](float depth, uint32_t id, int corners)
    {
        // Asking for no page must give an entry in the colour format, since the corners are then
        // written through colourVertices.
        SortedPoly* entry = AllocSortedPoly(POLY_FLAGS_UNCLIPPED, corners, -1, 0, SEMI_ADD);
        EXPECT_NE(entry, nullptr);
        EXPECT_EQ(entry->vertexFormat, DRAW_VERTEX_COLOUR);
        for (int i = 0; i < corners; ++i)
        {
            // x depends on the corner and y, z and the colours on the id, so a corner read at the
            // wrong stride or taken from another entry differs from the expected one.
            entry->colourVertices[i] = TLColourVertex{
                5.0f + 20.0f * i, 3.0f * id, 0.25f * id, 1.0f / depth, id, 0xFF000000u | id};
        }
        return entry;
    };
    // Depths of 100, 2000, 3000 and 1000 give the drawing order 2, 1, 3, 0. The textured entry
    // falls between untextured ones, which forces a change of format in the middle of the list.
    SortedPoly* entries[4] = {addColour(100.0f, 1, 4), AddSorted(2000.0f, 2, SEMI_ADD),
                              addColour(3000.0f, 3, 3), addColour(1000.0f, 4, 4)};
    EXPECT_EQ(entries[1]->vertexFormat, DRAW_VERTEX_TEXTURED);
    DrawSortedPolys();

    std::vector<DrawnTriangle> expected;
    for (int e : {2, 1, 3, 0}) // far to near
    {
        // The entries are read after the draw, which works because drawing leaves the list filled.
        const SortedPoly* entry = entries[e];
        TLVertex corners[4];
        for (int i = 0; i < entry->vertexCount; ++i)
        {
            corners[i] = entry->vertexFormat == DRAW_VERTEX_TEXTURED
                             ? entry->vertices[i]
                             : TLVertex{entry->colourVertices[i].x,
                                        entry->colourVertices[i].y,
                                        entry->colourVertices[i].z,
                                        entry->colourVertices[i].rhw,
                                        entry->colourVertices[i].diffuse,
                                        entry->colourVertices[i].specular,
                                        0.0f,
                                        0.0f};
        }
        AddFan(&expected, entry->vertexFormat, corners, entry->vertexCount);
    }
    EXPECT_TRUE(SameTriangles(DrawnTriangles(), expected));
    // Untextured draws go without the alpha test, whatever they are batched as.
    EXPECT_EQ(Events().front(), "blend 1");
    std::vector<std::string> events = Events();
    for (size_t i = 0; i < events.size(); ++i)
    {
        if (events[i].find(" colour ") != std::string::npos)
        {
            // The checks below read the events on both sides, so a draw at index 0 has to stop the
            // test first.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(events[i - 1], "atest 0");
            EXPECT_EQ(events[i + 1], "atest 1");
        }
    }
}

// Checks which differences split a run of neighbours into separate draws. A run must agree in
// page, fog, blend and vertex format, whereas clipping may differ. A run of one is drawn as a fan
// and a longer one as an indexed list.
TEST_F(PolyBucketsTest, NeighboursInDepthOrderWithTheSameStatesShareOneDraw)
{
    struct Entry
    {
        float depth;
        int page, fog, semi;
    };
    struct Case
    {
        const char* what;
        std::vector<Entry> entries; // queued in this order, ids 1, 2, ...
        std::vector<std::string> draws;
    };
    // Each entry is a quad, so three in a run make 12 vertices and 18 indices. Modes 2 and 5 share
    // a draw because both darken. In the last case the depth order alternates between pages 1 and
    // 3, so no two neighbours can be joined although each page has two entries.
    const Case cases[] = {
        {"one page, fog and blend",
         {{300, 3, 0, 0}, {200, 3, 0, 0}, {100, 3, 0, 0}},
         {"list tex v12 i18 f8"}},
        {"a lone entry stays a fan", {{300, 3, 0, 0}}, {"fan tex v4 f8"}},
        {"the page breaks a run",
         {{300, 3, 0, 0}, {200, 1, 0, 0}, {100, 1, 0, 0}},
         {"fan tex v4 f8", "list tex v8 i12 f8"}},
        {"fog breaks a run", {{300, 3, 0, 0}, {200, 3, 1, 0}}, {"fan tex v4 f8", "fan tex v4 f8"}},
        {"the blend breaks a run",
         {{300, 3, 0, 0}, {200, 3, 0, 1}},
         {"fan tex v4 f8", "fan tex v4 f8"}},
        {"every darkening mode blends alike",
         {{300, 3, 0, 2}, {200, 3, 0, 5}},
         {"list tex v8 i12 f8"}},
        {"the vertex format breaks a run",
         {{300, 3, 0, 0}, {200, -1, 0, 0}, {100, -1, 0, 0}},
         {"fan tex v4 f8", "list colour v8 i12 f8"}},
        {"runs follow depth, not queue order",
         {{100, 3, 0, 0}, {300, 3, 0, 0}, {200, 1, 0, 0}, {400, 1, 0, 0}},
         {"fan tex v4 f8", "fan tex v4 f8", "fan tex v4 f8", "fan tex v4 f8"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ResetSortedPolys();
        // Puts the states back to the same starting point, so one case cannot influence the next.
        ResetRenderStates();
        std::vector<std::pair<float, uint32_t>> byDepth;
        for (size_t i = 0; i < c.entries.size(); ++i)
        {
            const Entry& e = c.entries[i];
            SortedPoly* entry =
                AddSorted(e.depth, static_cast<uint32_t>(i + 1), e.semi, 0.0f, e.page);
            ASSERT_NE(entry, nullptr);
            entry->fog = e.fog;
            byDepth.push_back({e.depth, static_cast<uint32_t>(i + 1)});
        }
        DrawRecorderClearLog();
        DrawSortedPolys();
        EXPECT_EQ(DrawEvents(), c.draws);
        // Still every entry, back to front.
        std::sort(byDepth.begin(), byDepth.end(), [](auto a, auto b) { return a.first > b.first; });
        // The expected ids come from sorting the depths separately, which catches an entry lost or
        // reordered while batching.
        std::vector<uint32_t> order;
        for (const auto& d : byDepth)
        {
            order.push_back(d.second);
        }
        EXPECT_EQ(DrawnIds(), order);
    }

    // An unclipped entry joins a clipped run, which stays clipped.
    ResetSortedPolys();
    // AddSorted queues entries as clipped, so the flag is overwritten afterwards to get an
    // unclipped one.
    AddSorted(300, 1)->flags = static_cast<int32_t>(POLY_FLAGS_UNCLIPPED);
    AddSorted(200, 2);
    DrawRecorderClearLog();
    DrawSortedPolys();
    EXPECT_EQ(DrawEvents(), (Events_{"list tex v8 i12 f8"}));
    ResetSortedPolys();
    AddSorted(300, 1)->flags = static_cast<int32_t>(POLY_FLAGS_UNCLIPPED);
    AddSorted(200, 2)->flags = static_cast<int32_t>(POLY_FLAGS_UNCLIPPED);
    DrawRecorderClearLog();
    DrawSortedPolys();
    // Flags 12 appear only when the whole run is unclipped. One clipped member is enough to turn
    // the call into 8, as the mixed run above shows.
    EXPECT_EQ(DrawEvents(), (Events_{"list tex v8 i12 f12"}));
}

// Covers the limits on the number of entries and on the corners of each entry, both when it is
// allocated and when it is drawn.
TEST_F(PolyBucketsTest, TheSortedListRefusesPastItsSize)
{
    for (int i = 0; i < SORTED_POLY_COUNT; ++i)
    {
        // The depths repeat every 1000 entries and stay between 100 and 1099, inside the far
        // distance.
        ASSERT_NE(AddSorted(100.0f + i % 1000, 1), nullptr) << i;
    }
    EXPECT_EQ(AddSorted(100.0f, 2), nullptr);
    EXPECT_EQ(SortedPolyList.count, SORTED_POLY_COUNT);
    ResetSortedPolys();
    // Allocation refuses bad corner counts, so these are written in afterwards. Drawing has to
    // check the count again and skip both entries without losing the good one.
    AddSorted(100.0f, 1)->vertexCount = 5000;
    AddSorted(200.0f, 2)->vertexCount = 0;
    AddSorted(300.0f, 3);
    DrawRecorderClearLog();
    DrawSortedPolys();
    EXPECT_EQ(DrawnIds(), (std::vector<uint32_t>{3})) << "counts spoilt after allocation";
    ResetSortedPolys();
    // Only three or four corners are accepted, so 5 and 2 fall just outside the range on either
    // side.
    EXPECT_EQ(AllocSortedPoly(POLY_FLAGS_CLIPPED, 5, 3, 0, SEMI_ADD), nullptr);
    EXPECT_EQ(AllocSortedPoly(POLY_FLAGS_CLIPPED, 2, 3, 0, SEMI_ADD), nullptr);
    EXPECT_NE(AllocSortedPoly(POLY_FLAGS_CLIPPED, 3, 3, 0, SEMI_ADD), nullptr);
}

namespace
{
// A camera at the origin looking along +z with the lens folded into the view matrix.
void LookDownZ(float lens)
{
    // The lens scales x and y but not z, so a point lands at x * lens / z + 320 across and y *
    // lens / z + 240 down.
    ViewMatrix = Matrix{{lens, 0, 0}, {0, lens, 0}, {0, 0, 1}};
    ViewPosition = Vector{0, 0, 0};
    RenderSettings.ScreenCentreX = 320.0f;
    RenderSettings.ScreenCentreY = 240.0f;
}

SemiPoly* QueueSemi(int semi, int page, int fog, float z, uint32_t diffuse)
{
    SemiPoly* s = AllocSemiPoly();
    // Null from a full queue is returned to the caller unchanged.
    if (s)
    {
        s->vertexCount = 3;
        s->texturePage = page;
        s->fog = fog;
        s->semiMode = semi;
        for (int i = 0; i < 3; ++i)
        {
            s->positions[i] = Vector{10.0f * i, -5.0f * i, z};
            // Position, z and rhw are left at 0, because the flush works them out from the world
            // positions. Only colours, u and v are carried over from here.
            s->vertices[i] = TLVertex{0, 0, 0, 0, diffuse, 0x80000000, 0.25f * i, 0.5f};
        }
    }
    return s;
}
} // namespace

// One flush handles both kinds of queued polygon: the SEMI_NOW one is drawn at once, and the
// additive one is projected into the sorted list, where it waits for DrawSortedPolys.
TEST_F(PolyBucketsTest, QueuedWorldPolygonsAreProjectedForEachView)
{
    LookDownZ(512.0f);
    // The page number carries an extra high bit, and the expected bind of page 3 shows that it
    // does not reach the texture lookup.
    QueueSemi(SEMI_NOW, 3 | 0x10000, 1, 200.0f, 0x11223344);
    QueueSemi(SEMI_ADD, 1, 0, 400.0f, 0x55667788);
    FlushSemiPolys();
    EXPECT_EQ(Events(), (Events_{"tex 3", "fog 1", "fan tex v3 f8", "fog 0"}));
    std::vector<DrawRecord> fans = DrawRecorderCalls(DRAW_CALL_DRAW_PRIMITIVE);
    ASSERT_EQ(fans.size(), 1u);
    const TLVertex* now = fans[0].Vertices();
    // Corner 1 is at (10, -5, 200), so with a lens of 512 it lands at 25.6 + 320 = 345.6 across
    // and -12.8 + 240 = 227.2 down.
    EXPECT_FLOAT_EQ(now[1].x, 10.0f * 512.0f / 200.0f + 320.0f);
    EXPECT_FLOAT_EQ(now[1].y, -5.0f * 512.0f / 200.0f + 240.0f);
    EXPECT_FLOAT_EQ(now[1].rhw, 1.0f / 200.0f);
    EXPECT_FLOAT_EQ(now[1].z, DepthBufferZ(200.0f));
    EXPECT_EQ(now[1].diffuse, 0x11223344u);

    ASSERT_EQ(SortedPolyList.count, 1);
    const SortedPoly& queued = SortedPolyList.entries[0];
    EXPECT_EQ(queued.flags, static_cast<int32_t>(POLY_FLAGS_CLIPPED));
    EXPECT_EQ(queued.vertexCount, 3);
    EXPECT_EQ(queued.semiMode, SEMI_ADD);
    EXPECT_EQ(queued.depthBias, 0.0f);
    EXPECT_FLOAT_EQ(queued.vertices[2].x, 20.0f * 512.0f / 400.0f + 320.0f);
    EXPECT_FLOAT_EQ(queued.vertices[2].rhw, 1.0f / 400.0f);
    EXPECT_EQ(queued.vertices[2].diffuse, 0x55667788u);
    EXPECT_EQ(queued.vertices[2].specular, 0x80000000u);
    EXPECT_FLOAT_EQ(queued.vertices[2].u, 0.5f);

    // A second view projects them again into a fresh sorted list.
    LookDownZ(256.0f);
    // Only the sorted list is emptied. The world polygons stay queued after a flush, so the second
    // one projects them again, and corner 1 now lands at 12.8 + 320 = 332.8. Without this reset
    // the additive polygon would be in the list twice.
    ResetSortedPolys();
    DrawRecorderClearLog();
    FlushSemiPolys();
    EXPECT_FLOAT_EQ(DrawRecorderCalls(DRAW_CALL_DRAW_PRIMITIVE)[0].Vertices()[1].x,
                    10.0f * 256.0f / 200.0f + 320.0f);
    EXPECT_EQ(SortedPolyList.count, 1);
}

// A queued polygon without a page must be projected into the shorter vertex type, not into the
// textured one, and must still sort by depth among textured entries.
TEST_F(PolyBucketsTest, QueuedUntexturedPolygonsJoinTheSortedListAsColourCorners)
{
    LookDownZ(512.0f);
    QueueSemi(SEMI_ALPHA, -1, 0, 200.0f, 0x11223344);
    QueueSemi(SEMI_ALPHA, 1, 0, 400.0f, 0x55667788);
    FlushSemiPolys();
    ASSERT_EQ(SortedPolyList.count, 2);
    const SortedPoly& colour = SortedPolyList.entries[0];
    ASSERT_EQ(colour.vertexFormat, DRAW_VERTEX_COLOUR);
    for (int i = 0; i < 3; ++i)
    {
        const TLColourVertex& v = colour.colourVertices[i];
        EXPECT_FLOAT_EQ(v.x, 10.0f * i * 512.0f / 200.0f + 320.0f);
        EXPECT_FLOAT_EQ(v.y, -5.0f * i * 512.0f / 200.0f + 240.0f);
        EXPECT_FLOAT_EQ(v.rhw, 1.0f / 200.0f);
        EXPECT_FLOAT_EQ(v.z, DepthBufferZ(200.0f));
        EXPECT_EQ(v.diffuse, 0x11223344u);
        EXPECT_EQ(v.specular, 0x80000000u);
    }
    DrawRecorderClearLog();
    DrawSortedPolys();
    // The untextured polygon was queued first but is nearer, at 200 against 400, so it is drawn
    // last.
    EXPECT_EQ(DrawnIds(), (std::vector<uint32_t>{0x55667788, 0x11223344}));
    std::vector<DrawnTriangle> drawn = DrawnTriangles();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].format, DRAW_VERTEX_COLOUR);
    // Corner 2 is at x = 20 and depth 200, which gives 51.2 + 320 = 371.2.
    EXPECT_FLOAT_EQ(drawn[1].corners[2].x, 20.0f * 512.0f / 200.0f + 320.0f);
}

// Once the sorted list is full, a polygon that needs it is dropped, while a SEMI_NOW polygon is
// still drawn because it does not go through the list.
TEST_F(PolyBucketsTest, QueuedPolygonsDrawnAtOnceIgnoreAFullSortedList)
{
    LookDownZ(512.0f);
    for (int i = 0; i < SORTED_POLY_COUNT; ++i)
    {
        AddSorted(100.0f, 1);
    }
    QueueSemi(SEMI_ALPHA, 1, 0, 100.0f, 0x01);
    QueueSemi(SEMI_NOW, 1, 0, 100.0f, 0x02);
    SemiPoly* bad = QueueSemi(SEMI_NOW, 1, 0, 100.0f, 0x03);
    // Spoils the corner count after queueing, so the flush has to skip this polygon. Of the three
    // only the one with colour 2 may be drawn.
    bad->vertexCount = 9;
    FlushSemiPolys();
    EXPECT_EQ(DrawnIds(), (std::vector<uint32_t>{0x02}));
    EXPECT_EQ(SortedPolyList.count, SORTED_POLY_COUNT);

    ResetSemiPolys();
    // Counts the capacity of the world queue from empty: exactly SEMI_POLY_COUNT allocations
    // succeed and the next returns null.
    for (int i = 0; i < SEMI_POLY_COUNT; ++i)
    {
        ASSERT_NE(AllocSemiPoly(), nullptr);
    }
    EXPECT_EQ(AllocSemiPoly(), nullptr);
}

TEST_F(PolyBucketsTest, ColourPolygonsAreClippedAgainstTheCameraPlane)
{
    LookDownZ(512.0f);
    struct Case
    {
        const char* what;
        std::vector<float> depths;
        int drawn; // corners drawn, 0 for nothing
    };
    // A corner behind is replaced by the crossing points on its two edges, so 3 + 2 = 5 corners
    // are drawn. When the following neighbour is at 10, nearer than the near distance of 30, its
    // edge adds no crossing and 3 + 1 = 4 remain. A corner at depth 0 adds none either. Seven
    // corners are the most that are drawn, and eight give nothing.
    const Case cases[] = {
        {"all behind", {-10, -20, -30, -5}, 0},
        {"all in front", {100, 100, 100}, 3},
        {"one corner behind, neighbours beyond near", {100, 100, -50, 100}, 5},
        {"following neighbour inside near", {100, 100, -50, 10}, 4},
        {"corner on the camera plane", {100, 0, 100}, 3},
        {"seven corners", {100, 100, 100, 100, 100, 100, 100}, 7},
        {"eight corners", {100, 100, 100, 100, 100, 100, 100, 100}, 0},
        {"no corners", {}, 0},
    };
    const uint32_t colours[8] = {0xFF000000, 0x80FF0000, 0xFF0000FF, 0xFF00FF00,
                                 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<Vector> points;
        for (size_t i = 0; i < c.depths.size(); ++i)
        {
            points.push_back(Vector{static_cast<float>(i) * 10.0f, 5.0f, c.depths[i]});
        }
        DrawRecorderClearLog();
        DrawClippedColourPoly(points.data(), colours, static_cast<int>(points.size()));
        // A rejected polygon must leave the log empty, without even the alpha test being switched.
        if (c.drawn == 0)
        {
            EXPECT_TRUE(Events().empty());
            continue;
        }
        EXPECT_EQ(Events(), (Events_{"atest 0", "fan colour v" + std::to_string(c.drawn) + " f8",
                                     "atest 1"}));
    }

    // The crossing two thirds of the way from corner 1 to corner 2 takes each byte two thirds
    // (171 / 256) of the way, rounding toward minus infinity.
    Vector quad[4] = {{0, 0, 100}, {10, 0, 100}, {20, 0, -50}, {30, 0, 100}};
    DrawRecorderClearLog();
    DrawClippedColourPoly(quad, colours, 4);
    std::vector<DrawRecord> fans = DrawRecorderCalls(DRAW_CALL_DRAW_PRIMITIVE);
    ASSERT_EQ(fans.size(), 1u);
    const TLColourVertex* v = fans[0].ColourVertices();
    EXPECT_EQ(v[1].diffuse, 0x80FF0000u);
    // Alpha goes from 128 by 127 * 171 / 256, rounded down to 84, giving 212 or 0xD4. Red goes
    // from 255 by -170.3, rounded down to -171, giving 84 or 0x54. Blue rises from 0 to 170 or
    // 0xAA.
    EXPECT_EQ(v[2].diffuse, 0xD45400AAu);
    EXPECT_FLOAT_EQ(v[2].rhw, 1.0f) << "a point on the camera plane is projected at depth 1";
    // The crossing is at x = 10 + 10 * 2 / 3, and at depth 1 the lens multiplies it by the full
    // 512, which puts it far off the right of the screen.
    EXPECT_FLOAT_EQ(v[2].x, (10.0f + 10.0f * (100.0f / 150.0f)) * 512.0f + 320.0f);
    EXPECT_EQ(v[3].diffuse, 0xFF0054AAu) << "from corner 3 toward corner 2";
    // Corner 3 itself follows the two crossings unchanged, at 153.6 + 320 = 473.6.
    EXPECT_FLOAT_EQ(v[4].x, 30.0f * 512.0f / 100.0f + 320.0f);
}
