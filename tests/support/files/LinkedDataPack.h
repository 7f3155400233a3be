#pragma once
// The built data pack in a private folder, for a test that runs the game on
// it without paying for a copy of the whole pack: the pack's folders are made
// anew and each of its files is a hard link to the pack's own (a symbolic
// link where the folder lies on another file system; a symbolic link to a
// long path costs the file system a block of its own), except the
// caches the game rewrites in place when it finds them stale (compiled
// strings ".blf", binary animations ".prb"), which are copies with the pack's
// times. Whatever the game would make lands in the private folder and a cache
// it would rewrite is its own copy; a write into any other file would reach
// the pack through its link.
//
// The game writes nothing into its data folder, and Writes() holds it to
// that: it names each file or folder made, removed, replaced or changed there
// since the folder was filled, and each file of the pack changed through a
// link meanwhile.

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

class LinkedDataPack
{
public:
    // Fills the folder with the pack (whatever the folder held goes first).
    LinkedDataPack(const std::filesystem::path& pack, const std::filesystem::path& into)
        : m_pack(pack), m_folder(into)
    {
        namespace fs = std::filesystem;
        fs::remove_all(into);
        fs::create_directories(into);
        for (auto it = fs::recursive_directory_iterator(pack); it != fs::recursive_directory_iterator(); ++it)
        {
            const fs::path target = into / it->path().lexically_relative(pack);
            if (it->is_directory())
                fs::create_directory(target);
            else if (Copied(it->path()))
            {
                fs::copy_file(it->path(), target);
                fs::last_write_time(target, it->last_write_time());
            }
            else
            {
                std::error_code elsewhere;
                fs::create_hard_link(it->path(), target, elsewhere);
                if (elsewhere)
                    fs::create_symlink(it->path(), target);
            }
        }
        m_filled = fs::file_time_type::clock::now();
    }
    LinkedDataPack(const LinkedDataPack&) = delete;
    LinkedDataPack& operator=(const LinkedDataPack&) = delete;

    // What has been written into the folder, or through it into the pack,
    // since it was filled, one "<what>: <file>" a line; empty when nothing.
    // A file of the pack with the extension given (".oct"), should one be
    // replaced, is left out.
    std::string Writes(const char* replaceable = nullptr) const
    {
        namespace fs = std::filesystem;
        std::string writes;
        auto note = [&writes](const char* what, const fs::path& rel)
        { writes += std::string(what) + ": " + rel.string() + "\n"; };
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(m_folder, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error))
        {
            const fs::path rel = it->path().lexically_relative(m_folder);
            const fs::path source = m_pack / rel;
            const fs::file_status own = it->symlink_status();
            const fs::file_status packs = fs::symlink_status(source);
            if (!fs::exists(packs))
                note("made", rel);
            else if (fs::is_directory(packs))
            {
                if (!fs::is_directory(own))
                    note("replaced", rel);
            }
            else if (Copied(source))
            {
                if (!fs::is_regular_file(own) || fs::file_size(it->path()) != fs::file_size(source) ||
                    fs::last_write_time(it->path()) != fs::last_write_time(source))
                    note("changed", rel);
            }
            else if (!(fs::is_symlink(own) ? fs::read_symlink(it->path()) == source
                                           : fs::is_regular_file(own) && fs::equivalent(it->path(), source)) &&
                     !(replaceable && Extension(source) == replaceable))
                note("replaced", rel);
        }
        for (auto it = fs::recursive_directory_iterator(m_pack, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error))
        {
            const fs::path rel = it->path().lexically_relative(m_pack);
            if (!fs::exists(fs::symlink_status(m_folder / rel)))
                note("removed", rel);
            else if (!it->is_directory() && it->last_write_time() > m_filled)
                note("changed in the pack", rel);
        }
        if (error)
            note(error.message().c_str(), m_folder);
        return writes;
    }

private:
    // A file's extension in lower case (".oct").
    static std::string Extension(const std::filesystem::path& file)
    {
        std::string extension = file.extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        return extension;
    }
    // The caches the game rewrites in place when they are stale.
    static bool Copied(const std::filesystem::path& file)
    {
        const std::string extension = Extension(file);
        static constexpr std::array<const char*, 2> kCaches = {".blf", ".prb"};
        return std::find(kCaches.begin(), kCaches.end(), extension) != kCaches.end();
    }

    std::filesystem::path m_pack;
    std::filesystem::path m_folder;
    std::filesystem::file_time_type m_filled;
};
