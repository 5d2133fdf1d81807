// Finding the configuration and book files: the current folder, then the
// program's folder, then the data folder; names with a folder part as given;
// and the messages, which keep the name as configured.
#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

enum class Holds { kNothing, kFile, kFolder };

struct LookupCase {
    const char* what;
    Holds cwd, program, data;
    const char* expected;  // "cwd", "program", "data" or "" (not found)
};

const std::vector<LookupCase> kCases = {
    {"all three hold it: the current folder wins", Holds::kFile, Holds::kFile, Holds::kFile, "cwd"},
    {"the current folder before the data folder", Holds::kFile, Holds::kNothing, Holds::kFile, "cwd"},
    {"the program's folder before the data folder", Holds::kNothing, Holds::kFile, Holds::kFile, "program"},
    {"only the program's folder", Holds::kNothing, Holds::kFile, Holds::kNothing, "program"},
    {"only the data folder", Holds::kNothing, Holds::kNothing, Holds::kFile, "data"},
    {"none of them", Holds::kNothing, Holds::kNothing, Holds::kNothing, ""},
    {"a folder of that name is passed over", Holds::kFolder, Holds::kFolder, Holds::kFile, "data"},
};

// Runs in its own folder tree and puts the current folder and the lookup
// folders back afterwards, whatever happens.
class LookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_cwd_ = fs::current_path();
        root_ = testutil::TempDir();
    }
    void TearDown() override {
        fs::current_path(saved_cwd_);
        SetLookupFolders(nullptr, 0);
    }

    // Fresh cwd/, program/ and data/ folders; the current folder is cwd/ and
    // the lookup folders are program/ then data/.
    void Folders(const std::string& name) {
        fs::remove_all(root_ / name);
        for (const char* sub : {"cwd", "program", "data"}) fs::create_directories(root_ / name / sub);
        const std::string program = (root_ / name / "program").string();
        const std::string data = (root_ / name / "data").string();
        const char* folders[] = {program.c_str(), data.c_str()};
        ASSERT_EQ(SetLookupFolders(folders, 2), 2);
        fs::current_path(root_ / name / "cwd");
        base_ = root_ / name;
    }

    void Place(const char* sub, const std::string& file, Holds holds) {
        if (holds == Holds::kFile) testutil::WriteFile(base_ / sub / file, std::string(sub) + "\n");
        if (holds == Holds::kFolder) fs::create_directories(base_ / sub / file);
    }

    static std::string Resolve(const char* name, int* found = nullptr) {
        std::array<char, PATH_SIZE> out{};
        const int r = ResolveDataFile(name, out.data());
        if (found != nullptr) *found = r;
        return out.data();
    }

    fs::path saved_cwd_;
    fs::path root_;
    fs::path base_;
};

TEST_F(LookupTest, TakesTheFirstFolderThatHoldsTheFile) {
    int n = 0;
    for (const LookupCase& c : kCases) {
        Folders("case" + std::to_string(n++));
        Place("cwd", "book.skb", c.cwd);
        Place("program", "book.skb", c.program);
        Place("data", "book.skb", c.data);
        int found = -1;
        const std::string path = Resolve("book.skb", &found);
        const std::string expected = c.expected;
        EXPECT_EQ(found, expected.empty() ? 0 : 1) << c.what;
        if (expected.empty() || expected == "cwd") {
            // Not found, or found here: the name itself, as the open always used it.
            EXPECT_EQ(path, "book.skb") << c.what;
        } else {
            EXPECT_EQ(fs::path(path), base_ / expected / "book.skb") << c.what;
        }
        if (!expected.empty()) {
            EXPECT_EQ(testutil::ReadFile(path), expected + "\n") << c.what;
        }
    }
}

TEST_F(LookupTest, NameWithAFolderIsUsedAsGiven) {
    Folders("folders");
    fs::create_directories(base_ / "program" / "sub");
    Place("program", "sub/book.skb", Holds::kFile);
    Place("data", "book.skb", Holds::kFile);
    int found = -1;
    EXPECT_EQ(Resolve("sub/book.skb", &found), "sub/book.skb");
    EXPECT_EQ(found, 0);
    EXPECT_EQ(Resolve("./book.skb", &found), "./book.skb");  // not the data folder's
    EXPECT_EQ(found, 0);
    const std::string absolute = (base_ / "data" / "book.skb").string();
    EXPECT_EQ(Resolve(absolute.c_str(), &found), absolute);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(Resolve("", &found), "");
    EXPECT_EQ(found, 0);
}

TEST_F(LookupTest, WithoutLookupFoldersOnlyTheCurrentFolderCounts) {
    Folders("none");
    Place("program", "book.skb", Holds::kFile);
    SetLookupFolders(nullptr, 0);
    int found = -1;
    EXPECT_EQ(Resolve("book.skb", &found), "book.skb");
    EXPECT_EQ(found, 0);
}

std::string Captured(const auto& action) {
    ::testing::internal::CaptureStdout();
    action();
    return ::testing::internal::GetCapturedStdout();
}

// The configuration found in the program's folder is read, and its messages
// name it as the program asked for it.
TEST_F(LookupTest, ConfigurationFromTheProgramFolderKeepsItsName) {
    Folders("config");
    testutil::WriteFile(base_ / "program" / CONFIG_FILE_NAME,
                        "#TRANSPOSITION_TABLE_MEMORY_MB 16\n#OPENING_BOOK_FILENAME mine.skb\n");
    EXPECT_EQ(Captured([] { ReadConfig(CONFIG_FILE_NAME); }),
              std::string(CONFIG_FILE_NAME) + " found. Loading engine attributes.\n");
    EXPECT_EQ(table_memory_mb, 16);
    EXPECT_STREQ(book_file_name.data(), "mine.skb");

    // The current folder's file comes first.
    testutil::WriteFile(base_ / "cwd" / CONFIG_FILE_NAME, "#OPENING_BOOK_FILENAME here.skb\n");
    Captured([] { ReadConfig(CONFIG_FILE_NAME); });
    EXPECT_EQ(table_memory_mb, 4);
    EXPECT_STREQ(book_file_name.data(), "here.skb");

    fs::remove(base_ / "cwd" / CONFIG_FILE_NAME);
    fs::remove(base_ / "program" / CONFIG_FILE_NAME);
    EXPECT_EQ(Captured([] { ReadConfig(CONFIG_FILE_NAME); }),
              std::string("No ") + CONFIG_FILE_NAME + " file found - setting INI keys to default values.\n");
    EXPECT_STREQ(book_file_name.data(), DEFAULT_BOOK_FILE);
}

// The book is sized and loaded from the path found; the messages show the
// configured name.
TEST_F(LookupTest, BookMessagesShowTheConfiguredName) {
    testutil::ResetEngine();
    Folders("book");
    const fs::path pgn = base_ / "one.pgn";
    testutil::WriteFile(pgn, "[Event \"x\"]\n\n1. e4 e5 2. Nf3 {end} *\n");
    const fs::path book = base_ / "data" / "iccf10k.skb";
    Captured([&] { ASSERT_EQ(MakeBookFromPgn(pgn.string().c_str(), book.string().c_str(), 20), 1); });
    const std::string path = Resolve("iccf10k.skb");
    EXPECT_EQ(fs::path(path), book);
    const std::string size_line = "Book size: 3\tBook memory footprint: 0.00 MB\n";
    EXPECT_EQ(Captured([&] { ASSERT_EQ(AllocateBook(path.c_str()), 1); }),
              "Openning book memory allocated.\n" + size_line);
    EXPECT_EQ(Captured([&] { EXPECT_EQ(LoadBook(path.c_str(), "iccf10k.skb"), 1); }),
              "Opening book iccf10k.skb loaded!\n");
    EXPECT_EQ(book_table[0].key, board_key);
    EXPECT_EQ(testutil::CapturedStreams([] { EXPECT_EQ(LoadBook("missing/iccf10k.skb", "iccf10k.skb"), 0); }).err,
              "Book file iccf10k.skb not found.\n");
    EXPECT_EQ(testutil::CapturedStreams([] { EXPECT_EQ(LoadBook("gone.skb", nullptr), 0); }).err,
              "Book file gone.skb not found.\n");
    Captured([] { FreeBook(); });
}

}  // namespace
