/*
 * Checks reading with a size limit, replacing files as a whole, and shortening text for messages.
 * The file tests work on real files in a temporary folder of their own and judge the result by
 * what is left there: contents, permissions, links and the list of entries. Reading and writing
 * both look through a link at its target, and both refuse a target that is no regular file.
 */
#include "test_support.h"

#include <belvane/error.h>
#include <belvane/files.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace belvane {
namespace {

using test::PrintTo;

struct ReadCase {
    const char* name;
    // Makes the path to read in the folder; returns it.
    std::string (*make)(const test::TempFolder& folder);
    FileReadStatus status;
    // What has to be added to the caller's string; a refused file adds nothing.
    const char* content; // when read
};

class BoundedRead : public testing::TestWithParam<ReadCase> {};

// The cases of a hostile settings file or preset: none of them blocks,
// allocates its claimed size, or is read past the limit of 1000 bytes.
TEST_P(BoundedRead, RefusesAnythingButASmallRegularFile) {
    const ReadCase& c = GetParam();
    test::TempFolder folder;
    const std::string path = c.make(folder);
    // Starts with text in it, so the test sees both that a read appends and that a refusal leaves
    // the string as it was.
    std::string into = "kept";
    const FileRead read = AppendRegularFile(path, 1000, into);
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(into, std::string("kept") + c.content);
}

const ReadCase kReadCases[] = {
    {"SmallFile",
     [](const test::TempFolder& f) {
         test::WriteFile(f.file("a.ini"), "[App]\n");
         return f.file("a.ini");
     },
     FileReadStatus::Read, "[App]\n"},
    {"OneByteOverTheLimit",
     [](const test::TempFolder& f) {
         // One byte above the limit passed by the test; the file of exactly 1000 bytes has its own
         // test below.
         test::WriteFile(f.file("a.ini"), std::string(1001, 'x'));
         return f.file("a.ini");
     },
     FileReadStatus::TooLarge, ""},
    {"SparseFileOfAGigabyte",
     [](const test::TempFolder& f) {
         test::WriteFile(f.file("a.ini"), "");
         // Growing the file this way writes no data, so it claims 1 GiB while taking up next to no
         // disk space.
         std::filesystem::resize_file(f.file("a.ini"), 1ULL << 30);
         return f.file("a.ini");
     },
     FileReadStatus::TooLarge, ""},
    {"Missing", [](const test::TempFolder& f) { return f.file("missing.ini"); },
     FileReadStatus::Missing, ""},
    {"LinkToDevZero",
     [](const test::TempFolder& f) {
         // The device reports a size of 0 and never ends, so a check of the size alone would let
         // it through.
         std::filesystem::create_symlink("/dev/zero", f.file("a.ini"));
         return f.file("a.ini");
     },
     FileReadStatus::NotRegular, ""},
    {"FifoWithoutWriter",
     [](const test::TempFolder& f) {
         ::mkfifo(f.file("a.ini").c_str(), 0600);
         // Opening a FIFO for reading normally waits for a writer, and none ever comes here. A
         // test run that hangs at this case means the open has become a blocking one.
         return f.file("a.ini");
     },
     FileReadStatus::NotRegular, ""},
    {"Folder",
     [](const test::TempFolder& f) {
         // Linux lets a folder be opened for reading, so a successful open does not prove that
         // there is a file to read.
         std::filesystem::create_directory(f.file("a.ini"));
         return f.file("a.ini");
     },
     FileReadStatus::NotRegular, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, BoundedRead, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

TEST(BoundedRead, FileAtTheLimitIsReadWhole) {
    test::TempFolder folder;
    const std::string content(1000, 'x');
    test::WriteFile(folder.file("a"), content);
    std::string into;
    EXPECT_TRUE(AppendRegularFile(folder.file("a"), 1000, into).ok());
    EXPECT_EQ(into, content);
}

TEST(BoundedRead, ReasonsForMessages) {
    // The message depends on the status: the limit is quoted only for a file that is too large,
    // and the error number is turned into words for an unreadable one.
    EXPECT_EQ(FileReadReason({FileReadStatus::NotRegular, 0}, 1), "Not a regular file");
    EXPECT_EQ(FileReadReason({FileReadStatus::TooLarge, 0}, 1024 * 1024), "Larger than 1 MB");
    // 1572864 bytes, to show that a limit between whole megabytes keeps its decimal.
    EXPECT_EQ(FileReadReason({FileReadStatus::TooLarge, 0}, 3 * 1024 * 1024 / 2),
              "Larger than 1.5 MB");
    EXPECT_EQ(FileReadReason({FileReadStatus::TooLarge, 0}, 5000), "Larger than 5 KB");
    EXPECT_EQ(FileReadReason({FileReadStatus::Unreadable, EACCES}, 1), "Permission denied");
}

// A full disk (here a file-size limit) while an old file is replaced: the
// old file stays whole and nothing else is left in the folder.
TEST(AtomicWrite, FullDiskKeepsTheOldFileAndLeavesNothing) {
    test::TempFolder folder;
    const std::string path = folder.file("list.txt");
    test::WriteFile(path, "88000000\n");
    // Sixteen times the limit set below, so the write has to fail with the new file already begun.
    const std::string big(64 * 1024, '1');
    EXPECT_TRUE(test::WithFileSizeLimit(4096, [&] {
        const FileWrite write = WriteFileAtomically(path, big);
        // created is true because a file had been made before the failure. It tells this case
        // apart from those that stop before making one.
        return !write.ok() && write.created && write.reason == "File too large";
    }));
    EXPECT_EQ(test::ReadFile(path), "88000000\n");
    // The partly written file must be gone as well, not only the old one intact.
    EXPECT_EQ(test::FolderEntries(folder.path()), std::vector<std::string>{"list.txt"});
}

TEST(AtomicWrite, ReplacesTheFileAndKeepsItsPermissions) {
    test::TempFolder folder;
    const std::string path = folder.file("belvane.ini");
    test::WriteFile(path, "old");
    ::chmod(path.c_str(), 0640);
    // The file had mode 0640 before, which differs from what a new file would get under the common
    // umask 022, so the check below cannot pass by accident.
    ASSERT_TRUE(WriteFileAtomically(path, "new content").ok());
    EXPECT_EQ(test::ReadFile(path), "new content");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // st_mode also holds the file type; the mask leaves the permission and special bits.
    EXPECT_EQ(info.st_mode & 07777, 0640U);
    EXPECT_EQ(test::FolderEntries(folder.path()), std::vector<std::string>{"belvane.ini"});
}

TEST(AtomicWrite, NewFileGetsTheUmasksPermissions) {
    test::TempFolder folder;
    // The umask belongs to the whole process. It is put back right after the write, before any
    // assertion can leave the test early.
    const mode_t old = ::umask(022);
    const FileWrite write = WriteFileAtomically(folder.file("new.txt"), "x");
    ::umask(old);
    ASSERT_TRUE(write.ok());
    struct stat info {};
    ASSERT_EQ(::stat(folder.file("new.txt").c_str(), &info), 0);
    // 0666 without the bits of umask 022.
    EXPECT_EQ(info.st_mode & 07777, 0644U);
}

TEST(AtomicWrite, FollowsALinkAndReplacesItsTarget) {
    test::TempFolder folder;
    std::filesystem::create_directory(folder.file("dotfiles"));
    test::WriteFile(folder.file("dotfiles/belvane.ini"), "old");
    // The target is relative and counts from the link's folder, not from the working directory.
    std::filesystem::create_symlink("dotfiles/belvane.ini", folder.file("belvane.ini"));
    ASSERT_TRUE(WriteFileAtomically(folder.file("belvane.ini"), "new").ok());
    // Renaming the new file over the link's own path would turn the link into a regular file and
    // leave the target with its old content; this check and the next rule that out.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("belvane.ini")));
    EXPECT_EQ(test::ReadFile(folder.file("dotfiles/belvane.ini")), "new");
}

// A link to a FIFO stands for any special file (a device such as /dev/zero
// would be the harmful case): it is never renamed over.
TEST(AtomicWrite, RefusesToReplaceWhatIsNoRegularFile) {
    test::TempFolder folder;
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(folder.file("fifo"), folder.file("belvane.ini"));
    const FileWrite write = WriteFileAtomically(folder.file("belvane.ini"), "x");
    EXPECT_EQ(write.reason, "Not a regular file");
    // Refused before any new file was made, so the folder still holds just the link and the FIFO.
    EXPECT_FALSE(write.created);
    EXPECT_TRUE(std::filesystem::is_fifo(folder.file("fifo")));
    EXPECT_EQ(test::FolderEntries(folder.path()),
              (std::vector<std::string>{"belvane.ini", "fifo"}));
}

TEST(AtomicWrite, MissingFolderCreatesNothing) {
    test::TempFolder folder;
    const FileWrite write = WriteFileAtomically(folder.file("missing/list.txt"), "x");
    EXPECT_EQ(write.reason, "No such file or directory");
    // Without the folder no file could be begun, unlike in the full-disk case.
    EXPECT_FALSE(write.created);
}

struct ExcerptCase {
    const char* name;
    // A std::string, since one of the texts contains a NUL and others are built by repetition.
    std::string text;
    std::string quoted;
};

class Excerpts : public testing::TestWithParam<ExcerptCase> {};

// The limit counts characters, not bytes, and the three dots come on top of the sixty.
TEST_P(Excerpts, QuoteAtMostSixtyCharacters) {
    EXPECT_EQ(Excerpt(GetParam().text), GetParam().quoted);
}

// In CutBetweenCharacters 59 letters and one two-byte character make 60 characters in 61 bytes; a
// cut by bytes would split that character. The NUL text is built with an explicit length, because
// a plain literal would end at the NUL. The three bytes expected in its place are U+FFFD in UTF-8.
const ExcerptCase kExcerptCases[] = {
    {"ShortTextWhole", "-30.5x", "-30.5x"},
    {"SixtyCharactersWhole", std::string(60, '7'), std::string(60, '7')},
    {"SixtyOneCut", std::string(61, '7'), std::string(60, '7') + "..."},
    {"TenMegabytesCut", std::string(10 << 20, '7'), std::string(60, '7') + "..."},
    // 59 ASCII characters, then two of two bytes each: the cut falls after
    // the first of them, never inside one.
    {"CutBetweenCharacters", std::string(59, 'a') + "\xC3\xA9\xC3\xA9",
     std::string(59, 'a') + "\xC3\xA9..."},
    // A step text "<NUL>x" from a preset: the message must not end at the NUL.
    {"NulShownAsReplacementCharacter", std::string("\0x", 2), "\xEF\xBF\xBDx"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Excerpts, testing::ValuesIn(kExcerptCases),
                         [](const testing::TestParamInfo<ExcerptCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

} // namespace
} // namespace belvane
