#pragma once
// A copy of the built data pack for a test that runs the game on it. Tests
// running beside it may start the game on the pack itself, which writes its
// string cache there through a temporary file: a file that goes while the
// copy is made is left out rather than failing the copy.

#include <filesystem>
#include <system_error>

inline void CopyDataPack(const std::filesystem::path& pack, const std::filesystem::path& into)
{
    namespace fs = std::filesystem;
    fs::create_directories(into);
    for (auto it = fs::recursive_directory_iterator(pack); it != fs::recursive_directory_iterator(); ++it)
    {
        const fs::path target = into / fs::relative(it->path(), pack);
        std::error_code error;
        if (it->is_directory(error))
            fs::create_directories(target);
        else if (!fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, error) &&
                 fs::exists(it->path()))
            throw fs::filesystem_error("cannot copy the data pack", it->path(), target, error);
    }
}
