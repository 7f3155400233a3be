#pragma once
// Mesh sections written to a loose file and opened through the game's file
// layer, for the mesh readers' tests; and the fixture that reads one into a
// mesh object.

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Core/files/Files.h"
#include "render/RenderContext.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "support/LogCapture.h"
#include "support/files/LooseFileFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>

class MeshSectionFile
{
public:
    explicit MeshSectionFile(const char* tag) : m_Folder(tag) {}
    ~MeshSectionFile() { Close(); }

    // Opens the bytes as "<title>.evo"; null when they could not be written.
    CFileCache2* Open(const std::string& bytes, const char* title = "mesh")
    {
        Close();
        const std::string path = m_Folder.Path() + "/" + title + ".evo";
        std::ofstream(path, std::ios::binary) << bytes;
        m_pFile = FileOpen(path.c_str(), 0);
        return m_pFile;
    }
    void Close()
    {
        if (m_pFile)
            FileClose(m_pFile);
        m_pFile = nullptr;
    }

private:
    LooseFileFolder m_Folder;
    CFileCache2* m_pFile = nullptr;
};

// A mesh object of the class read from section bytes the test writes, made
// in a render context with texture and material managers of its own.
template <class Object> class MeshObjectReadTest : public ::testing::Test
{
protected:
    explicit MeshObjectReadTest(const char* tag)
        : m_File(tag), m_Context(RenderContextSource{nullptr, &m_Textures, &m_Materials, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr, nullptr})
    {
    }

    // Reads the bytes (the trailer "DONE" after them unless asked not to)
    // into a new object with the reader's call on it; the object is kept for
    // the checks and m_LeftOver is what the read left of the file. -1: the
    // file could not be written.
    template <class ReadCall> int32_t ReadObject(const std::string& bytes, ReadCall read, bool trailer = true)
    {
        m_Object = std::make_unique<Object>(&m_Context);
        CFileCache2* file = m_File.Open(trailer ? bytes + "DONE" : bytes);
        if (!file)
            return -1;
        const int32_t result = read(*m_Object, file);
        m_LeftOver = int32_t(FileGetSize(file)) - int32_t(file->GetReadPosition());
        m_File.Close();
        return result;
    }

    // A fault of a section: a 32-bit word at the offset holding the value,
    // and the reason the log gives for refusing it.
    struct SectionFault
    {
        const char* what;
        size_t offset;
        uint32_t value;
        const char* reason;
    };
    // Each fault stored into the good section's bytes is refused (reading
    // them answers 0) with the section and the reason in the log.
    template <class ReadBytes>
    static void ExpectFaultsRefused(const std::string& good, std::initializer_list<SectionFault> faults,
                                    const char* section, ReadBytes readBytes)
    {
        for (const SectionFault& fault : faults)
        {
            std::string bytes = good;
            StoreLE32(reinterpret_cast<uint8_t*>(&bytes[fault.offset]), fault.value);
            LogCapture log;
            EXPECT_EQ(readBytes(bytes), 0) << fault.what;
            EXPECT_TRUE(log.Contains(section)) << fault.what << log.Text();
            EXPECT_TRUE(log.Contains(fault.reason)) << fault.what << log.Text();
        }
    }

    MeshSectionFile m_File;
    CTextureManager m_Textures;
    CMaterialManager m_Materials;
    CRenderContext m_Context;
    std::unique_ptr<Object> m_Object;
    int32_t m_LeftOver = 0;
};
