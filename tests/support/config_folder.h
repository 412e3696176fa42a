// A temporary settings folder for one test: ZORVIC_CONFIG_DIR names it while the test runs.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

struct ConfigFolder
{
    std::filesystem::path path;

    ConfigFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zorvic-config-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        path = made ? made : pattern;
        setenv("ZORVIC_CONFIG_DIR", path.c_str(), 1);
    }

    ~ConfigFolder()
    {
        unsetenv("ZORVIC_CONFIG_DIR");
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }

    std::string File(const std::string& name) const
    {
        return (path / name).string();
    }

    void Write(const std::string& name, const std::string& contents) const
    {
        std::ofstream(path / name, std::ios::binary) << contents;
    }

    std::string Read(const std::string& name) const
    {
        std::ifstream in(path / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool Exists(const std::string& name) const
    {
        return std::filesystem::exists(path / name);
    }
};
