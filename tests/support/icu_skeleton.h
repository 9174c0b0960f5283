/*
 * Both `skeleton` overloads end in the code-point one, which folds the text and passes the result
 * to ICU's spoof checker; two texts are confusable when their skeletons are equal. The constructor
 * obtains both ICU objects, so `ok()` must be true before a skeleton is asked for.
 */
#pragma once
// ICU's own answers on look-alike texts, the oracle that the program's
// generated tables are checked against: a text's NFKC case folding (which
// drops the default-ignorable code points), then its confusable skeleton.

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

class IcuSkeletons {
 public:
  IcuSkeletons() {
    UErrorCode e = U_ZERO_ERROR;
    fold_ = icu::Normalizer2::getNFKCCasefoldInstance(e);
    // ICU calls do nothing when `e` already holds a failure, so the single check below covers both
    // steps.
    spoof_ = uspoof_open(&e);
    ok_ = U_SUCCESS(e);
  }
  ~IcuSkeletons() { uspoof_close(spoof_); }
  // A copy would close the same checker twice.
  IcuSkeletons(const IcuSkeletons&) = delete;
  IcuSkeletons& operator=(const IcuSkeletons&) = delete;
  bool ok() const { return ok_; }

  std::u32string skeleton(std::u32string_view text) const {
    icu::UnicodeString s;
    for (char32_t c : text) s.append(static_cast<UChar32>(c));
    UErrorCode e = U_ZERO_ERROR;
    const icu::UnicodeString folded = fold_->normalize(s, e);
    icu::UnicodeString skeleton;
    uspoof_getSkeletonUnicodeString(spoof_, 0, folded, skeleton, &e);
    EXPECT_TRUE(U_SUCCESS(e)) << u_errorName(e);
    std::u32string out;
    // Steps by code point, not UTF-16 unit: U+1F600 fills units 0 and 1, so `i` goes from 0 to 2
    // and one char32_t is added.
    for (int32_t i = 0; i < skeleton.length(); i = skeleton.moveIndex32(i, 1))
      out += static_cast<char32_t>(skeleton.char32At(i));
    return out;
  }
  std::u32string skeleton(std::u8string_view utf8) const {
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(
        icu::StringPiece(reinterpret_cast<const char*>(utf8.data()), static_cast<int32_t>(utf8.size())));
    std::u32string t;
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) t += static_cast<char32_t>(s.char32At(i));
    return skeleton(std::u32string_view(t));
  }
  bool confusable(std::u8string_view a, std::u8string_view b) const { return skeleton(a) == skeleton(b); }

 private:
  // Owned by ICU, hence not freed in the destructor.
  const icu::Normalizer2* fold_ = nullptr;
  USpoofChecker* spoof_ = nullptr;
  bool ok_ = false;
};
