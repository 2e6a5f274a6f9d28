// The handle table of the DOS file services: the lowest free handle first, as on DOS.
#include "dos/dos_handle_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace duskmire {
namespace {

TEST(DosHandleTableTest, ALowestFreeHandleComesBackAndATakenOneNamesNothing) {
  DosHandleTable<std::string> table;
  EXPECT_EQ(table.Keep("a").id, 0);
  EXPECT_EQ(table.Keep("b").id, 1);
  EXPECT_EQ(table.Keep("c").id, 2);

  std::optional<std::string> b = table.Take(DosHandle{1});
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(*b, "b");
  EXPECT_EQ(table.Find(DosHandle{1}), nullptr);
  EXPECT_FALSE(table.Take(DosHandle{1}).has_value()) << "taken twice";
  EXPECT_EQ(table.Keep("d").id, 1) << "the lowest free handle";
  EXPECT_EQ(*table.Find(DosHandle{1}), "d");

  for (int id : {-1, 3, 99}) EXPECT_EQ(table.Find(DosHandle{id}), nullptr) << id;

  std::string seen;
  table.ForEach([&](std::string& f) { seen += f; });
  EXPECT_EQ(seen, "adc");
}

}  // namespace
}  // namespace duskmire
