// The configuration file's contents, read by ReadConfig, and what start-up
// then does with the two settings: allocate the table and size, allocate and
// load the book named there.
#include <cstdint>
#include <cstring>
#include <string>

#include "harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ResetPerInput();
    const std::string path = fuzz::ScratchPath(CONFIG_FILE_NAME);
    fuzz::WriteScratch(path, data, size);

    book_file_name.fill('x');  // no terminator left over from an earlier input
    table_memory_mb = -12345;
    ReadConfig(path.c_str());
    if (std::memchr(book_file_name.data(), '\0', book_file_name.size()) == nullptr)
        fuzz::Fail("ReadConfig", "book_file_name is not terminated within its field");
    if (table_memory_mb == -12345) fuzz::Fail("ReadConfig", "the table size was left unset");

    // Start-up sizes the table from the setting; sizes that would take real
    // memory are left out, the rest (including 0 and negatives) must give a
    // usable table or a clean failure.
    const int mb = table_memory_mb;
    if (mb <= 8) {
        if (AllocTable(mb) != 0 && (TTable == nullptr || table_size <= 0))
            fuzz::Fail("AllocTable", "success reported without a usable table");
    }
    (void)edition::TableSlots(mb);
    table_memory_mb = AllocTable(1);
    if (table_memory_mb == 0) fuzz::Fail("AllocTable", "the 1 MB table failed");

    // The book file name comes from the file too; a name that is a real
    // large file or a device is no concern of the configuration reader.
    if (AllocateBook(book_file_name.data()) == 1) (void)LoadBook(book_file_name.data(), nullptr);
    (void)ProbeBook();
    fuzz::CheckIdle("book set-up from the configuration");
    return 0;
}
