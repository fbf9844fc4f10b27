// Pool creation, the children, the ranked view, copying, freeing, and bad sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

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

namespace {

// Every chromosome the pool holds: members, children and the two scratch ones.
std::vector<OvChromosome*> AllChromosomes() {
  std::vector<OvChromosome*> all;
  for (int i = 0; i < current_pool->size; ++i) all.push_back(current_pool->members[i].chromosome);
  for (int i = 0; i < children_capacity; ++i) all.push_back(children[i].chromosome);
  all.push_back(spare_parent);
  all.push_back(swap_buffer);
  return all;
}

unsigned char SpareBits(const OvChromosome* c) {
  int used = c->length % 8;
  if (used == 0) return 0;
  return static_cast<unsigned char>(c->bits[OvStringBytes(c->length) - 1] & (0xFFu >> used));
}

}  // namespace

TEST_F(Pool, RecordsAndStringsAreDisjointAlignedAndClean) {
  children_wanted = 7;
  OvSetParameter("population", "9");
  OvSetParameter("length", "13");
  // Dirty memory from an earlier pool of the same shape must not show through in the next one.
  for (int run = 0; run < 3; ++run) {
    OvPoolInit();
    for (OvChromosome* c : AllChromosomes()) std::fill_n(c->bits, OvStringBytes(c->length), 0xFF);
    OvPoolFree(current_pool);
    current_pool = nullptr;
  }
  OvPoolInit();
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> spans;
  for (OvChromosome* c : AllChromosomes()) {
    ASSERT_EQ(c->length, 13);
    std::uintptr_t record = reinterpret_cast<std::uintptr_t>(c);
    std::uintptr_t bits = reinterpret_cast<std::uintptr_t>(c->bits);
    EXPECT_EQ(bits % 8, 0u);
    EXPECT_EQ(SpareBits(c), 0);
    spans.emplace_back(record, record + sizeof(OvChromosome));
    spans.emplace_back(bits, bits + static_cast<std::uintptr_t>(OvStringBytes(c->length)));
  }
  std::sort(spans.begin(), spans.end());
  for (size_t k = 1; k < spans.size(); ++k) EXPECT_LE(spans[k - 1].second, spans[k].first) << "span " << k;
}

TEST_F(Pool, MembersReplacedByHandAndFreedSingly) {
  children_wanted = 3;
  OvPoolInit();
  // One member and one child swap their pool-made chromosome for one of their own; freeing a
  // pool-made one on its own must not give back memory the pool still owns.
  for (OvAugmentedChromosome* m : {&current_pool->members[2], &children[1]}) {
    OvAugmentedChromosomeFree(m);
    EXPECT_EQ(m->chromosome, nullptr);
    m->chromosome = new OvChromosome{10, OvAllocateString(10)};
  }
  OvChromosomeFree(current_pool->members[0].chromosome);
  EXPECT_EQ(current_pool->members[0].chromosome->bits, nullptr);
  OvBitPut(current_pool->members[1].chromosome->bits, 9, 1);
  EXPECT_EQ(OvBitGet(current_pool->members[1].chromosome->bits, 9), 1);
  OvPoolFree(current_pool);
  current_pool = nullptr;
  EXPECT_EQ(children, nullptr);
  EXPECT_EQ(spare_parent, nullptr);
}

namespace {

int init_calls = 0;
int fail_at_call = 0;

int FailingInit(OvChromosome* c, int gene) {
  if (++init_calls == fail_at_call) OvFatal("init failed");
  OvBitPut(c->bits, gene, 1);
  return 0;
}

int ThrowingFatal(const char* text) { throw std::runtime_error(text); }

}  // namespace

TEST_F(Pool, FailureHalfWayLeavesAPoolThatFrees) {
  // 20 members and 5 children of 10 genes: one init call per gene, members first.
  struct Case {
    int fail_at_call;
    int members_done;
    int children_done;
  };
  for (const Case& t : {Case{1, 0, 0}, Case{57, 5, 0}, Case{223, 20, 2}}) {
    SCOPED_TRACE(t.fail_at_call);
    children_wanted = 5;
    init_calls = 0;
    fail_at_call = t.fail_at_call;
    OvActions.init_op = FailingInit;
    OvActions.fatal_error = ThrowingFatal;
    EXPECT_THROW(OvPoolInit(), std::runtime_error);
    ASSERT_NE(current_pool, nullptr);
    EXPECT_EQ(current_pool->size, t.members_done);
    EXPECT_EQ(children_capacity, t.children_done);
    OvPoolFree(current_pool);
    current_pool = nullptr;
    // A pool made straight after is whole.
    OvActions = OvDefaultActions;
    OvActions.child_count = [](int) { return children_wanted; };
    OvPoolInit();
    EXPECT_EQ(current_pool->size, 20);
    EXPECT_EQ(children_capacity, 5);
    OvPoolFree(current_pool);
    current_pool = nullptr;
  }
}

// A size slot of the host's that answers one longer chromosome on its sixth call.
int size_calls = 0;
int SizeLongerOnce() { return ++size_calls == 6 ? 37 : 10; }

TEST_F(Pool, SizeIsAskedPerChromosomeAndAnOddAnswerIsHonoured) {
  children_wanted = 3;
  OvSetParameter("population", "5");
  size_calls = 0;
  OvActions.chromosome_size = SizeLongerOnce;
  OvPoolInit();
  // Once for the pool, once per member and child, once per scratch chromosome.
  EXPECT_EQ(size_calls, 1 + 5 + 3 + 2);
  ASSERT_EQ(current_pool->size, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(current_pool->members[i].chromosome->length, i == 4 ? 37 : 10) << i;
  OvChromosome* odd = current_pool->members[4].chromosome;
  for (int p = 0; p < 37; ++p) OvBitPut(odd->bits, p, 1);
  EXPECT_EQ(OvBitGet(odd->bits, 36), 1);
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
