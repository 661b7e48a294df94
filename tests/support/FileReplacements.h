#pragma once

#include <filesystem>
#include <string>

namespace skyvane::test {

// Counts how often a file is put in place by a rename into its folder (how every writer of the
// data folder replaces a file), as the kernel reports it. The folder must exist when watching
// starts. Linux only.
class FileReplacements {
public:
    explicit FileReplacements(const std::filesystem::path& file);
    ~FileReplacements();
    FileReplacements(const FileReplacements&) = delete;
    FileReplacements& operator=(const FileReplacements&) = delete;

    // Replacements since the last call (or since watching started).
    int take();

private:
    int m_fd = -1;
    std::string m_name;
};

} // namespace skyvane::test
