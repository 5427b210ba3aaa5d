#include <belvane/error.h>
#include <belvane/files.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace belvane {
namespace {

// Owns a descriptor until the end of a read or write.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    // Gives up ownership without closing.
    void release() { m_fd = -1; }
    // Closes now; false when the close reports an error (a delayed write
    // error on some file systems).
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// The path with every symbolic link on its last component followed, so that
// a replaced settings file stays where the link points. A dangling link
// gives the path it points to (the file is then created there).
std::string FollowLinks(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            return path;
        }
        const std::string link(target, static_cast<std::size_t>(n));
        if (link.front() == '/') {
            path = link;
        } else {
            const std::size_t slash = path.rfind('/');
            path.erase(slash == std::string::npos ? 0 : slash + 1);
            path += link;
        }
    }
    return path;
}

} // namespace

std::string ByteCountText(std::size_t bytes) {
    constexpr std::size_t kMiB = 1024 * 1024;
    char text[48];
    if (bytes >= kMiB) {
        const double megabytes = static_cast<double>(bytes) / kMiB;
        std::snprintf(text, sizeof text, bytes % kMiB == 0 ? "%.0f MB" : "%.1f MB", megabytes);
    } else if (bytes >= 1024) {
        std::snprintf(text, sizeof text, "%zu KB", (bytes + 1023) / 1024);
    } else {
        std::snprintf(text, sizeof text, "%zu bytes", bytes);
    }
    return text;
}

int OpenRegularFile(const std::string& path, FileRead& result) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer; it has no effect on reading a regular file.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        const int error = errno;
        result = {error == ENOENT || error == ENOTDIR ? FileReadStatus::Missing
                                                      : FileReadStatus::Unreadable,
                  error};
        return -1;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        result = {FileReadStatus::Unreadable, errno};
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        result = {FileReadStatus::NotRegular, 0};
        return -1;
    }
    result = {};
    const int open = fd.get();
    fd.release();
    return open;
}

FileRead AppendRegularFile(const std::string& path, std::size_t maxBytes, std::string& into) {
    FileRead opened;
    const Descriptor fd(OpenRegularFile(path, opened));
    if (fd.get() < 0) {
        return opened;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return {FileReadStatus::Unreadable, errno};
    }
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        return {FileReadStatus::TooLarge, 0};
    }
    const std::size_t start = into.size();
    // One byte more than allowed tells a file that grew beyond the limit.
    const std::size_t capacity = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
    std::size_t got = 0;
    into.resize(start + static_cast<std::size_t>(info.st_size));
    for (;;) {
        if (start + got == into.size()) {
            if (got == capacity) {
                break;
            }
            // The file may have grown since fstat: read on in steps, up to
            // one byte past the limit.
            into.resize(start + std::min(capacity, got + 65536));
        }
        const ssize_t n = ::read(fd.get(), into.data() + start + got, into.size() - start - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            into.resize(start);
            return {FileReadStatus::Unreadable, error};
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got > maxBytes) {
        into.resize(start);
        return {FileReadStatus::TooLarge, 0};
    }
    into.resize(start + got);
    return {};
}

std::size_t ReadFileAt(int fd, std::uint64_t offset, char* into, std::size_t size,
                       FileRead& result) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, into + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            result = {FileReadStatus::Unreadable, errno};
            return got;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    result = {};
    return got;
}

std::string FileReadReason(const FileRead& read, std::size_t maxBytes) {
    switch (read.status) {
    case FileReadStatus::NotRegular:
        return "Not a regular file";
    case FileReadStatus::TooLarge:
        return "Larger than " + ByteCountText(maxBytes);
    case FileReadStatus::Missing:
    case FileReadStatus::Unreadable:
        return std::strerror(read.error);
    case FileReadStatus::Read:
        break;
    }
    return {};
}

FileWrite WriteFileAtomically(const std::string& path, std::string_view content) {
    const std::string target = FollowLinks(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        // Renaming over a device or a folder would replace it: never.
        return {"Not a regular file", false};
    }

    // The temporary file sits in the target's folder, so the rename stays on
    // one file system and is atomic. Its name is hidden and kept short
    // enough for the longest names the target may have.
    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary = folder + "." + name.substr(0, 200) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return {std::strerror(errno), false};
    }
    Descriptor file(fd);
    const auto fail = [&temporary](int error) {
        ::unlink(temporary.c_str());
        return FileWrite{std::strerror(error), true};
    };

    mode_t mode = existing.st_mode & 07777;
    if (!exists) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(file.get(), mode) != 0) {
        return fail(errno);
    }
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(file.get(), content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A full disk reports ENOSPC; a write of nothing counts as one.
            return fail(n < 0 ? errno : ENOSPC);
        }
        written += static_cast<std::size_t>(n);
    }
    // The content must be on the disk before the name points at it, or a
    // crash right after the rename could leave an empty file.
    if (::fsync(file.get()) != 0) {
        return fail(errno);
    }
    if (!file.close()) {
        return fail(errno);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return fail(errno);
    }
    // Make the rename itself durable; the file is already whole either way.
    const Descriptor dir(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
    return {};
}

void WriteFileOrRaise(const std::string& path, std::string_view content) {
    const FileWrite write = WriteFileAtomically(path, content);
    if (!write.ok()) {
        throw Error((write.created ? "Cannot write file \"" : "Cannot create file \"") + path +
                    "\". " + write.reason);
    }
}

} // namespace belvane
