// A temporary folder for one test, removed when the test ends.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>

// Makes a fresh directory under the system's temporary folder and deletes it with its contents on
// destruction; the other methods resolve relative names against it in between.
struct TempFolder
{
    std::filesystem::path path;

    TempFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zorvic-test-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer.
        char* made = mkdtemp(pattern.data());
        path = made ? made : pattern;
    }

    ~TempFolder()
    {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }

    std::string operator/(const std::string& relative) const
    {
        return (path / relative).string();
    }

    void Write(const std::string& relative, const std::string& contents) const
    {
        std::filesystem::path file = path / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
    }

    std::string Read(const std::string& relative) const
    {
        std::ifstream in(path / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};
