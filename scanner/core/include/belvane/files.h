#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace belvane {

// How a bounded read of a file ended.
enum class FileReadStatus {
    Read,       // the whole content was appended
    Missing,    // no such file (or a path through something that is no folder)
    Unreadable, // it exists but cannot be opened or read; FileRead::error holds errno
    NotRegular, // a folder, FIFO, device or socket: refused before reading
    TooLarge,   // more bytes than allowed: refused without reading on
};

struct FileRead {
    FileReadStatus status = FileReadStatus::Read;
    int error = 0; // errno of Unreadable
    bool ok() const { return status == FileReadStatus::Read; }
};

// Appends the content of the regular file at `path` to `into`, if it holds
// at most `maxBytes` bytes. The file is opened without blocking, so a FIFO
// without a writer or a device never stalls the caller, and anything but a
// regular file (also behind a symbolic link) is refused before a byte is
// read. At most maxBytes + 1 bytes are read, so a file that grows while it is
// read is refused as well. `into` is unchanged unless the status is Read.
FileRead AppendRegularFile(const std::string& path, std::size_t maxBytes, std::string& into);

// Opens the regular file at `path` for reading as AppendRegularFile does
// (without blocking; anything but a regular file refused) for callers that
// read it in pieces. Returns the descriptor, which the caller closes, or -1
// with the status in `result`.
int OpenRegularFile(const std::string& path, FileRead& result);

// Reads `size` bytes at `offset` of an open file into `into`, fewer only at
// the end of the file; returns how many. A failed read sets `result` to
// Unreadable with its errno (the bytes before it are counted).
std::size_t ReadFileAt(int fd, std::uint64_t offset, char* into, std::size_t size,
                       FileRead& result);

// The reason of a failed read for a message: "Not a regular file", "Larger
// than 1 MB" (with maxBytes), or the system's text for the errno.
std::string FileReadReason(const FileRead& read, std::size_t maxBytes);

// A size for a message: "512 bytes", "3 KB", "1 MB", "1.6 MB".
std::string ByteCountText(std::size_t bytes);

// How an atomic write ended; `reason` is empty on success.
struct FileWrite {
    std::string reason;   // "Not a regular file" or the system's text
    bool created = false; // the temporary file beside the target was created
    bool ok() const { return reason.empty(); }
};

// Replaces the file at `path` by `content`, whole or not at all: the content
// goes to a new temporary file in the target's folder, is flushed to disk,
// and is renamed over the target. On any failure (full disk, file-size
// limit, no permission) the temporary file is removed and the old file stays
// as it was. A symbolic link is followed and its target replaced; a target
// that exists but is no regular file (a folder, a device such as /dev/zero)
// is refused. An existing file keeps its permission bits; a new one gets
// 0666 less the umask.
FileWrite WriteFileAtomically(const std::string& path, std::string_view content);

// WriteFileAtomically for files the user names (lists, exports): raises
// Error("Cannot create file \"<path>\". <reason>") when the new file cannot
// be created and Error("Cannot write file \"<path>\". <reason>") when writing
// it fails (a full disk); the old file is then unchanged.
void WriteFileOrRaise(const std::string& path, std::string_view content);

} // namespace belvane
