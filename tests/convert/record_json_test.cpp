// JSON strings of names that are not text: the JSON stays UTF-8 and every byte can be had back.
#include "convert/record_json.h"

#include <gtest/gtest.h>

#include <string>

namespace tavero::convert {
namespace {

using namespace std::string_literals;

TEST(JsonString, BytesThatAreNotUtf8ReadAsSurrogateEscapes) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"Čaj – 日本語 😀.avi", "\"Čaj – 日本語 😀.avi\""},
        {"a\"b\\c\td\ne\rf", "\"a\\\"b\\\\c\\td\\ne\\rf\""},
        {"esc\x1b[31m\x01\x7f"s + "\0"s, "\"esc\\u001b[31m\\u0001\\u007f\\u0000\""},
        // A byte alone, in Latin-1 ("é" as one byte).
        {"caf\xe9.avi", "\"caf\\udce9.avi\""},
        // Sequences cut short, overlong forms, surrogates, past U+10FFFF, a stray continuation:
        // each of their bytes on its own.
        {"\xe2\x82"
         "a",
         "\"\\udce2\\udc82a\""},
        {"\xc0\xaf", "\"\\udcc0\\udcaf\""},
        {"\xe0\x9f\xbf", "\"\\udce0\\udc9f\\udcbf\""},
        {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},
        {"\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},
        {"\x80\xf0\x9f\x98", "\"\\udc80\\udcf0\\udc9f\\udc98\""},
        // The largest code point and the last before the surrogates are text.
        {"\xf4\x8f\xbf\xbf\xed\x9f\xbf", "\"\xf4\x8f\xbf\xbf\xed\x9f\xbf\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsonString(c.text), c.json) << c.text;
    }
}

}  // namespace
}  // namespace tavero::convert
