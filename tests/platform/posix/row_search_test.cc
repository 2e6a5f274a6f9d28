// The row search on its own: which cells a plan writes, steps over and erases, for rows of a
// few cells, with costs as the presenter counts them (CSI r;cH for the first move, an SGR of
// five bytes for any change of attribute).
#include "platform/posix/row_search.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/terminal_sequences.h"

namespace duskmire {
namespace {

class FlatCosts final : public RowCosts {
 public:
  explicit FlatCosts(int row) : row_(row) {}
  int FirstMove(int col) const override { return CursorPositionLength(col, row_); }
  int Sgr(int from, int to) const override { return from == to ? 0 : 5; }

 private:
  int row_;
};

// A row of 80 columns that shows `shown` and is to show `want` (both padded with blanks), in
// one attribute throughout.
struct Row {
  Cell want[kColumns + 2];
  bool right[kColumns + 2];
  RowToDraw draw;
  Row(std::string_view shown, std::string_view to_show, std::uint8_t attr = 0x07) {
    draw.want = want;
    draw.right = right;
    draw.pen = attr;
    for (int c = 1; c <= kColumns; ++c) {
      const auto at = [c](std::string_view s) -> std::uint8_t {
        return c <= static_cast<int>(s.size()) ? static_cast<std::uint8_t>(s[c - 1]) : ' ';
      };
      want[c] = Cell{at(to_show), attr};
      right[c] = at(shown) == at(to_show);
      if (!right[c]) {
        if (draw.first == 0) draw.first = c;
        draw.last = c;
      }
    }
  }
};

std::string Describe(std::span<const RowStep> plan) {
  std::ostringstream o;
  for (const RowStep& s : plan) {
    const char* what = s.op == RowStep::kWrite ? "write" : s.op == RowStep::kEraseToEnd ? "K" : "X";
    o << what << " " << s.col;
    if (s.op != RowStep::kEraseToEnd) o << ".." << s.end - 1;
    o << "; ";
  }
  return o.str();
}

TEST(RowSearchTest, Table) {
  // Past column 10, so that a move to the row's first wrong cell costs as much as one to
  // the cells before it.
  const struct {
    const char* what;
    const char* shown;
    const char* want;
    bool erases, erase_line;
    const char* plan;
  } cases[] = {
      {"one wrong cell", "0123456789abcdef", "0123456789abXdef", true, true, "write 13..13; "},
      {"a short right run between two wrong ones is written again", "0123456789abcdefgh",
       "0123456789aXcdeYgh", true, true, "write 12..16; "},
      {"a right run longer than a move past it is stepped over", "0123456789abcdefghijklmn",
       "0123456789aXcdefghijklYn", true, true, "write 12..12; write 23..23; "},
      {"the rest of the row blanked: erased to its end", "0123456789abcdefghijklmnop",
       "0123456789abc", true, true, "K 14; "},
      {"where CSI K is not exact, a few cells are erased", "0123456789abcdefghijklmnop",
       "0123456789abc", true, false, "X 14..26; "},
      {"a terminal that erases in its own colours gets spaces", "0123456789abcdef", "0123456789abc",
       false, false, "write 14..16; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Row row(c.shown, c.want);
    row.draw.erases = c.erases;
    row.draw.erase_line = c.erase_line;
    RowSearch search;
    EXPECT_EQ(Describe(search.Find(row.draw, FlatCosts(row.draw.row))), c.plan);
  }
}

// Each step carries the attribute its cells need; an unknown pen is always set first.
TEST(RowSearchTest, StepsCarryTheAttributeTheyNeed) {
  Row row("0123456789abcdef", "0123456789abXdef");
  row.want[13].attr = 0x1E;
  row.draw.pen = -1;
  RowSearch search;
  const std::span<const RowStep> plan = search.Find(row.draw, FlatCosts(1));
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].attr, 0x1E);
  EXPECT_EQ(plan[0].col, 13);
}

// The working space grows for a row of many colours, and the next row still plans alike.
TEST(RowSearchTest, ARowOfManyColoursThenAPlainOne) {
  RowSearch search;
  Row many("", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzab");
  for (int c = 1; c <= kColumns; ++c) many.want[c].attr = static_cast<std::uint8_t>(c);
  const std::span<const RowStep> plan = search.Find(many.draw, FlatCosts(1));
  ASSERT_EQ(plan.size(), static_cast<std::size_t>(kColumns)) << "a step for each colour";
  for (int c = 1; c <= kColumns; ++c) EXPECT_EQ(plan[c - 1].attr, c);
  Row plain("0123456789abcdef", "0123456789abXdef");
  EXPECT_EQ(Describe(search.Find(plain.draw, FlatCosts(1))), "write 13..13; ");
}

}  // namespace
}  // namespace duskmire
