/*
 * Writes the EKB file and its external images into the output's folder as one unit.
 * writeConversion first picks a free or reusable name for each image beside the output and points
 * the image's bitmap at it, then serialises the scene, so the EKB names the files that will
 * actually be there. A Transaction then writes each file under a temporary name and renames it
 * into place. Files are removed again unless commit is reached, so a failure partway through
 * leaves no new files behind.
 */
#include "output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "import_error.h"
#include "qel/exceptions/exception.h"

namespace QelImport {

// The text before the last slash, e.g. "out/models/a.ekb" gives "out/models" and "/a.ekb" gives
// "/".
std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Uses lstat, so a symbolic link counts as taken even when its target is missing, and such a name
// is never picked.
bool exists(const std::string& path) {
    struct stat s;
    return lstat(path.c_str(), &s) == 0;
}

// Compares sizes before reading, so a file that cannot match is never read. stat follows links,
// and anything but a regular file never matches.
bool sameBytes(const std::string& path, const std::string& bytes) {
    struct stat s;
    if (stat(path.c_str(), &s) != 0 || !S_ISREG(s.st_mode) || (unsigned long long)s.st_size != bytes.size())
        return false;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str() == bytes;
}

// Puts the number before the last dot: "wood.png" with 2 gives "wood-2.png". A name with no dot,
// or whose only dot leads it, takes the number at its end: ".tex" gives ".tex-2".
std::string numbered(const std::string& name, unsigned n) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return name + "-" + std::to_string(n);
    return name.substr(0, dot) + "-" + std::to_string(n) + name.substr(dot);
}

// Files made by one run, removed again unless the run completes.
class Transaction {
public:
    // Runs on every exit path, including an exception from write, so each temporary file and each
    // file already renamed into place is unlinked unless commit came first.
    ~Transaction() {
        if (committed)
            return;
        for (const std::string& path : made)
            unlink(path.c_str());
    }

    // Writes bytes under a temporary name in the target's folder and renames
    // it to target.
    void write(const std::string& target, const void* data, size_t size) {
        // The temporary file sits in the target's own folder, so the rename stays within one file
        // system and replaces the target in one step.
        std::string pattern = directoryOf(target) + "/." + baseName(target) + ".XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        // mkstemp replaces the six X's and creates the file exclusively, so it never opens an
        // existing file.
        int fd = mkstemp(name.data());
        if (fd < 0)
            throw ImportError("cannot write " + target + ": " + std::strerror(errno));
        std::string temporary = name.data();
        // Recorded before any byte is written, so a failed write still leaves the temporary file
        // for the destructor to remove.
        made.push_back(temporary);
        const char* p = static_cast<const char*>(data);
        size_t left = size;
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            // A write interrupted by a signal before it wrote anything is simply retried.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                int error = errno;
                close(fd);
                // A write that returns 0 sets no errno, so it is reported as a full device.
                throw ImportError("cannot write " + target + ": " + std::strerror(n < 0 ? error : ENOSPC));
            }
            p += n;
            left -= (size_t)n;
        }
        // mkstemp creates the file readable by its owner alone, so it is widened to 0644 before it
        // is published.
        if (fchmod(fd, 0644) != 0 || close(fd) != 0)
            throw ImportError("cannot write " + target + ": " + std::strerror(errno));
        if (rename(temporary.c_str(), target.c_str()) != 0)
            throw ImportError("cannot write " + target + ": " + std::strerror(errno));
        // After the rename the target is what exists, so that is what the destructor would unlink
        // if a later file fails.
        made.back() = target;
    }

    void commit() { committed = true; }

private:
    std::vector<std::string> made;
    bool committed = false;
};

} // namespace

// Checks that the folder exists and that outPath is not a folder before anything is chosen or
// written.
void writeConversion(Conversion& conversion, const std::string& outPath) {
    std::string directory = directoryOf(outPath);
    struct stat s;
    if (stat(directory.c_str(), &s) != 0 || !S_ISDIR(s.st_mode))
        throw ImportError("cannot write " + outPath + ": no folder " + directory);
    if (stat(outPath.c_str(), &s) == 0 && S_ISDIR(s.st_mode))
        throw ImportError("cannot write " + outPath + ": it is a folder");

    // Names beside the output, chosen before the scene is serialised
    // because its bitmaps name them.
    std::set<std::string> planned = {baseName(outPath)};
    std::vector<bool> toWrite;
    for (ExternalImage& image : conversion.externalImages) {
        std::string name = image.name;
        bool write = true;
        // The first pass tries the image's own name, and n numbers the later passes from 2. A name
        // already planned, the output's own name included, is skipped. A free name is written. A
        // file with the same bytes is reused without writing. For example, if "a.png" holds other
        // bytes and "a-2.png" is absent, the image becomes "a-2.png".
        for (unsigned n = 2;; n++) {
            std::string path = directory + "/" + name;
            if (!planned.count(name)) {
                if (!exists(path))
                    break;
                if (sameBytes(path, image.bytes)) {
                    write = false;
                    break;
                }
            }
            name = numbered(image.name, n);
        }
        planned.insert(name);
        toWrite.push_back(write);
        image.name = name;
        // The bitmap's descriptor must hold the final name before EKBWriter runs, since the EKB
        // records it.
        conversion.scene.bitmaps[image.bitmap].descriptor = name;
    }
    std::vector<unsigned char> ekb;
    try {
        ekb = QEL::EKBWriter::write(conversion.scene);
    } catch (const QEL::Exception& e) {
        // The engine's exception is turned into the importer's own error type, with the same
        // message.
        throw ImportError(e.getMessage().getCharString());
    }

    // Images are written before the EKB, so the EKB appears only after every file it names is in
    // place. A failure on any of them removes the ones already written.
    Transaction files;
    for (size_t i = 0; i < conversion.externalImages.size(); i++)
        if (toWrite[i])
            files.write(directory + "/" + conversion.externalImages[i].name, conversion.externalImages[i].bytes.data(),
                        conversion.externalImages[i].bytes.size());
    files.write(outPath, ekb.data(), ekb.size());
    // Only after the last rename succeeds do the written files survive the Transaction's
    // destructor.
    files.commit();
}

} // namespace QelImport
