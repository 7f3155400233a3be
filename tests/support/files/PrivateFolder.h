#pragma once
// A fresh folder for the running test, under the temp folder and named for the
// process and the test, with an environment variable (the settings or lock
// folder) pointed at it. The variable gets its earlier value back and the
// folder goes when the holder does.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

class PrivateFolder
{
public:
    PrivateFolder(const char* tag, const char* variable) : m_variable(variable)
    {
        m_path = std::filesystem::temp_directory_path() /
                 (std::string("q2-") + tag + "-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
        std::filesystem::create_directories(m_path);
        const char* old = getenv(variable);
        m_hadOld = old != nullptr;
        if (old)
            m_oldValue = old;
        setenv(variable, m_path.c_str(), 1);
    }
    ~PrivateFolder()
    {
        if (m_hadOld)
            setenv(m_variable, m_oldValue.c_str(), 1);
        else
            unsetenv(m_variable);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    const char* m_variable;
    std::filesystem::path m_path;
    bool m_hadOld = false;
    std::string m_oldValue;
};
