// Reading a whole file, or whatever an open descriptor gives, into memory up to a size limit: the
// one reader of both programs, beside atomic_file.h, the one writer.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/status.h"

// The bytes read: one buffer, never zero-filled before the read fills it (a string's resize
// writes every byte once more), released when this goes.
class ArticleBytes {
 public:
  ArticleBytes() = default;
  ArticleBytes(ArticleBytes&& other) noexcept
      : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}
  ArticleBytes& operator=(ArticleBytes&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  std::string_view view() const { return {data_.get(), size_}; }
  operator std::string_view() const { return view(); }
  size_t size() const { return size_; }

 private:
  friend Status ReadArticleFrom(int fd, const std::string& name, size_t max_bytes,
                                ArticleBytes* bytes);
  struct Free {
    void operator()(char* buffer) const { std::free(buffer); }
  };
  std::unique_ptr<char, Free> data_;
  size_t size_ = 0;
};

// Reads the whole file at `path`, refusing one larger than `max_bytes` before reading it whole
// (a regular file by its size, anything else once that much has come: kTooLarge). A read that a
// signal interrupts goes on. On failure the status's subject is `path`, its errno the system's
// (running out of memory included).
Status ReadArticleFile(const std::string& path, size_t max_bytes, ArticleBytes* bytes);

// The same from an open descriptor (standard input, say), named `name` as the status's subject.
Status ReadArticleFrom(int fd, const std::string& name, size_t max_bytes, ArticleBytes* bytes);
