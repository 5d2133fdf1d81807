// A file written behind its writer: the bytes reach the file in the order
// they were put, through a ring smaller than what is written, across a
// Finish and a new start; a failed write is reported, by the ring and by a
// native book's writer that writes behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../src/bookmaker/book_internal.h"
#include "../src/bookmaker/write_behind.h"

namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> Pattern(std::size_t n, unsigned seed) {
    std::vector<unsigned char> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>((i * 131 + seed * 7 + i / 251) & 0xff);
    return bytes;
}

std::vector<unsigned char> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WriteBehindTest : public ::testing::Test {
protected:
    void SetUp() override { path_ = fs::temp_directory_path() / ("skerry_write_behind_" + std::to_string(::getpid())); }
    void TearDown() override { fs::remove(path_); }
    fs::path path_;
};

TEST_F(WriteBehindTest, BytesArriveInOrderThroughASmallRingAndAfterARestart) {
    // Chunks smaller than, equal to and larger than the 64-byte ring, and
    // odd sizes, so that writes wrap and Put waits for the thread.
    const std::vector<std::size_t> sizes = {1, 63, 64, 65, 200, 7, 1000, 0, 129, 5000, 3};
    std::vector<unsigned char> expected;
    std::FILE* file = std::fopen(path_.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    {
        book_io::WriteBehind behind(file, 64);
        unsigned seed = 0;
        for (int round = 0; round < 2; ++round) {
            for (const std::size_t n : sizes) {
                const std::vector<unsigned char> chunk = Pattern(n, ++seed);
                behind.Put(chunk.data(), chunk.size());
                expected.insert(expected.end(), chunk.begin(), chunk.end());
            }
            // The first Finish ends the thread; the second round starts another.
            EXPECT_TRUE(behind.Finish());
        }
    }
    ASSERT_EQ(std::fclose(file), 0);
    EXPECT_EQ(ReadAll(path_), expected);
}

TEST_F(WriteBehindTest, AFailedWriteIsReportedByTheRingAndByTheBookWriter) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const std::vector<unsigned char> chunk = Pattern(1 << 16, 1);
    {
        std::FILE* full = std::fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        std::setvbuf(full, nullptr, _IONBF, 0);
        book_io::WriteBehind behind(full, 4096);
        for (int i = 0; i < 4; ++i) behind.Put(chunk.data(), chunk.size());
        EXPECT_FALSE(behind.Finish());
        std::fclose(full);
    }
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    book_io::NativeWriter writer;
    writer.Open(full);
    writer.WriteHeader();
    writer.WriteBehindFromNow();
    writer.Append(chunk.data(), chunk.size(), static_cast<long long>(chunk.size() / BOOK_RECORD_SIZE));
    EXPECT_FALSE(writer.Flush());
    std::fclose(full);
}

}  // namespace
