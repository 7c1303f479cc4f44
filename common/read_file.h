// Reading a whole file, or whatever an open descriptor gives, into memory up to a size limit: the
// one reader of both programs, beside atomic_file.h, the one writer.
#pragma once

#include <cstddef>
#include <string>

#include "common/status.h"

// Reads the whole file at `path`, refusing one larger than `max_bytes` before reading it whole
// (a regular file by its size, anything else once that much has come: kTooLarge). A read that a
// signal interrupts goes on. On failure the status's subject is `path`, its errno the system's
// (running out of memory included).
Status ReadArticleFile(const std::string& path, size_t max_bytes, std::string* bytes);

// The same from an open descriptor (standard input, say), named `name` as the status's subject.
Status ReadArticleFrom(int fd, const std::string& name, size_t max_bytes, std::string* bytes);
