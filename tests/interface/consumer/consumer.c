/* Uses the installed module through its public header only. */
#include <stdio.h>
#include <string.h>

#include <fffreader/fffreader.h>

int main(void) {
    ReaderInterface table;
    memset(&table, 0xa5, sizeof table);
    folioGetReaderInterface(&table);
    if (table.fffAllocateContext != fffAllocateContext || table.fffInitDoc != fffInitDoc ||
        table.fffFillBuffer != fffFillBuffer || table.fffCharSet != fffCharSet || table.reserved != NULL) {
        fputs("consumer: the interface table does not match the exports\n", stderr);
        return 1;
    }
    if (fffFreeContext(NULL) != FFF_FAILED) {
        fputs("consumer: fffFreeContext(NULL) did not fail\n", stderr);
        return 1;
    }
    puts("consumer: ok");
    return 0;
}
