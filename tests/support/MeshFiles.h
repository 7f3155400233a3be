#pragma once
// Mesh sections written to a loose file and opened through the game's file
// layer, for the mesh readers' tests.

#include "Tessaro3/Core/files/Files.h"
#include "support/LooseFileFolder.h"

#include <fstream>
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
