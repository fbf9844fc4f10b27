// Pool creation, the children, the ranked view, copying, and bad sizes.
#include <gtest/gtest.h>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "params/parameters.h"
#include "representation/bits.h"
#include "support.h"

namespace {

int children_wanted = 0;

class Pool : public ::testing::Test {
 protected:
  void SetUp() override {
    OvActions.child_count = [](int) { return children_wanted; };
    OvActions.warning = ovtest::CaptureWarning;
    ovtest::Warnings().clear();
  }
  void TearDown() override {
    OvPoolFree(current_pool);
    current_pool = nullptr;
    OvActions = OvDefaultActions;
    pool_ranked = 0;
    OvSetParameter("population", "20");
    OvSetParameter("length", "10");
  }
};

}  // namespace

TEST_F(Pool, DefaultSizesAndChildren) {
  children_wanted = 19;
  OvPoolInit();
  ASSERT_NE(current_pool, nullptr);
  EXPECT_EQ(current_pool->size, 20);
  EXPECT_EQ(children_capacity, 19);
  ASSERT_NE(children, nullptr);
  for (int i = 0; i < current_pool->size; ++i) {
    EXPECT_EQ(current_pool->members[i].chromosome->length, 10);
    EXPECT_EQ(OvGeneCount(current_pool->members[i].chromosome), 10);
  }
  EXPECT_EQ(children[18].chromosome->length, 10);
  EXPECT_EQ(spare_parent->length, 10);
  EXPECT_EQ(swap_buffer->length, 10);
  EXPECT_EQ(current_pool->ranked, nullptr);
  EXPECT_TRUE(ovtest::Warnings().empty());
}

TEST_F(Pool, NoChildrenGivesTheWarningOnce) {
  children_wanted = 0;
  OvPoolInit();
  EXPECT_EQ(children, nullptr);
  EXPECT_EQ(children_capacity, 0);
  ASSERT_EQ(ovtest::Warnings().size(), 1u);
  EXPECT_EQ(ovtest::Warnings()[0], "Check replacement options; no children are being generated!\n");
}

TEST_F(Pool, NegativeChildCountIsNoChildren) {
  children_wanted = -4;
  OvPoolInit();
  EXPECT_EQ(children, nullptr);
  EXPECT_EQ(children_capacity, 0);
}

TEST_F(Pool, RankedViewListsEveryMemberOnce) {
  children_wanted = 1;
  pool_ranked = 1;
  OvPoolInit();
  ASSERT_NE(current_pool->ranked, nullptr);
  for (int i = 0; i < current_pool->size; ++i) EXPECT_EQ(current_pool->ranked[i], &current_pool->members[i]);
}

TEST_F(Pool, CopyTakesLengthAndBits) {
  children_wanted = 1;
  OvPoolInit();
  OvChromosome* a = current_pool->members[0].chromosome;
  OvChromosome* b = current_pool->members[1].chromosome;
  for (int p = 0; p < 10; ++p) OvBitPut(a->bits, p, p % 3 == 0);
  b->length = 3;
  OvChromosomeCopy(b, a);
  EXPECT_EQ(b->length, 10);
  for (int p = 0; p < 10; ++p) EXPECT_EQ(OvBitGet(b->bits, p), p % 3 == 0);
}

TEST(PoolDeath, PopulationBelowOneIsFatal) {
  OvSetParameter("population", "0");
  EXPECT_EXIT(OvPoolInit(), ::testing::ExitedWithCode(1), "Parameter population is 0; it must be at least 1");
  OvSetParameter("population", "20");
}

TEST(PoolDeath, LengthBelowOneIsFatal) {
  OvSetParameter("length", "-3");
  EXPECT_EXIT(OvPoolInit(), ::testing::ExitedWithCode(1), "Parameter length is -3");
  OvSetParameter("length", "10");
}
