// Feeds any bytes to the article pipeline both programs share: the first four pick the seed, the
// rest is the article. Checks that detection agrees with the UTF-8 check, that a shuffled article
// keeps its length (its text's length in ISO-2022-JP), and that it is a rearrangement of its bytes
// (of its bytes less CR and LF for the classic shuffle) wherever the shuffle works on the bytes as
// they are, for all three shuffles.
#include <algorithm>
#include <cstdint>
#include <string>

#include "common/article_shuffle.h"
#include "fuzz/check.h"

namespace {

std::string Sorted(std::string_view bytes, bool without_line_breaks) {
  std::string sorted(bytes);
  if (without_line_breaks) std::erase_if(sorted, [](char c) { return c == '\r' || c == '\n'; });
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const auto [seed, article] = SplitInput<uint32_t>(data, size);

  DetectedEncoding detected;
  if (Status status = DetectEncoding(article, &detected); !status.ok()) {
    Check(status.message().starts_with("the page declares charset '"), "refusal names the charset");
    return 0;
  }
  if (detected.source == EncodingSource::kValidUtf8) {
    Check(detected.encoding == Encoding::kUtf8, "valid UTF-8 is UTF-8");
    Check(!FindEncodingFault(article, Encoding::kUtf8, false), "valid UTF-8 has no fault");
  }
  Encoding encoding = detected.encoding;
  bool as_bytes = !IsUtf16(encoding) && encoding.kind != EncodingKind::kStateful;
  for (ShuffleKind kind :
       {ShuffleKind::kArticle, ShuffleKind::kKeepLayout, ShuffleKind::kClassic}) {
    std::string result;
    if (!ShuffleArticleBytes(article, encoding, kind, seed, &result).ok()) continue;
    bool classic = kind == ShuffleKind::kClassic;
    if (!classic && encoding.kind == EncodingKind::kStateful) {
      // ISO-2022-JP goes through UTF-8, where escapes that switch to what is already chosen (or
      // to nothing before the end) vanish: the text keeps its length, not the bytes.
      Check(ConvertText(result, encoding, Encoding::kUtf8)->size() ==
                ConvertText(article, encoding, Encoding::kUtf8)->size(),
            "the article and layout shuffles keep the text's length");
    } else if (!classic) {
      Check(result.size() == article.size(), "the article and layout shuffles keep the length");
    }
    bool double_byte = encoding.kind == EncodingKind::kPairs;
    if (!classic ? as_bytes : double_byte) {
      Check(Sorted(result, classic) == Sorted(article, classic), "the result is a rearrangement");
    }
    std::string again;
    Check(ShuffleArticleBytes(article, encoding, kind, seed, &again).ok() && again == result,
          "the same seed gives the same bytes");
  }
  return 0;
}
