#pragma once
// A folder of loose files for one test program, below the current folder,
// read through the game's file cache with the search paths off. The file
// cache is closed, the search paths come back on and the folder goes when the
// holder does.

#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

class LooseFileFolder
{
public:
    explicit LooseFileFolder(const char* tag)
        : m_path(
              std::filesystem::absolute(std::string("q2-") + tag + "-" + std::to_string(getpid())).string())
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
        std::filesystem::create_directories(m_path);
        InitialiseFileCachesMode(0);
        SetUseSearchPaths(0);
    }
    ~LooseFileFolder()
    {
        if (GetFileCache()->IsOpen())
            FileClose(GetFileCache());
        SetUseSearchPaths(1);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    LooseFileFolder(const LooseFileFolder&) = delete;
    LooseFileFolder& operator=(const LooseFileFolder&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
