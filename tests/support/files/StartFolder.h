#pragma once
// A fresh folder the program is started in for one test (the folder it reads
// its data from), left again when the holder goes. With a search path list
// the folder counts as holding game data, though it holds no other file.

#include "support/files/PrivateFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

class StartFolder
{
public:
    StartFolder(const char* tag, bool withPathList) : m_folder(tag, "Q2_TEST_START_FOLDER")
    {
        if (withPathList)
            std::ofstream(m_folder.Path() / "PathList.ini") << "";
        char previous[4096];
        if (getcwd(previous, sizeof previous) && chdir(m_folder.Path().c_str()) == 0)
            m_previous = previous;
    }
    ~StartFolder()
    {
        if (!m_previous.empty())
        {
            EXPECT_EQ(chdir(m_previous.c_str()), 0);
        }
    }
    StartFolder(const StartFolder&) = delete;
    StartFolder& operator=(const StartFolder&) = delete;

    const std::filesystem::path& Path() const { return m_folder.Path(); }

private:
    PrivateFolder m_folder;
    std::string m_previous;
};
