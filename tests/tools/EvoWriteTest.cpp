// The object tool writes a skeleton's joints, the names its nodes answer to
// and a body of skin boxes bound to the joints they name, as the game's
// object reader reads them back; a skin box naming no joint is refused
// without output.
#include "Tessaro3/Base/Hashes.h"
#include "render/RenderContext.h"
#include "render/mesh/SkinObject.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/LooseFileFolder.h"
#include "world/env/EnvObject.h"
#include "world/files/ObjectFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// Each test writes a description as text, runs the tool on it as a separate process and loads the
// result with the game's reader, so writer and reader are checked against each other through files
// in one folder.
class EvoWrite : public ::testing::Test
{
protected:
    // The context keeps pointers to the two managers, so they are declared before it: members are
    // built in declaration order and destroyed in reverse.
    EvoWrite()
        : context(RenderContextSource{nullptr, &textures, &materials, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr})
    {
    }
    ~EvoWrite() override
    {
        // Still null when a test expects refusal or stops before loading. The members outlive this
        // body, so the object is released while the context and managers exist.
        if (object)
        {
            object->Free();
            g_EnvObjectPool.Delete(&object);
        }
    }
    // The result is the raw status from std::system, so tests compare it with 0 and nothing else.
    // The tool's error output goes to a file that Errors reads back.
    int Run(const char* text)
    {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the tool starts.
        std::ofstream(dir + "/figure.evodesc") << text;
        const std::string command = BinaryDir() + "/tools/evowrite " + dir + "/figure.evodesc " + dir +
                                    "/figure.evo 2>" + dir + "/err";
        return std::system(command.c_str());
    }
    std::string Errors() const
    {
        std::ifstream in(dir + "/err");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Walks the m_pNextLevel chain from the root and compares hashes, not strings. The first match
    // wins; a null root or an unknown name gives null.
    static const CEnvObject* Node(const CEnvObject* root, const char* name)
    {
        for (const CEnvObject* level = root; level; level = level->m_pNextLevel)
            if (level->m_NodeHash == HashName(name))
                return level;
        return nullptr;
    }

    // Must stay ahead of dir, which is initialised from its path.
    LooseFileFolder folder{"evowrite"};
    const std::string dir = folder.Path();
    CTextureManager textures;
    CMaterialManager materials;
    CRenderContext context;
    CEnvObject* object = nullptr;
};

// BODY and its skin boxes must stay last: one test appends another box line to this text, and
// another replaces everything from the first box onward.
constexpr const char* kFigure = "object figure\n"
                                "level HIPS CONNECTOR\n"
                                "key HIPS\n"
                                "type 4\n"
                                "nodeindex 0\n"
                                "transform 0 95 0  0 0 0 1\n"
                                "transform 0 70 0  0 0 0 1\n"
                                "transform 0 0 0  0 0 0 1\n"
                                "mesh joint\n"
                                "level HEAD\n"
                                "parent HIPS\n"
                                "type 4\n"
                                "nodeindex 1\n"
                                "mesh joint\n"
                                "level BODY\n"
                                "parent HIPS\n"
                                "type 4\n"
                                "nodeindex 2\n"
                                "material 1 1 1 1  0 0 0 1  0  0 0 0 1\n"
                                "mesh skinbox -10 -10 -10 10 10 10 FF808080 HIPS\n"
                                "mesh skinbox -5 0 -5 5 20 5 FFC0A080 HEAD\n";
} // namespace

TEST_F(EvoWrite, JointsKeysAndSkinBoxesReadBackThroughTheObjectReader)
{
    ASSERT_EQ(Run(kFigure), 0) << Errors();
    // The reader is given a .pi2 name, while Run passes the tool figure.evo as its output path.
    object = LoadEvoObjectFile(OTYPE_TRANSFORMANIM, (dir + "/figure.pi2").c_str(), &context, 7, 0);
    ASSERT_NE(object, nullptr);
    const CEnvObject* hips = Node(object, "HIPS");
    ASSERT_EQ(hips, object) << "the root answers to its key";
    EXPECT_EQ(hips->m_MeshKind, MESHKIND_STATIC_ANIMATED);
    EXPECT_NE(hips->m_Flags & EOFLAG_CONNECTOR, 0u) << "named as a connector";
    const CEnvObject* head = Node(object, "HEAD");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->m_pParentLevel, hips) << "its parent found by the key";
    EXPECT_EQ(head->m_MeshKind, MESHKIND_STATIC_ANIMATED);
    const CEnvObject* body = Node(object, "BODY");
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->m_MeshKind, MESHKIND_SKINNED);
    ASSERT_NE(body->m_pSkin, nullptr);
    CSkinObject* skin = body->m_pSkin;
    // A box has 6 faces with 4 corners each, 24 vertices, so two boxes give 48.
    ASSERT_EQ(skin->GetVertexCount(), 48) << "two boxes";
    // Vertices keep the order of the box lines: 0 to 23 follow HIPS, joint 0, and 24 to 47 follow
    // HEAD, joint 1.
    for (int32_t v = 0; v < 48; v++)
        EXPECT_EQ(skin->GetLeadJoint(v), v < 24 ? 0 : 1) << v;
}

TEST_F(EvoWrite, ASkinBoxNamingNoJointIsRefused)
{
    std::string text = kFigure;
    text += "mesh skinbox 0 0 0 1 1 1 FF000000 TAIL\n";
    EXPECT_NE(Run(text.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/figure.evo"));
    EXPECT_NE(Errors().find("names no level"), std::string::npos) << Errors();
}

// A skin box shows its texture rectangle on every face but the one toward
// -z, which shows its front rectangle when it names one (a head's face on
// a character's front and plain skin round the rest); a box without one
// shows the same rectangle all round.
TEST_F(EvoWrite, ASkinBoxsFrontRectangleIsOnItsMinusZFaceAlone)
{
    std::string text = kFigure;
    // The search text matches the first box line, and the npos length drops both boxes, so the two
    // new lines are the body's whole mesh.
    text.replace(text.find("mesh skinbox -10"), std::string::npos,
                 "mesh skinbox -10 -10 -10 10 10 10 FF808080 uv 0 0 0.5 0.5 HIPS\n"
                 "mesh skinbox -5 0 -5 5 20 5 FFC0A080 uv 0.5 0.75 1 1 front 0.5 0 1 0.5 HEAD\n");
    ASSERT_EQ(Run(text.c_str()), 0) << Errors();
    object = LoadEvoObjectFile(OTYPE_TRANSFORMANIM, (dir + "/figure.pi2").c_str(), &context, 7, 0);
    ASSERT_NE(object, nullptr);
    const CEnvObject* body = Node(object, "BODY");
    ASSERT_TRUE(body && body->m_pSkin);
    CSkinObject* skin = body->m_pSkin;
    ASSERT_EQ(skin->GetVertexCount(), 48);
    const MESHVERTEX* v = skin->LockOutput();
    ASSERT_NE(v, nullptr);
    struct Rect
    {
        float u0, v0, u1, v1;
    };
    int32_t frontCorners = 0;
    for (int32_t i = 0; i < 48; ++i)
    {
        // Box normals lie along the axes, so z is about -1 on this face and about 0 or 1
        // elsewhere; -0.5 separates them with room for rounding. The first box names no front
        // rectangle, hence the index test.
        const bool front = i >= 24 && v[i].normal.z < -0.5f;
        const Rect r = i < 24  ? Rect{0.0f, 0.0f, 0.5f, 0.5f}
                       : front ? Rect{0.5f, 0.0f, 1.0f, 0.5f}
                               : Rect{0.5f, 0.75f, 1.0f, 1.0f};
        // Exact comparison works because 0, 0.5, 0.75 and 1 have exact binary values. On the
        // second box both rectangles span u 0.5 to 1, so v tells them apart: 0 or 0.5 on the
        // front, 0.75 or 1 on the rest.
        EXPECT_TRUE(v[i].u == r.u0 || v[i].u == r.u1) << i << " u " << v[i].u;
        EXPECT_TRUE(v[i].v == r.v0 || v[i].v == r.v1) << i << " v " << v[i].v;
        frontCorners += front ? 1 : 0;
    }
    // Without this count the loop would also pass if no vertex of the second box faced -z.
    EXPECT_EQ(frontCorners, 4) << "one face of four corners";
}
