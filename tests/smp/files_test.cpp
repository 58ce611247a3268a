// The platform's file layer under the SMP writer and reader.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/files.h"
#include "support/fake_host.h"

namespace {

TEST(PlatformFiles, TemporaryFilesAreNewAndNamedApart) {
    TempDir dir;
    // The slash belongs to the folder argument, and the check below expects each name to start
    // with the folder exactly as passed.
    const std::string folder = dir.path() + "/";
    std::string first, second;
    std::FILE* one = createTempFile(folder, first);
    std::FILE* two = createTempFile(folder, second);
    // Both files are open at once here, so the second name has to avoid one that is already taken.
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.compare(0, folder.size(), folder), 0);
    EXPECT_EQ(std::fputs("written", one) >= 0, true);
    EXPECT_EQ(std::fclose(one), 0);
    EXPECT_EQ(std::fclose(two), 0);
    // Read only after fclose, since the text from fputs may sit in the stream's buffer until then.
    EXPECT_EQ(readBytes(first), (std::vector<unsigned char>{'w', 'r', 'i', 't', 't', 'e', 'n'}));
    EXPECT_EQ(dir.entries().size(), 2u);
}

TEST(PlatformFiles, ANewFileIsNeverOneThatExists) {
    TempDir dir;
    const std::string name = dir.file("taken");
    writeBytes(name, {'k', 'e', 'e', 'p'});
    // Cleared first, so that EEXIST below can't be left over from an earlier call.
    errno = 0;
    EXPECT_EQ(openNewFile(name.c_str()), nullptr);
    EXPECT_EQ(errno, EEXIST);
    // A refused open must not have truncated the file either.
    EXPECT_EQ(readBytes(name), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));

#if !defined(_WIN32)
    // Not even a link that leads nowhere yet: it is not followed.
    const std::string link = dir.file("link");
    // The target is never created, so an open that followed the link would make it, and its
    // absence shows that none did.
    std::filesystem::create_symlink(dir.file("target"), link);
    EXPECT_EQ(openNewFile(link.c_str()), nullptr);
    EXPECT_FALSE(fileExists(dir.file("target")));
#endif
}

TEST(PlatformFiles, ReplacingMovesTheSourceOverTheTarget) {
    TempDir dir;
    writeBytes(dir.file("source"), {'n', 'e', 'w'});
    writeBytes(dir.file("target"), {'o', 'l', 'd'});
    EXPECT_TRUE(replaceFile(dir.file("source").c_str(), dir.file("target").c_str()));
    EXPECT_EQ(readBytes(dir.file("target")), (std::vector<unsigned char>{'n', 'e', 'w'}));
    // The source's name is gone, which a copy would have left behind.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"target"});
    // The source went with the first call, so this one has nothing to move and must report
    // failure.
    EXPECT_FALSE(replaceFile(dir.file("source").c_str(), dir.file("target").c_str()));
}

TEST(PlatformFiles, TheSizeOfAnOpenFileIsTold64BitWide) {
    TempDir dir;
    const std::string name = dir.file("large");
    writeBytes(name, {});
    // The size is 5368709123; cut to 32 bits it would be 1073741827, still positive but unequal,
    // so a narrow result fails the comparison. The shift is done in uintmax_t because 5 << 30
    // overflows a 32-bit int.
    const std::uintmax_t size = (std::uintmax_t{5} << 30) + 3;  // past 4 GiB
    std::error_code error;
    std::filesystem::resize_file(name, size, error);  // sparse where the file system allows
    if (error) GTEST_SKIP() << "no file of 5 GiB here: " << error.message();
    std::FILE* file = std::fopen(name.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(openFileSize(file), static_cast<std::int64_t>(size));
    std::fclose(file);
}

}  // namespace
