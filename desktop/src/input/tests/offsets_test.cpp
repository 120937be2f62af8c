#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "input/text_input.hpp"

namespace {

using kelozarne::input::Range;
using kelozarne::input::TextInput;

TextInput holding(std::string text, bool masked = false) {
  TextInput field;
  field.content = std::move(text);
  field.masked = masked;
  return field;
}

// Pieces of text whose clusters span several characters.
const std::string e_acute = "e\xCC\x81";                                    // e + U+0301, 3 bytes
const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";                // two regional indicators
const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // woman ZWJ girl, 11 bytes
const std::string thumbs = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";              // thumbs up + skin tone
const std::string crlf = "\r\n";

struct Step {
  std::string text;
  std::uint64_t from;
  std::uint64_t next;
  std::uint64_t previous;
};

class GraphemeStepping : public ::testing::TestWithParam<Step> {};

TEST_P(GraphemeStepping, PassesOverWholeClusters) {
  const Step& s = GetParam();
  for (bool masked : {false, true}) {
    TextInput field = holding(s.text, masked);
    EXPECT_EQ(field.next_boundary(s.from), s.next) << "masked " << masked;
    EXPECT_EQ(field.previous_boundary(s.from), s.previous) << "masked " << masked;
  }
}

INSTANTIATE_TEST_SUITE_P(Clusters, GraphemeStepping,
                         ::testing::Values(Step{"", 0, 0, 0}, Step{"abc", 0, 1, 0}, Step{"abc", 3, 3, 2},
                                           Step{"a" + e_acute + "b", 1, 4, 0},
                                           Step{"a" + e_acute + "b", 4, 5, 1},
                                           // an offset inside a cluster steps to the cluster's ends
                                           Step{"a" + e_acute + "b", 2, 4, 1}, Step{flag + flag, 0, 8, 0},
                                           Step{flag + flag, 8, 16, 0}, Step{flag + flag, 16, 16, 8},
                                           Step{"x" + family + "y", 1, 12, 0},
                                           Step{"x" + family + "y", 12, 13, 1}, Step{thumbs + "!", 0, 8, 0},
                                           Step{"a" + crlf + "b", 1, 3, 0}, Step{"a" + crlf + "b", 3, 4, 1}));

TEST(Utf16Conversion, CountsSurrogatePairsAsTwoAndMovesInnerEndsPastTheCharacter) {
  // a (1 byte, 1 unit), é (2 bytes, 1 unit), 😀 (4 bytes, 2 units), b
  TextInput field = holding(
      "a\xC3\xA9\xF0\x9F\x98\x80"
      "b");
  struct Case {
    std::uint64_t offset;
    std::uint64_t units;
  };
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{3, 2}, Case{7, 4}, Case{8, 5}, Case{100, 5}})
    EXPECT_EQ(field.offset_to_utf16(c.offset), c.units) << c.offset;

  struct RangeCase {
    ui::Utf16Range units;
    Range bytes;
  };
  for (RangeCase c : {RangeCase{{0, 0}, {0, 0}}, RangeCase{{1, 2}, {1, 3}},
                      RangeCase{{2, 3}, {3, 7}},  // ends between the two halves of the pair
                      RangeCase{{3, 4}, {7, 7}},  // starts between them: nothing of the pair
                      RangeCase{{2, 4}, {3, 7}}, RangeCase{{4, 99}, {7, 8}}, RangeCase{{99, 100}, {8, 8}},
                      RangeCase{{4, 1}, {1, 7}}})  // a reversed range is put in order
    EXPECT_EQ(field.range_from_utf16(c.units), c.bytes) << c.units.start << ".." << c.units.end;
}

TEST(MaskedDisplay, ShowsOneBulletPerCharacterAndMapsOffsetsByThree) {
  TextInput euros = holding("\xE2\x82\xAC\xE2\x82\xAC", true);  // two 3-byte characters
  EXPECT_EQ(euros.display_text(), "\xE2\x80\xA2\xE2\x80\xA2");
  struct Case {
    std::uint64_t display;
    std::uint64_t content;
  };
  for (Case c : {Case{0, 0}, Case{2, 0}, Case{3, 3}, Case{4, 3}, Case{6, 6}, Case{9, 6}})
    EXPECT_EQ(euros.content_offset(c.display), c.content) << c.display;

  // A cluster of several characters still shows one bullet per character.
  TextInput accent = holding("a" + e_acute, true);
  EXPECT_EQ(accent.display_text(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
  EXPECT_EQ(accent.display_offset(4), 9u);
  EXPECT_EQ(accent.display_offset(1), 3u);

  TextInput plain = holding("hello");
  EXPECT_EQ(plain.display_text(), "hello");
  EXPECT_EQ(plain.content_offset(4), 4u);

  TextInput empty = holding("", true);
  empty.placeholder = "Password";
  EXPECT_EQ(empty.display_text(), "Password");
}

}  // namespace
