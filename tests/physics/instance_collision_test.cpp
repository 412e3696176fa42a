// A body dropped onto an instance stops on it: the instance's polygons, moved into the world and
// listed in the grid, are met by the physics step like the world's own.
#include "physics/contact_fixture.h"

#include "level/instances.h"
#include "render/render_settings.h"
#include "shell/byte_reader.h"
#include "tools/databuild/instance_files.h"

#include <cstring>

TEST_F(ContactTest, ABodyDroppedOntoAnInstanceRestsOnIt)
{
    static InstanceModel crate[1];
    // Put back even when an assertion ends the test early.
    struct Restore
    {
        int instanceFlag = RenderSettings.InstanceFlag;
        ~Restore()
        {
            FreeInstances();
            FreeCollisionPolys(crate[0].CollisionPolys);
            crate[0].CollisionPolys = nullptr;
            InstanceModelTable = {nullptr, 0};
            RenderSettings.InstanceFlag = instanceFlag;
        }
    } restore;
    memset(crate, 0, sizeof(crate));
    strcpy(crate[0].Name, "CRATE");
    // A crate 80 across and 70 high standing on the floor at y = 0.
    std::vector<uint8_t> ncp = BuildInstanceCollisionFile({"CRATE", {40, 35, 40}, 1});
    ByteReader r(ncp.data(), ncp.size());
    crate[0].CollisionPolys = LoadCollisionPolys(&r, &crate[0].CollisionPolyCount);
    ASSERT_EQ(crate[0].CollisionPolyCount, 5);
    InstanceModelTable = {crate, 1};
    InstanceFileRecord rec = {};
    strcpy(rec.name, "CRATE");
    rec.flags = INSTANCE_RGB_SET;
    rec.highPriority = 1;
    rec.position = {300.0f, 0.0f, 0.0f};
    rec.orientation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::vector<uint8_t> fin = EncodeInstanceFile({rec});
    ASSERT_EQ(LoadInstancesFromMemory(fin.data(), fin.size(), "test.fin"), 1);
    RenderSettings.InstanceFlag = 0;
    BuildInstanceCollision();
    ASSERT_EQ(InstanceCollisionPolys.Count, 5);
    LoadArena(1000.0f, 0.0f);
    AddGravity();
    RigidBody* onCrate = AddSphere(20.0f, 2.0f, {300.0f, -300.0f, 0.0f});
    RigidBody* beside = AddSphere(20.0f, 2.0f, {-300.0f, -300.0f, 0.0f});
    for (int i = 0; i < 300; ++i)
    {
        Step();
    }
    // The crate's top is at y = -70: the sphere rests on it, the other on the floor.
    EXPECT_NEAR(onCrate->Position.y, -90.0f, 3.0f);
    EXPECT_NEAR(onCrate->Position.x, 300.0f, 5.0f);
    EXPECT_NEAR(beside->Position.y, -20.0f, 3.0f);
}
