// JSONTestSuite's parsing cases against the record reader: every document that is not JSON is refused as a
// syntax fault, every JSON document passes the syntax layer (it may still be the wrong shape), and no
// document of either kind or of the undecided ones crashes the reader.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "zarne_core/records.hpp"

namespace zarne_core {
namespace {

std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(JsonSuite, SyntaxLayerAgreesWithTheSuite) {
  int accepted = 0, refused = 0, undecided = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ZARNE_JSON_SUITE_DIR)) {
    const std::string name = entry.path().filename().string();
    const auto read = from_json<ApiError>(contents(entry.path()));
    const bool syntax_fault = !read && read.error().kind() != JsonError::Kind::data;
    if (name.starts_with("n_")) {
      EXPECT_TRUE(syntax_fault) << name << (read ? " was read as a record" : ": " + read.error().message());
      refused += syntax_fault;
    } else if (name.starts_with("y_")) {
      EXPECT_FALSE(syntax_fault) << name << ": " << read.error().message();
      accepted += !syntax_fault;
    } else {
      ++undecided;
    }
  }
  EXPECT_GT(accepted + refused, 0) << "no suite files in " << ZARNE_JSON_SUITE_DIR;
  std::printf(
      "JSONTestSuite: y_ passed the syntax layer %d, n_ refused as syntax %d, i_ read without crash %d\n",
      accepted, refused, undecided);
}

}  // namespace
}  // namespace zarne_core
