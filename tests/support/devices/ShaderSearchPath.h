#pragma once
// Shaders found through a search path list naming their folder (the one the
// data build makes unless another is named). While a ShaderSearchPath lives its list file is written (in
// the temporary folder, named for the process and the test: ctest runs tests
// side by side) and loaded; the list is freed and the file removed when it
// goes.

#include "Tessaro3/Core/files/Files.h"
#include "support/files/CheckoutPaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

class ShaderSearchPath
{
public:
    explicit ShaderSearchPath(const std::string& folder = BinaryDir() + "/gamedata/shaders")
        : m_File((std::filesystem::temp_directory_path() / "q2-ShaderPathList_").string() +
                 std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini")
    {
        if (FILE* f = std::fopen(m_File.c_str(), "w"))
        {
            std::fprintf(f, "\"%s\"\nEND\n", folder.c_str());
            std::fclose(f);
        }
        SetWorkDirectory();
        m_Loaded = LoadPathList(m_File.c_str());
    }
    ~ShaderSearchPath()
    {
        FreePathList();
        std::remove(m_File.c_str());
    }
    ShaderSearchPath(const ShaderSearchPath&) = delete;
    ShaderSearchPath& operator=(const ShaderSearchPath&) = delete;

    // 1 once the list file was written and loaded.
    int32_t Loaded() const { return m_Loaded; }

private:
    std::string m_File;
    int32_t m_Loaded = 0;
};
