// Huge pages for the large buffers an article passes through: read into, shuffled, written from.
#pragma once

#include <cstddef>

// Asks for huge pages under a large buffer about to be written: one page fault per 2 MiB instead
// of one per 4 KiB. Only the whole 2 MiB pages inside the buffer are asked for; a buffer smaller
// than that is left as it is.
void AdviseHugePages(char* buffer, size_t size);
