// Prints, for each file named, how both programs decide its encoding and whether the default
// shuffle takes it, one tab-separated line each: path, encoding, how it was decided, the note,
// the shuffle's warning, and the refusal (the last three empty when there is none). Read by
// encoding_corpus.py.
#include <cstdio>
#include <string>

#include "common/article_shuffle.h"
#include "common/encoding.h"
#include "common/read_file.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    ArticleBytes article;
    std::string result;
    ArticleCheck check;
    DetectedEncoding detected;
    std::string name = "-", how = "-";
    // Unreadable, or refused: the last field says why.
    Status status = ReadArticleFile(argv[i], size_t{1} << 30, &article);
    if (status.ok()) status = DetectEncoding(article, &detected);
    if (status.ok()) {
      name = detected.encoding.name;
      how = EncodingSourceWords(detected.source);
      status = ShuffleArticleBytes(article, detected.encoding, ShuffleKind::kKeepLayout, 1, &result,
                                   {}, nullptr, &check);
    }
    printf("%s\t%s\t%s\t%s\t%s\t%s\n", argv[i], name.c_str(), how.c_str(), detected.note.c_str(),
           CarriedWarningOf(check).c_str(), status.message().c_str());
  }
  return 0;
}
