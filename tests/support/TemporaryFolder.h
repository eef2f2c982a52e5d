#pragma once

#include <string>

// A folder of the test's own under the system's temporary folder, removed with everything in it when
// the object goes (also where a test took permissions away from a folder inside it).
class TemporaryFolder
{
public:
    // Throws std::system_error when the folder cannot be made.
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // The folder's absolute path, without a trailing slash.
    const std::string& Path() const { return m_Path; }
    // The folder's path joined with a relative name.
    std::string PathTo(const std::string& name) const;
    // Writes bytes to the named file inside the folder (independently of the code under test); a failed
    // write fails the running test.
    void WriteFile(const std::string& name, const std::string& bytes) const;

private:
    std::string m_Path;
};
