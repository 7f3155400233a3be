#pragma once
// A test run in the built data tree (the gamedata folder) as the game runs
// there: while a BuiltTreeRun lives the current folder is the tree, the file
// layer reads loose files and finds them through the tree's "PathList.ini".
// When it goes the list is freed and the folder the test ran in comes back.

#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "support/files/CheckoutPaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unistd.h>

class BuiltTreeRun
{
public:
    BuiltTreeRun()
    {
        const std::string tree = BinaryDir() + "/gamedata";
        char previous[4096];
        if (!getcwd(previous, sizeof previous))
            return;
        m_Previous = previous;
        if (chdir(tree.c_str()) != 0)
            return;
        m_Entered = true;
        SetWorkDirectory();
        InitialiseFileCachesMode(0);
        SetUseSearchPaths(1);
        m_Loaded = LoadPathList("PathList.ini");
    }
    ~BuiltTreeRun()
    {
        FreePathList();
        if (m_Entered)
        {
            EXPECT_EQ(chdir(m_Previous.c_str()), 0);
            SetWorkDirectory();
        }
    }
    BuiltTreeRun(const BuiltTreeRun&) = delete;
    BuiltTreeRun& operator=(const BuiltTreeRun&) = delete;

    // 1 once the test runs in the tree with its path list loaded.
    int32_t Loaded() const { return m_Loaded; }

private:
    std::string m_Previous;
    bool m_Entered = false;
    int32_t m_Loaded = 0;
};
