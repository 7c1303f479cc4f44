// Prints, for each file named, how both programs decide its encoding and whether the default
// shuffle takes it, one tab-separated line each: path, encoding, how it was decided, the note,
// the shuffle's warning, and the refusal (the last three empty when there is none). Read by
// encoding_corpus.py.
#include <cstdio>
#include <string>

#include "common/article_shuffle.h"
#include "common/encoding.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string article, error, result, warning;
    DetectedEncoding detected;
    std::string name = "-", how = "-";
    if (!ReadArticleFile(argv[i], size_t{1} << 30, &article, &error)) {
      // unreadable: the refusal says why
    } else if (DetectEncoding(article, &detected, &error)) {
      name = detected.encoding.name;
      how = detected.how;
      if (ShuffleArticleBytes(article, detected.encoding, ShuffleKind::kKeepLayout, 1, &result,
                              &error, {}, nullptr, &warning)) {
        error.clear();
      }
    }
    printf("%s\t%s\t%s\t%s\t%s\t%s\n", argv[i], name.c_str(), how.c_str(), detected.note.c_str(),
           warning.c_str(), error.c_str());
  }
  return 0;
}
