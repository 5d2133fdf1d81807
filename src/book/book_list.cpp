// The book as the probe sees it for the current position: which moves it can
// pick and how often each is recorded, for anyone who builds or checks books.
#include "board.h"
#include "book.h"

int ListBookMoves(std::array<BookMoveCount, BOOK_LIST_SIZE>& moves, int* distinct) {
    *distinct = 0;
    // book_size never exceeds the slots allocated (AllocateBook sizes both).
    if (book_table == nullptr || book_size <= 0) return 0;
    int records = 0;
    // The probe's count: every record with the position's key, up to and
    // including the first zero key, which ends the usable table.
    for (int i = 0; i < book_size; ++i) {
        const BookEntry& e = book_table[i];
        if (e.key == board_key) {
            ++records;
            int k = 0;
            while (k < *distinct && moves[static_cast<std::size_t>(k)].move != e.move) ++k;
            if (k == *distinct && k < BOOK_LIST_SIZE) moves[static_cast<std::size_t>((*distinct)++)] = {e.move, 0};
            if (k < *distinct) ++moves[static_cast<std::size_t>(k)].records;
        }
        if (e.key == 0) break;
    }
    return records;
}
