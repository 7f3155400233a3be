/*
 * Runs the world container through a level's life: creating and naming instances, loading objects
 * from files, building zone lists and bounds, and resetting between levels. The main fixture makes
 * a world with its own texture, material and render-context objects and publishes it through the
 * globals, so loading works without an engine root. Object files are written into a folder and
 * read back through the world's loader, which makes the file format part of what is checked. A
 * second fixture adds a headless device and a camera for the sky test.
 */
#include "world/env/Environment.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/NameKey.h"
#include "anim/AnimInstance.h"
#include "engine/EngineRoot.h"
#include "render/Camera.h"
#include "render/RenderContext.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "support/LogCapture.h"
#include "support/devices/DeviceFixtures.h"
#include "support/files/LooseFileFolder.h"
#include "tools/common/EvoWriter.h"
#include "world/Sky.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{
// A world made without the engine root, its objects read from a folder of
// object files through a render context of its own.
class EnvironmentTest : public ::testing::Test
{
protected:
    // The context is given the addresses of the texture and material managers, which are declared
    // before it and so already exist. It is published before the world is constructed, and the
    // world before the crate is set up.
    EnvironmentTest()
        : m_Folder("env"), m_Context(RenderContextSource{nullptr, &m_Textures, &m_Materials, nullptr, nullptr,
                                                         nullptr, nullptr, nullptr, nullptr, nullptr})
    {
        g_pWorldRenderContext = &m_Context;
        m_World = new CEnvironment(nullptr, &m_Textures, &m_Materials, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr);
        g_pEnvironment = m_World;
        m_Crate.SetDefaults(&m_Context);
        m_Crate.SetName("crate");
        m_Crate.m_BoxA.Set(FVEC3(-10, 0, -10), FVEC3(10, 20, 10));
        // The crate is a member of the fixture and dies with it, so it is marked to be kept while
        // the world clears its own objects.
        m_Crate.m_Flags |= EOFLAG_KEEP;
    }
    // The world is deleted here, ahead of the members, because its instances point at the crate
    // and it uses the managers. The globals are cleared after that, so they are still valid during
    // the deletion.
    ~EnvironmentTest() override
    {
        delete m_World;
        g_pEnvironment = nullptr;
        g_pWorldRenderContext = nullptr;
    }

    // Writes a file of the given levels and returns its path without the extension, which callers
    // leave off or replace. Each level's object name is overwritten with the title, in a copy of
    // the caller's list. The stream is a temporary, so the file is closed and complete before the
    // path is returned.
    std::string Object(const char* title, std::vector<EvoLevelSpec> levels)
    {
        for (EvoLevelSpec& level : levels)
            level.objectName = title;
        std::ofstream(m_Folder.Path() + "/" + title + ".evo", std::ios::binary) << WriteEvoFile(levels);
        return m_Folder.Path() + "/" + title;
    }

    static EvoLevelSpec Level(const char* node, int32_t type = OTYPE_ENV)
    {
        EvoLevelSpec level;
        level.nodeName = node;
        level.type = type;
        level.boxMin = FVEC3(-1, -1, -1);
        level.boxMax = FVEC3(1, 1, 1);
        return level;
    }

    // A null name asks the world to make one from the object's name and its running number.
    CEnvInstance* Make(const char* name, const FVEC3& at = FVEC3(0, 0, 0))
    {
        return m_World->CreateInstance(name, &m_Crate, nullptr, at, FVEC3(0, 0, 0), 0, 0);
    }

    // Builds the expected name from the object's name as it is stored, followed by the number in
    // decimal.
    std::string AutoName(int32_t number) { return std::string(m_Crate.GetName()) + std::to_string(number); }

    LooseFileFolder m_Folder;
    CTextureManager m_Textures;
    CMaterialManager m_Materials;
    CRenderContext m_Context;
    CEnvObject m_Crate;
    CEnvironment* m_World = nullptr;
};

TEST_F(EnvironmentTest, StartsEmptyWithItsDefaults)
{
    EXPECT_EQ(m_World->GetRenderOptions(), 163u);
    EXPECT_EQ(m_World->m_ViewCount, 0);
    EXPECT_FLOAT_EQ(m_World->m_FarDistanceFactor, 1.4f);
    EXPECT_FLOAT_EQ(m_World->m_RenderBlock[7], 1.0f);
    EXPECT_FLOAT_EQ(m_World->m_RenderBlock[18], 51200.0f);
    ASSERT_NE(g_pGlobalZoneInstance, nullptr);
    EXPECT_EQ(g_pGlobalZoneInstance->m_NameHash, GetNameKey("GlobalZone"));
    EXPECT_NE(g_pGlobalZone, nullptr);
    // No scenery has been placed, so the bounds fall back to 10000 in each direction; the global
    // zone's instance adds nothing to them.
    m_World->ComputeWorldBounds();
    EXPECT_EQ(m_World->m_BoundsMin, FVEC3(-10000, -10000, -10000));
    EXPECT_EQ(m_World->m_BoundsMax, FVEC3(10000, 10000, 10000));
}

// The number advances for each instance, whether or not its name was given, so automatic names can
// have gaps.
TEST_F(EnvironmentTest, AutomaticNamesSkipTheRunningNumberOfEveryInstance)
{
    for (int32_t i = 0; i < 3; i++)
        EXPECT_EQ(Make(nullptr)->m_NameHash, GetNameKey(AutoName(i).c_str()));
    Make("named");
    // Numbers 0 to 2 went to the first three and 3 was used up by the one called "named", so the
    // next automatic name ends in 4.
    EXPECT_EQ(Make(nullptr)->m_NameHash, GetNameKey(AutoName(4).c_str()));
    // The next number is taken: the name moves on to the one after.
    Make(AutoName(6).c_str());
    // The instance with the explicit name used up number 5, leaving 6 as the next. That name is
    // already taken by the explicit one, so the automatic name becomes 7.
    EXPECT_EQ(m_World->m_RunningNumber, 6);
    EXPECT_EQ(Make(nullptr)->m_NameHash, GetNameKey(AutoName(7).c_str()));
    // Seven instances were made in all: five with automatic names and two with given ones.
    EXPECT_EQ(m_World->m_SizeTotal, 7 * int32_t(sizeof(CEnvInstance)));
}

TEST_F(EnvironmentTest, LookUpsFindTheNewestAndSkipTheSecondaryList)
{
    // Names are compared through a hash that ignores case, so both spellings are the same name.
    // Duplicates are allowed, and the one made last hides the earlier one.
    CEnvInstance* older = Make("Box");
    CEnvInstance* newer = Make("BOX");
    EXPECT_EQ(m_World->FindInstance("box"), newer);
    EXPECT_NE(older, newer);
    const int32_t counted = g_EnvInstanceCount;
    // While the extra load is on, new instances go to the secondary list. Lookups do not search it
    // and the global count does not rise.
    m_World->SetExtraLoad(1);
    Make("extra");
    m_World->SetExtraLoad(0);
    EXPECT_EQ(m_World->FindInstance("extra"), nullptr);
    EXPECT_EQ(g_EnvInstanceCount, counted);
    EXPECT_EQ(m_World->FindInstanceByHash(GetNameKey("box")), newer);
    EXPECT_EQ(m_World->FindInstance("nothing"), nullptr);
}

TEST_F(EnvironmentTest, BoundsLie100BeyondTheStaticScenery)
{
    Make("a", FVEC3(100, 0, 0));
    Make("b", FVEC3(-50, 10, 0));
    CEnvInstance* unit = Make("unit", FVEC3(5000, 0, 0));
    // Kind 1 is not static scenery, so the instance at x 5000 must not stretch the bounds.
    unit->m_Kind = 1;
    m_World->ComputeWorldBounds();
    // The crate spans 10 to each side and 0 to 20 in height. The lowest x is -50 - 10 - 100 = -160
    // and the highest 100 + 10 + 100 = 210; in height, 0 - 100 = -100 and 10 + 20 + 100 = 130.
    EXPECT_EQ(m_World->m_BoundsMin, FVEC3(-160, -100, -110));
    EXPECT_EQ(m_World->m_BoundsMax, FVEC3(210, 130, 110));
}

// Each of the other three fails one condition: the child has a parent, one carries the
// hierarchical flag and one has a kind that does not count as static.
TEST_F(EnvironmentTest, ZoneListTakesStaticRootsOnly)
{
    CEnvInstance* root = Make("root");
    CEnvInstance* child = Make("child");
    root->AttachChild(child);
    Make("flagged")->m_Flags |= EIFLAG_HIERARCHICAL;
    Make("driven")->m_Kind = 7;
    m_World->BuildZoneList();
    ASSERT_EQ(m_World->m_ZoneCount, 1u);
    EXPECT_EQ(m_World->m_ppZones[0], root);
}

TEST_F(EnvironmentTest, CheckParentsHangsHierarchicalInstancesUnderTheTopAncestor)
{
    CEnvInstance* top = Make("top");
    CEnvInstance* middle = Make("middle");
    CEnvInstance* low = Make("low");
    CEnvInstance* orphan = Make("orphan");
    top->AttachChild(middle);
    middle->AttachChild(low);
    // Only the lowest instance is flagged, so it moves from the middle one to the top, while the
    // middle one stays where it is.
    low->m_Flags |= EIFLAG_HIERARCHICAL;
    orphan->m_Flags |= EIFLAG_HIERARCHICAL;
    LogCapture log;
    m_World->CheckParents();
    EXPECT_EQ(low->m_pParent, top);
    // An instance flagged as hierarchical but without a parent has nothing to hang under; it is
    // reported and remains a root.
    EXPECT_EQ(orphan->m_pParent, nullptr);
    EXPECT_TRUE(log.Contains("has no parent, error..."));
}

// With a folder, the name is folder, backslash, level name, dot and extension. The load file uses
// the same folder with its own base name.
TEST_F(EnvironmentTest, LevelFileNamesWithAndWithoutAFolder)
{
    m_World->SetLevelNames("Tarvel01", "", "Tarvel01_load");
    EXPECT_STREQ(m_World->GetLevelFileName("env"), "Tarvel01.env");
    m_World->SetLevelNames("Tarvel01", "Levels\\Tarvel", "Tarvel01_load");
    EXPECT_STREQ(m_World->GetLevelFileName("env"), "Levels\\Tarvel\\Tarvel01.env");
    EXPECT_STREQ(m_World->GetLoadFileName("FAS"), "Levels\\Tarvel\\Tarvel01_load.FAS");
    // Null is accepted for the folder and the load name, and the folder set before must not linger
    // in the result.
    m_World->SetLevelNames("Tarvel01", nullptr, nullptr);
    EXPECT_STREQ(m_World->GetLevelFileName("oct"), "Tarvel01.oct");
}

TEST_F(EnvironmentTest, ObjectsLoadOnceAndAreFoundByFileName)
{
    const std::string crate = Object("barrel", {Level("ROOT_OBJECT"), Level("LID")});
    CEnvObject* loaded = m_World->LoadEvoObject(OTYPE_ENV, crate.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(m_World->m_pObjects, loaded);
    // A type of -1 accepts the object already loaded, whatever its type, so the file is not read
    // again.
    EXPECT_EQ(m_World->LoadEvoObject(-1, crate.c_str()), loaded);
    // The search drops the folder and the extension and ignores case, so a path that does not
    // exist on disk still finds the object.
    EXPECT_EQ(m_World->FindObjectByFileName("some\\folder\\BARREL.pi2"), loaded);
    EXPECT_EQ(m_World->FindObjectByHash(GetNameKey("barrel")), loaded);
    // A file that cannot be found gives null, and so does type 7 even though its file is there and
    // already loaded.
    EXPECT_EQ(m_World->LoadEvoObject(OTYPE_TRANSFORMANIM, (m_Folder.Path() + "/missing").c_str()), nullptr);
    EXPECT_EQ(m_World->LoadEvoObject(7, crate.c_str()), nullptr);
}

// A file whose object is named otherwise (as the crow's "BIRD_STATIC" in
// "bird01") is read once all the same: asked for again by the file's name,
// it is the object already loaded, not another copy in the list.
TEST_F(EnvironmentTest, AnObjectNamedOtherThanItsFileIsFoundByTheFileName)
{
    // This file is written by hand because the Object helper would replace the object's name with
    // the file's title, and the two have to differ here.
    EvoLevelSpec root = Level("ROOT_OBJECT");
    root.objectName = "BIRD_STATIC";
    std::ofstream(m_Folder.Path() + "/bird01.evo", std::ios::binary) << WriteEvoFile({root});
    const std::string bird = m_Folder.Path() + "/bird01.pi2";
    // The path ends in .pi2 although the file on disk is an .evo: the loader exchanges the
    // extension. The later lookups must find the object by file name, since its own name gives a
    // different hash.
    CEnvObject* loaded = m_World->FindOrLoadObject(-1, bird.c_str(), 1, nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(m_World->FindObjectByFileName("bird01.pi2"), loaded);
    EXPECT_EQ(m_World->FindOrLoadObject(-1, bird.c_str(), 1, nullptr), loaded);
    EXPECT_EQ(m_World->LoadEvoObject(-1, (m_Folder.Path() + "/bird01").c_str()), loaded);
    EXPECT_EQ(loaded->m_pNextObject, nullptr) << "the file was read once";
}

// Three levels become three instances: the first is the parent and the other two are its children.
TEST_F(EnvironmentTest, LandscapesMakeOneInstancePerLevelUnderTheFirst)
{
    const std::string tile = Object("tile", {Level("GROUND", OTYPE_LANDSCAPE), Level("ROCK", OTYPE_LANDSCAPE),
                                             Level("HUT", OTYPE_LANDSCAPE)});
    CEnvInstance* first = nullptr;
    ASSERT_EQ(m_World->LoadLandscape(OTYPE_LANDSCAPE, (tile + ".pi2").c_str(), 1, &first), 1);
    ASSERT_NE(first, nullptr);
    // Kind 11 is among the kinds that count as a static root.
    EXPECT_EQ(first->m_Kind, 11);
    ASSERT_NE(first->m_pFirstChild, nullptr);
    EXPECT_NE(first->m_pFirstChild->m_pNextSibling, nullptr);
    EXPECT_EQ(first->m_pObject, m_World->m_pObjects);
    // The first instance is named after the object with "-0" appended, so it can be looked up
    // without keeping the pointer.
    const std::string name = std::string(m_World->m_pObjects->GetName()) + "-0";
    EXPECT_EQ(m_World->FindInstance(name.c_str()), first);
    EXPECT_EQ(m_World->LoadEvoObject(OTYPE_LANDSCAPE, tile.c_str()), m_World->m_pObjects);

    const std::string object = Object("prop", {Level("ROOT_OBJECT")});
    // The file holds a level that is not of the landscape type, so it is refused with 0.
    EXPECT_EQ(m_World->LoadLandscape(OTYPE_LANDSCAPE, (object + ".pi2").c_str(), 1, &first), 0);
}

TEST_F(EnvironmentTest, ShutDownResetEmptiesTheLevelAndLoadingResetKeepsObjects)
{
    const std::string crate = Object("barrel", {Level("ROOT_OBJECT")});
    CEnvObject* loaded = m_World->LoadEvoObject(OTYPE_ENV, crate.c_str());
    Make("a");
    Make("b");
    // Shutting down removes the instances and the global zone but not the loaded objects. The
    // loading reset makes a new global zone and starts the running number at 0, so automatic names
    // of the next level begin afresh.
    m_World->ResetOnShutDown();
    EXPECT_EQ(m_World->m_pInstances, nullptr);
    EXPECT_EQ(g_pGlobalZoneInstance, nullptr);
    m_World->ResetOnLoading(nullptr, &m_Textures, &m_Materials, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr);
    EXPECT_NE(g_pGlobalZoneInstance, nullptr);
    EXPECT_EQ(m_World->FindObjectByFileName("barrel.pi2"), loaded);
    EXPECT_EQ(m_World->m_RunningNumber, 0);
    EXPECT_EQ(m_World->GetRenderOptions(), 163u);
}

// A loading reset puts the bounds and the view count back as the constructor
// leaves them, and returns the instances of a world that was not shut down
// first rather than dropping them with the list.
TEST_F(EnvironmentTest, LoadingResetWithoutShutDownReturnsTheInstances)
{
    const auto reset = [this]
    {
        m_World->ResetOnLoading(nullptr, &m_Textures, &m_Materials, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr);
    };
    // The first reset brings the world into the same state as the last one will, so the two live
    // counts can be compared exactly.
    reset();
    const uint32_t live = TrackedLiveCount();
    Make("a", FVEC3(500, 0, 0));
    // One instance goes into the secondary list so that the reset is shown to free both lists and
    // not just the main one.
    m_World->SetExtraLoad(1);
    Make("late");
    m_World->SetExtraLoad(0);
    m_World->ComputeWorldBounds();
    m_World->m_ViewCount = 3;
    // The position 500, half the box, 10, and the margin of 100 give 610, which proves that the
    // bounds had left their defaults before the reset.
    ASSERT_FLOAT_EQ(m_World->m_BoundsMax.x, 610.0f);
    ASSERT_GT(TrackedLiveCount(), live);
    reset();
    EXPECT_EQ(TrackedLiveCount(), live);
    EXPECT_EQ(m_World->m_pInstances, nullptr);
    EXPECT_EQ(m_World->m_pSecondary, nullptr);
    EXPECT_EQ(m_World->m_BoundsMin, FVEC3(-10000, -10000, -10000));
    EXPECT_EQ(m_World->m_BoundsMax, FVEC3(10000, 10000, 10000));
    EXPECT_EQ(m_World->m_ViewCount, 0);
    EXPECT_NE(g_pGlobalZoneInstance, nullptr);
}
TEST_F(EnvironmentTest, ObjectSwapsExchangeAndRestore)
{
    const std::string wreck = Object("wreck", {Level("ROOT_OBJECT")});
    CEnvInstance* instance = Make("car");
    EnvObjectSwap swap;
    // The last argument is the value that a swap returns when the record holds no object.
    InitEnvObjectSwap(&swap, wreck.c_str(), 7);
    ASSERT_NE(swap.object, nullptr);
    // The pointer is kept apart because the swap exchanges it: after the first call the record
    // holds the crate, and the second call uses that to put the crate back.
    CEnvObject* wreckObject = swap.object;
    EXPECT_EQ(SwapEnvInstanceObject(instance, &swap), 1);
    EXPECT_EQ(instance->m_pObject, wreckObject);
    EXPECT_EQ(SwapEnvInstanceObject(instance, &swap), 1);
    EXPECT_EQ(instance->m_pObject, &m_Crate);
    InitEnvObjectSwap(&swap, "", 7);
    EXPECT_EQ(swap.object, nullptr);
    // Without an object in the record the swap returns the 7 given above and leaves the instance
    // as it was.
    EXPECT_EQ(SwapEnvInstanceObject(instance, &swap), 7);
    EXPECT_EQ(instance->m_pObject, &m_Crate);
}

TEST_F(EnvironmentTest, NamedCountsAreReadPastAndStopAtTheEndOfTheirList)
{
    LogCapture log;
    // The text is a writable array, and the cursor is moved past the word, the count and that many
    // pairs of number and quoted name. It stops right behind the second pair, so the following
    // word is left for the next reader.
    char text[] = "Counts 2\n 5 \"five\"\n 6 \"six\"\n NEXT";
    char* cursor = text;
    EXPECT_EQ(CEnvironment::ReadNamedCounts(&cursor, "Level.env"), 1);
    EXPECT_STREQ(cursor, "\n NEXT");
    EXPECT_FALSE(log.Contains("Level.env")) << log.Text();
    // The announced count is far larger than the data. Reading has to end with the text, at its
    // closing zero, and still reports success.
    char huge[] = "NAMES 2000000000 1 \"one\"";
    cursor = huge;
    EXPECT_EQ(CEnvironment::ReadNamedCounts(&cursor, "Level.env"), 1);
    EXPECT_EQ(*cursor, 0);
    // The sections after a list that announces more than it holds are left
    // to their readers, and the file is named.
    char swallowing[] = "NAMES 2000000000 1 \"one\" 2 \"two\"\nRENDERSETTINGS Int1 7";
    // Here the list ends at a word where a number is due. The cursor stays in front of it, so the
    // section that follows is not swallowed, and the log gives both the announced count and the
    // two entries found.
    cursor = swallowing;
    EXPECT_EQ(CEnvironment::ReadNamedCounts(&cursor, "Level.env"), 1);
    EXPECT_STREQ(cursor, "\nRENDERSETTINGS Int1 7");
    EXPECT_TRUE(log.Contains("Level.env: the NAMES list announces 2000000000 entries and holds 2"))
        << log.Text();
}
} // namespace

// A skeleton read from an object file: three nodes stacked along y (no
// meshes), the root's transform block holding their rest pose.
TEST_F(EnvironmentTest, AnimatedInstancesPoseTheSkeletonOfTheirObjectFile)
{
    // The parent names chain the three levels. The transforms all go into the first level, in node
    // order, because the root holds the block for the whole skeleton.
    std::vector<EvoLevelSpec> levels = {Level("BIP01", OTYPE_TRANSFORMANIM),
                                        Level("BIP01 SPINE", OTYPE_TRANSFORMANIM),
                                        Level("BIP01 HEAD", OTYPE_TRANSFORMANIM)};
    const char* parents[] = {"ROOT", "BIP01", "BIP01 SPINE"};
    const float heights[] = {0.0f, 10.0f, 5.0f};
    for (int32_t i = 0; i < 3; i++)
    {
        levels[size_t(i)].nodeIndex = i;
        levels[size_t(i)].parentName = parents[i];
        // Heights are relative to the parent and the rotation is the identity quaternion, so the
        // nodes stand at 0, 10 and 10 + 5 = 15 above the root.
        levels[0].transforms.push_back(EvoNodeTransform{FVEC3(0, heights[i], 0), {0, 0, 0, 1}});
    }
    levels[0].hasTransform = true;
    // Fills the table of calls through which the world reaches animated instances; it is used
    // directly further down.
    InstallAnimatedInstanceCalls();
    const std::string path = Object("walker", levels);
    CEnvObject* figure = m_World->LoadEvoObject(OTYPE_TRANSFORMANIM, path.c_str());
    ASSERT_NE(figure, nullptr);

    CEnvInstance* placed =
        m_World->CreateAnimInstance("walker1", figure, nullptr, FVEC3(100, 0, 50), FVEC3(0, 0, 0), 2, 0);
    ASSERT_NE(placed, nullptr);
    ASSERT_TRUE(placed->m_State & EISTATE_ANIMATED);
    EXPECT_EQ(m_World->m_pInstances, placed);
    // The cast relies on the instance having been made by CreateAnimInstance; the state flag
    // checked above marks it as an animated one.
    CAnimInstance* walker = static_cast<CAnimInstance*>(placed);
    ASSERT_EQ(walker->GetJointCount(), 3);
    EXPECT_EQ(walker->m_pResources, &m_Context);
    walker->UpdatePose(0, 0);
    EXPECT_TRUE(walker->IsPoseValid());
    // Matrix 2 belongs to the head. It is in world space, so the placement adds 100 along x and 50
    // along z to the height of 15.
    const FVEC3 head = walker->GetWorldMatrices()[2].GetTranslation();
    EXPECT_NEAR(head.x, 100.0f, 1e-3f);
    EXPECT_NEAR(head.y, 15.0f, 1e-3f);
    EXPECT_NEAR(head.z, 50.0f, 1e-3f);

    // Moving the instance invalidates the pose; the next rebuild follows it.
    walker->SetPosition(FVEC3(0, 20, 0), 0);
    EXPECT_FALSE(walker->IsPoseValid());
    walker->UpdatePose(0, 0);
    // The spine stands 10 above the root, and the instance now stands at 20.
    EXPECT_NEAR(walker->GetWorldMatrices()[1].GetTranslation().y, 30.0f, 1e-3f);
    walker->UpdateAnimation();

    // The world reads the animation's flags and its posed levels through the
    // calls and the node-matrix slot the animation provides.
    EXPECT_EQ(g_AnimatedInstanceCalls.animationFlags(placed), walker->GetFlags());
    // The levels form a chain from the root, so the head is two steps down; its node index selects
    // the posed matrix in the next call.
    const CEnvObject* headLevel = figure->m_pNextLevel ? figure->m_pNextLevel->m_pNextLevel : nullptr;
    ASSERT_NE(headLevel, nullptr);
    ASSERT_EQ(headLevel->m_NodeIndex, 2);
    FVEC3 point;
    placed->TransformPoint(headLevel, FVEC3(0, 0, 0), point);
    EXPECT_NEAR(point.y, walker->GetWorldMatrices()[2].GetTranslation().y, 1e-3f);
    // The new height of 20 and the 15 of the stacked nodes give 35, so the point follows the
    // current pose and not the one from before the move.
    EXPECT_NEAR(point.y, 35.0f, 1e-3f);
}

// An object that is not a skeleton still gives a placed instance, refused as
// an animation with the reason.
TEST_F(EnvironmentTest, AnimatedInstanceOfAPlainObjectIsPlacedWithoutAPose)
{
    // A failed animation setup must not lose the instance. It keeps its position with no joints,
    // and the two updates have to cope with that empty skeleton.
    InstallAnimatedInstanceCalls();
    LogCapture log;
    CEnvInstance* placed =
        m_World->CreateAnimInstance("crate1", &m_Crate, nullptr, FVEC3(5, 6, 7), FVEC3(0, 0, 0), 0, 0);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->m_Matrix.GetTranslation(), FVEC3(5, 6, 7));
    CAnimInstance* instance = static_cast<CAnimInstance*>(placed);
    EXPECT_EQ(instance->GetJointCount(), 0);
    instance->UpdatePose(0, 0);
    instance->UpdateAnimation();
    EXPECT_TRUE(log.Contains("skeleton does not hold its nodes"));
}

namespace
{
// A world on the headless device, with the engine's camera.
class EnvironmentSkyTest : public HeadlessRenderTest
{
protected:
    // The base class comes first because the world needs its device, and the camera is published
    // before the world is made.
    void SetUp() override
    {
        HeadlessRenderTest::SetUp();
        m_pSavedCamera = g_pCamera;
        g_pCamera = &m_Camera;
        m_World = std::make_unique<CEnvironment>(&device, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    // Undoes the setup in reverse, so the world is released while the device and the camera it was
    // given still exist.
    void TearDown() override
    {
        m_World.reset();
        g_pCamera = m_pSavedCamera;
        HeadlessRenderTest::TearDown();
    }
    CCamera m_Camera;
    CCamera* m_pSavedCamera = nullptr;
    std::unique_ptr<CEnvironment> m_World;
};

TEST_F(EnvironmentSkyTest, RestoringASkyRecordSetsFogFarDistanceAndClearColour)
{
    SkySettings record;
    // Defaults fill the whole record, so the values set below are the ones the test depends on.
    CSky::SetDefaults(record);
    record.fogStart = 700.0f;
    record.fogStop = 4200.0f;
    // The fog group's noon key; values beyond a byte are held to it.
    record.colours[SKY_FOG][2] = CColour(1.0f, 0.5f, 2.0f, 1.0f);
    m_World->RestoreSky(record);
    uint32_t colour = 0;
    float start = 0, end = 0, density = 0;
    device.GetFog(&colour, &start, &end, &density);
    // The channels are alpha, red, green and blue. 1.0 gives FF, 0.5 * 255 = 127.5 is cut to 7F,
    // and the blue of 2.0 is held to FF.
    EXPECT_EQ(colour, 0xFFFF7FFFu);
    EXPECT_FLOAT_EQ(start, 700.0f);
    EXPECT_FLOAT_EQ(end, 4200.0f);
    EXPECT_FLOAT_EQ(density, 1.0f);
    // One record drives several targets: the clear colour follows the fog colour and the camera's
    // far distance follows the fog's end.
    EXPECT_EQ(device.GetClearColour(), 0xFFFF7FFFu);
    EXPECT_FLOAT_EQ(m_Camera.GetFarDistance(), 4200.0f);
    ASSERT_NE(m_World->m_pSky, nullptr);
    EXPECT_FLOAT_EQ(m_World->m_pSky->GetFogStart(), 700.0f);
    EXPECT_FLOAT_EQ(m_World->m_pSky->GetFogEnd(), 4200.0f);
    // The sky keeps its own colour, compared with a tolerance of one step per channel.
    EXPECT_TRUE(ColourNear(m_World->m_pSky->GetFogColour(), 0xFFFF7FFFu, 1));
}
} // namespace

// The rider is flagged as hierarchical and would normally be moved to the top ancestor. The
// connector mode exempts it, because its pose depends on the vehicle that is its direct parent.
TEST_F(EnvironmentTest, CheckParentsLeavesAnInstanceHungOnAConnectorBelowItsOwner)
{
    CEnvInstance* top = Make("top");
    CEnvInstance* vehicle = Make("vehicle");
    CEnvInstance* rider = Make("rider");
    top->AttachChild(vehicle);
    vehicle->AttachChild(rider);
    rider->m_Flags |= EIFLAG_HIERARCHICAL;
    rider->SetTransformMode(TRANSFORMMODE_CONNECTORRELATIVE, 0);
    m_World->CheckParents();
    EXPECT_EQ(rider->m_pParent, vehicle);
    EXPECT_EQ(vehicle->m_pFirstChild, rider);
}
