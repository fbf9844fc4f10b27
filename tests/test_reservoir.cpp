// Tests of the "singres" reservoir model: inputs and clamping, decoding, water balance, borrowing, scoring.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/actions.h"
#include "gateway/gateway.h"
#include "params/registry.h"
#include "params/settings.h"
#include "representation/bits.h"
#include "representation/datatypes.h"
#include "reservoir/reservoir.h"
#include "scratch.h"

namespace {

// Points the model at vectors the fixture owns, and puts everything back afterwards.
class ReservoirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ReservoirModelInForce();
  }
  void TearDown() override {
    ReservoirModelInForce() = saved_;
    OvRestoreDefaults();
  }

  // A reservoir with the given series; targets all start at 0.
  void Use(const std::vector<double>& inflow, const std::vector<double>& evaporation, double capacity,
           double initial_storage, double final_target, double a, double b, double mode, double penalty,
           int rows) {
    inflow_ = inflow;
    evaporation_ = evaporation;
    const size_t t = inflow_.size();
    for (auto* v : {&release_, &target_, &storage_, &spill_, &borrowable_, &work_target_, &work_firm_, &work_release_})
      v->assign(t, 0.0);
    work_giver_.assign(t, 0);
    ReservoirModel& m = ReservoirModelInForce();
    m.inflow = inflow_.data();
    m.evaporation = evaporation_.data();
    m.month_count = static_cast<int>(t);
    ReservoirSetScalars(capacity, initial_storage, final_target, a, b, mode, penalty, rows);
    m.family = RESERVOIR_BITWISE;
    m.release = release_.data();
    m.target = target_.data();
    m.storage = storage_.data();
    m.spill = spill_.data();
    m.borrowable = borrowable_.data();
    m.real_code = OvRawRealCodeInForce();
    work_ = {work_target_.data(), work_firm_.data(), work_release_.data(), work_giver_.data()};
    m.work = &work_;
    m.work_count = 1;
  }

  void SetTargets(const std::vector<double>& targets) {
    for (size_t j = 0; j < targets.size(); ++j) ReservoirModelInForce().target[j] = targets[j];
  }

  // Every month must close its balance: what came in equals what left plus the change in storage.
  void ExpectBalance() {
    const ReservoirModel& m = ReservoirModelInForce();
    double before = m.initial_storage;
    for (int i = 0; i < m.month_count; ++i) {
      const double lhs = before + m.inflow[i] - m.evaporation[i];
      const double rhs = m.release[i] + m.spill[i] + m.storage[i];
      EXPECT_NEAR(lhs, rhs, 1e-9) << "month " << i;
      before = m.storage[i];
    }
  }

  ReservoirModel saved_;
  std::vector<double> inflow_, evaporation_, release_, target_, storage_, spill_, borrowable_;
  std::vector<double> work_target_, work_firm_, work_release_;
  std::vector<int> work_giver_;
  ReservoirWork work_ = {};
};

TEST_F(ReservoirTest, ScalarInputsAreClampedAndModeDecidesTargetCount) {
  struct Case {
    double k, s0, x, a, b, mode, p;
    double want_k, want_s0, want_x, want_a, want_b;
    int want_mode, want_r;
    double want_p;
  };
  // Twelve months arranged as 3 rows, so mode 2 gives 3 targets and mode 3 gives 12.
  const Case cases[] = {
      {100, 50, 20, 5, 10, 1, 0, 100, 50, 20, 5, 10, 1, 1, 0},
      {-5, 3, 2, 5, 10, 1, 0, 0, 0, 0, 5, 10, 1, 1, 0},        // K < 0 -> 0, S0 and X follow it
      {100, 150, 120, 5, 10, 2, 0, 100, 100, 100, 5, 10, 2, 3, 0},
      {100, 50, 20, 50, 20, 3, 0, 100, 50, 20, 20, 50, 3, 12, 0},  // A > B swapped
      {100, 50, 20, -1, -3, 1, 0, 100, 50, 20, 0, 0, 1, 1, 0},     // both negative -> 0
      {100, 50, 20, 30, -3, 1, 0, 100, 50, 20, 0, 30, 1, 1, 0},    // B clamped first, then swapped
      {100, 50, 20, 5, 10, 2.7, 0, 100, 50, 20, 5, 10, 2, 3, 0},
      {100, 50, 20, 5, 10, 7, 0, 100, 50, 20, 5, 10, 3, 12, 0},
      {100, 50, 20, 5, 10, 3.999, 0, 100, 50, 20, 5, 10, 3, 12, 0},
      {100, 50, 20, 5, 10, 0.5, 0, 100, 50, 20, 5, 10, 3, 12, 0},
      {100, 50, 20, 5, 10, -1.5, 0, 100, 50, 20, 5, 10, 3, 12, 0},
      {100, 50, 20, 5, 10, 1e300, 0, 100, 50, 20, 5, 10, 3, 12, 0},
      {100, 50, 20, 5, 10, 1, -2, 100, 50, 20, 5, 10, 1, 1, 0},
      {100, 50, 20, 5, 10, 1, 2.5, 100, 50, 20, 5, 10, 1, 1, 2.5},
  };
  for (const Case& c : cases) {
    Use(std::vector<double>(12, 1.0), std::vector<double>(12, 0.0), c.k, c.s0, c.x, c.a, c.b, c.mode, c.p, 3);
    const ReservoirModel& m = ReservoirModelInForce();
    SCOPED_TRACE("K=" + std::to_string(c.k) + " A=" + std::to_string(c.a) + " mode=" + std::to_string(c.mode));
    EXPECT_EQ(m.capacity, c.want_k);
    EXPECT_EQ(m.initial_storage, c.want_s0);
    EXPECT_EQ(m.final_storage_target, c.want_x);
    EXPECT_EQ(m.release_min, c.want_a);
    EXPECT_EQ(m.release_max, c.want_b);
    EXPECT_EQ(m.decision_mode, c.want_mode);
    EXPECT_EQ(m.decision_count, c.want_r);
    EXPECT_EQ(m.penalty_weight, c.want_p);
  }
}

TEST_F(ReservoirTest, BitFieldsDecodeBetweenMinimumAndMaximumRelease) {
  Use({1.0}, {0.0}, 100, 0, 0, 20, 50, 1, 0, 1);
  unsigned char bits[8] = {0};
  OvChromosome c{8, bits};
  EXPECT_DOUBLE_EQ(ReservoirDecode(&c, 0), 20.0);
  bits[0] = 0xFF;
  EXPECT_DOUBLE_EQ(ReservoirDecode(&c, 0), 50.0);
  bits[0] = 0x80;  // 128
  EXPECT_DOUBLE_EQ(ReservoirDecode(&c, 0), 35.0 + ((128.0 - 127.5) / 127.5) * 15.0);

  // Fields wider than 32 bits keep every bit of their value.
  const int wide = 40;
  OvChromosome w{wide, bits};
  for (int q = 0; q < wide; ++q) OvBitPut(bits, q, 1);
  EXPECT_DOUBLE_EQ(ReservoirDecode(&w, 0), 50.0);
  for (int q = 1; q < wide; ++q) OvBitPut(bits, q, 0);
  const double half = (std::ldexp(1.0, wide) - 1.0) / 2.0;
  EXPECT_DOUBLE_EQ(ReservoirDecode(&w, 0), 35.0 + ((std::ldexp(1.0, wide - 1) - half) / half) * 15.0);
}

// 2^w is beyond the double range from 1024 bits on; such fields used to decode to NaN, and so
// score every chromosome alike. The pattern's leading bits decide the target, the rest are 0.
TEST_F(ReservoirTest, FieldsOfAThousandBitsAndMoreDecodeToo) {
  const struct {
    const char* lead;
    double target;  // A = 20, B = 50
  } patterns[] = {{"", 20.0}, {"1", 35.0}, {"01", 27.5}, {"11", 42.5}, {"111", 46.25}, {"0001", 21.875}};
  for (int wide : {1023, 1024, 1025, 1100, 4096}) {
    for (int targets : {1, 2}) {
      Use(std::vector<double>(targets, 1.0), std::vector<double>(targets, 0.0), 100, 0, 0, 20, 50, 2, 0, targets);
      std::vector<unsigned char> bits(static_cast<size_t>(OvStringBytes(wide * targets)), 0);
      OvChromosome c{wide * targets, bits.data()};
      for (const auto& p : patterns) {
        std::fill(bits.begin(), bits.end(), 0);
        const int field = targets - 1;  // the last field; any earlier one stays all 0
        for (int q = 0; p.lead[q] != '\0'; ++q) OvBitPut(bits.data(), field * wide + q, p.lead[q] == '1');
        EXPECT_NEAR(ReservoirDecode(&c, field), p.target, 1e-12) << wide << " bits, lead " << p.lead;
        if (field > 0) {
          EXPECT_EQ(ReservoirDecode(&c, 0), 20.0);
        }
      }
      for (int q = 0; q < wide; ++q) OvBitPut(bits.data(), q, 1);
      EXPECT_EQ(ReservoirDecode(&c, 0), 50.0) << wide << " bits, all 1";
    }
  }
  // Through the whole score: a target of B met in every month scores B, not 0.
  Use({60.0, 60.0}, {0.0, 0.0}, 100, 0, 0, 20, 50, 1, 0, 1);
  std::vector<unsigned char> ones(static_cast<size_t>(OvStringBytes(2048)), 0xFF);
  OvChromosome all{2048, ones.data()};
  ReservoirModelInForce().target[0] = ReservoirDecode(&all, 0);
  ReservoirSimulate();
  EXPECT_EQ(ReservoirScore(), 50.0);
}

TEST_F(ReservoirTest, BitChromosomeIsCutIntoOneFieldPerTarget) {
  // Mode 2 with 4 rows: a 16-bit chromosome gives four 4-bit fields.
  Use(std::vector<double>(8, 1.0), std::vector<double>(8, 0.0), 100, 0, 0, 0, 15, 2, 0, 4);
  unsigned char bits[2] = {0x0F, 0x5A};  // fields 0, 15, 5, 10
  OvChromosome c{16, bits};
  const double want[] = {0.0, 15.0, 5.0, 10.0};
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(ReservoirDecode(&c, i), want[i]) << "field " << i;
}

TEST_F(ReservoirTest, IntegerGenesUseTheirOwnSize) {
  Use(std::vector<double>(2, 1.0), std::vector<double>(2, 0.0), 100, 0, 0, 10, 20, 3, 0, 1);
  ReservoirModelInForce().family = RESERVOIR_INTEGER;
  ov_engine->representation.gene_size = 8;
  unsigned char bits[2] = {0x00, 0xFF};
  OvChromosome c{16, bits};
  EXPECT_DOUBLE_EQ(ReservoirDecode(&c, 0), 10.0);
  EXPECT_DOUBLE_EQ(ReservoirDecode(&c, 1), 20.0);
}

double FakeRealGene(unsigned char*, int gene) { return gene == 0 ? -1.0 : (gene == 1 ? 0.5 : 2.0); }

TEST_F(ReservoirTest, RealGenesAreReadRawAndMayLeaveTheRange) {
  Use(std::vector<double>(3, 1.0), std::vector<double>(3, 0.0), 100, 0, 0, 10, 20, 3, 0, 1);
  ReservoirModelInForce().family = RESERVOIR_REAL;
  OvActions.datatype_get_real = FakeRealGene;
  unsigned char bits[1] = {0};
  OvChromosome c{0, bits};
  EXPECT_DOUBLE_EQ(ReservoirDecode(&c, 0), 10.0);
  EXPECT_DOUBLE_EQ(ReservoirDecode(&c, 1), 17.5);
  EXPECT_DOUBLE_EQ(ReservoirDecode(&c, 2), 25.0);
}

TEST_F(ReservoirTest, FullReservoirSpillsWhatItCannotHold) {
  Use(std::vector<double>(6, 10.0), std::vector<double>(6, 0.0), 100, 100, 0, 0, 50, 1, 0, 1);
  SetTargets({5.0});
  ReservoirSimulate();
  for (int i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(ReservoirModelInForce().release[i], 5.0) << i;
    EXPECT_DOUBLE_EQ(ReservoirModelInForce().spill[i], 5.0) << i;
    EXPECT_DOUBLE_EQ(ReservoirModelInForce().storage[i], 100.0) << i;
    EXPECT_DOUBLE_EQ(ReservoirModelInForce().borrowable[i], 0.0) << i;
  }
  ExpectBalance();
}

TEST_F(ReservoirTest, ShortfallBorrowsBackOverSeveralMonths) {
  // Three months release 3 above the minimum of 10 and keep nothing; the dry fourth month
  // needs 10 and finds 9, taken from the latest month first.
  Use({13, 13, 13, 0}, {0, 0, 0, 0}, 100, 0, 0, 10, 30, 3, 0, 4);
  SetTargets({13, 13, 13, 13});
  ReservoirSimulate();
  const ReservoirModel& m = ReservoirModelInForce();
  const double release[] = {10, 10, 10, 9};
  const double storage[] = {3, 6, 9, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(m.release[i], release[i]) << i;
    EXPECT_DOUBLE_EQ(m.storage[i], storage[i]) << i;
    EXPECT_DOUBLE_EQ(m.borrowable[i], 0.0) << i;
  }
  ExpectBalance();
  // Firm releases 10, 10, 10, 9: the last misses the minimum and adds nothing.
  EXPECT_DOUBLE_EQ(ReservoirScore(), 7.5);
}

TEST_F(ReservoirTest, BorrowTakesNoMoreThanTheReleaseAboveMinimum) {
  Use({20, 12, 0}, {0, 0, 0}, 100, 0, 0, 10, 30, 3, 0, 3);
  SetTargets({20, 20, 20});
  ReservoirSimulate();
  // Month 1 gives its 2 above the minimum and month 0 the other 8; month 1 holds all 10 more at its end.
  const ReservoirModel& m = ReservoirModelInForce();
  const double release[] = {12, 10, 10};
  const double storage[] = {8, 10, 0};
  const double borrowable[] = {2, 2, 2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(m.release[i], release[i]) << i;
    EXPECT_DOUBLE_EQ(m.storage[i], storage[i]) << i;
    EXPECT_DOUBLE_EQ(m.borrowable[i], borrowable[i]) << i;
  }
  ExpectBalance();
}

TEST_F(ReservoirTest, BorrowingIsLimitedByRoomInTheReservoir) {
  // With capacity 2 only 2 of the surplus could have been held back.
  Use({20, 0}, {0, 0}, 2, 0, 0, 10, 30, 3, 0, 2);
  SetTargets({20, 20});
  ReservoirSimulate();
  const ReservoirModel& m = ReservoirModelInForce();
  EXPECT_DOUBLE_EQ(m.borrowable[0], 0.0);
  EXPECT_DOUBLE_EQ(m.release[0], 18.0);
  EXPECT_DOUBLE_EQ(m.release[1], 2.0);
  ExpectBalance();
  EXPECT_DOUBLE_EQ(ReservoirBorrow(0, 5.0), 0.0);  // nothing comes before the first month
}

TEST_F(ReservoirTest, LastMonthBorrowsOnlyWhatTheFinalTargetLacks) {
  struct Case {
    std::vector<double> inflow;
    std::vector<double> want_release;
    double want_final;
  };
  // Final target 5. In the first case the month ends with 2 of its own, so 3 are taken back
  // from month 1; in the second it ends with 9 and nothing is taken back.
  const Case cases[] = {
      {{10, 10, 3}, {10, 7, 1}, 5.0},
      {{10, 10, 10}, {10, 10, 1}, 9.0},
  };
  for (const Case& c : cases) {
    Use(c.inflow, {0, 0, 0}, 100, 0, 5, 0, 10, 3, 0, 3);
    SetTargets({10, 10, 1});
    ReservoirSimulate();
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(ReservoirModelInForce().release[i], c.want_release[i]) << i;
    EXPECT_DOUBLE_EQ(ReservoirModelInForce().storage[2], c.want_final);
    ExpectBalance();
  }
}

TEST_F(ReservoirTest, PenaltyModeMovesNoWater) {
  // Same reservoir as the borrowing case above, with a penalty weight: the dry month releases nothing.
  Use({13, 13, 13, 0}, {0, 0, 0, 0}, 100, 0, 0, 10, 30, 3, 2, 4);
  SetTargets({13, 13, 13, 13});
  ReservoirSimulate();
  const double release[] = {13, 13, 13, 0};
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(ReservoirModelInForce().release[i], release[i]) << i;
  ExpectBalance();
  // Three targets met in full, the fourth replaced by -B*P = -60.
  EXPECT_DOUBLE_EQ(ReservoirScore(), (13.0 + 13.0 + 13.0 - 60.0) / 4.0);
}

TEST_F(ReservoirTest, EvaporationBeyondTheWaterGivesANegativeRelease) {
  Use({1, 1}, {5, 0}, 100, 0, 0, 0, 10, 1, 1, 1);
  SetTargets({4});
  ReservoirSimulate();
  EXPECT_DOUBLE_EQ(ReservoirModelInForce().release[0], -4.0);
  EXPECT_DOUBLE_EQ(ReservoirModelInForce().storage[0], 0.0);
  ExpectBalance();
}

TEST_F(ReservoirTest, ScoreCountsTargetsWithinOnePartInAThousandOfTheMinimum) {
  struct Case {
    double firm;
    double penalty;
    double want;
  };
  // A = 1000, B = 2000, two calendar months; month 0 always meets 1500, month 1 gets `firm`.
  const Case cases[] = {
      {999.0, 0.0, (1500.0 + 999.0) / 2.0},     // exactly 0.999 A counts
      {998.5, 0.0, 1500.0 / 2.0},               // below it adds nothing in borrowing mode
      {998.5, 3.0, 1500.0 / 2.0 - 2000.0 * 3.0 / 2.0},
      {1200.0, 3.0, (1500.0 + 1200.0) / 2.0},
  };
  for (const Case& c : cases) {
    Use({1500, c.firm}, {0, 0}, 0, 0, 0, 1000, 2000, 2, c.penalty, 2);
    SetTargets({1500, 1800});
    ReservoirSimulate();
    EXPECT_DOUBLE_EQ(ReservoirScore(), c.want) << "firm " << c.firm << " penalty " << c.penalty;
  }
}

TEST_F(ReservoirTest, NonFiniteInflowEndsTheSimulation) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Use({10, nan, 0, inf, 0}, {0, 0, 0, 0, 0}, 100, 0, 50, 10, 20, 3, 0, 5);
  SetTargets({20, 20, 20, 20, 20});
  // NaN and infinite water spread to the later months; the run must still end and leave the
  // months before them as they were.
  ReservoirSimulate();
  EXPECT_DOUBLE_EQ(ReservoirModelInForce().release[0], 10.0);
  EXPECT_DOUBLE_EQ(ReservoirModelInForce().storage[0], 0.0);
}

// Runs body as a host call with the nine inputs made by make_inputs and returns the error text.
std::string StartRunError(const std::function<void(const mxArray**)>& make_inputs, int count = 9) {
  HostResult r = HostRun([&] {
    const mxArray* in[10] = {nullptr};
    make_inputs(in);
    ReservoirStartRun(in, count, 1);
    ReservoirEndRun();
  });
  return r.ok ? std::string() : r.error;
}

mxArray* Column(const std::vector<double>& v) {
  mxArray* a = mxCreateDoubleMatrix(v.size(), 1, mxREAL);
  for (size_t i = 0; i < v.size(); ++i) mxGetPr(a)[i] = v[i];
  return a;
}

void GoodInputs(const mxArray** in) {
  in[0] = Column({10, 20, 30});
  in[1] = Column({1, 1, 1});
  const double scalars[] = {100, 50, 0, 5, 25, 1, 0};
  for (int i = 0; i < 7; ++i) in[2 + i] = mxCreateDoubleScalar(scalars[i]);
}

TEST_F(ReservoirTest, StartRunChecksItsInputs) {
  EXPECT_EQ(StartRunError(GoodInputs), "");
  EXPECT_EQ(StartRunError(GoodInputs, 8), RESERVOIR_MSG_INPUT_COUNT);
  EXPECT_EQ(StartRunError(GoodInputs, 10), RESERVOIR_MSG_INPUT_COUNT);
  struct Bad {
    int which;
    std::function<mxArray*()> make;
    const char* want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Bad cases[] = {
      {0, [] { return mxCreateString("inflow"); }, RESERVOIR_MSG_REAL_VALUES},
      {4, [] { return mxCreateDoubleMatrix(0, 0, mxREAL); }, RESERVOIR_MSG_REAL_VALUES},
      {8, [] { return mxCreateCellMatrix(1, 1); }, RESERVOIR_MSG_REAL_VALUES},
      {2, [] { return mxCreateDoubleMatrix(1, 1, mxCOMPLEX); }, RESERVOIR_MSG_REAL_VALUES},
      {0, [nan] { return Column({10, nan, 30}); }, RESERVOIR_MSG_REAL_VALUES},
      {1, [] { return Column({1, std::numeric_limits<double>::infinity(), 1}); }, RESERVOIR_MSG_REAL_VALUES},
      {6, [nan] { return mxCreateDoubleScalar(nan); }, RESERVOIR_MSG_REAL_VALUES},
      {1, [] { return Column({1, 1, 1, 1}); }, RESERVOIR_MSG_SAME_SIZE},
  };
  for (const Bad& b : cases) {
    EXPECT_EQ(StartRunError([&](const mxArray** in) {
                GoodInputs(in);
                in[b.which] = b.make();
              }),
              b.want)
        << "input P" << b.which + 1;
  }
  // A matrix of the same element count in another shape is accepted.
  EXPECT_EQ(StartRunError([](const mxArray** in) {
              GoodInputs(in);
              mxArray* row = mxCreateDoubleMatrix(1, 3, mxREAL);
              in[1] = row;
            }),
            "");
}

TEST_F(ReservoirTest, StartRunReadsInputsInPlaceAndEndRunReleases) {
  HostResult r = HostRun([&] {
    const mxArray* in[10] = {nullptr};
    in[0] = mxCreateDoubleMatrix(12, 3, mxREAL);
    in[1] = mxCreateDoubleMatrix(36, 1, mxREAL);
    const double scalars[] = {-4, 50, 0, 50, 20, 2.7, -1};
    for (int i = 0; i < 7; ++i) in[2 + i] = mxCreateDoubleScalar(scalars[i]);
    const size_t before = HostLiveAllocations();
    ReservoirStartRun(in, 9, 3);
    const ReservoirModel& m = ReservoirModelInForce();
    EXPECT_EQ(m.work_count, 3);
    EXPECT_EQ(m.inflow, mxGetPr(in[0]));
    EXPECT_EQ(m.evaporation, mxGetPr(in[1]));
    EXPECT_EQ(m.month_count, 36);
    EXPECT_EQ(m.capacity, 0.0);
    EXPECT_EQ(m.initial_storage, 0.0);
    EXPECT_EQ(m.release_min, 20.0);
    EXPECT_EQ(m.release_max, 50.0);
    EXPECT_EQ(m.decision_mode, 2);
    EXPECT_EQ(m.decision_count, 12);
    EXPECT_EQ(m.penalty_weight, 0.0);
    // The full record's five arrays, the workers' table and four arrays for each worker.
    EXPECT_EQ(HostLiveAllocations(), before + 5 + 1 + 3 * 4);
    ReservoirEndRun();
    EXPECT_EQ(HostLiveAllocations(), before);
    EXPECT_EQ(m.release, nullptr);
    EXPECT_EQ(m.work, nullptr);
  });
  EXPECT_TRUE(r.ok) << r.error;
}

TEST_F(ReservoirTest, FitnessRefusesChromosomesOfTheWrongSize) {
  struct Case {
    int family;
    int gene_size;
    int length;
    const char* want;
  };
  // Mode 2 with 3 rows: R = 3.
  const Case cases[] = {
      {RESERVOIR_BITWISE, 1, 12, ""},
      {RESERVOIR_BITWISE, 1, 10, RESERVOIR_MSG_BIT_COUNT},
      {RESERVOIR_BITWISE, 1, 0, RESERVOIR_MSG_BIT_COUNT},
      {RESERVOIR_INTEGER, 8, 24, ""},
      {RESERVOIR_INTEGER, 8, 32, RESERVOIR_MSG_GENE_COUNT},
      {RESERVOIR_REAL, 32, 64, RESERVOIR_MSG_GENE_COUNT},
  };
  for (const Case& c : cases) {
    Use(std::vector<double>(6, 10.0), std::vector<double>(6, 0.0), 100, 0, 0, 0, 10, 2, 0, 3);
    ReservoirModelInForce().family = c.family;
    ov_engine->representation.gene_size = c.gene_size;
    unsigned char bits[8] = {0};
    OvChromosome chromosome{c.length, bits};
    double fitness = -1.0;
    HostResult r = HostRun([&] { ReservoirFitness(&chromosome, &fitness); });
    EXPECT_EQ(r.ok ? std::string() : r.error, c.want) << "length " << c.length;
    if (r.ok) {
      EXPECT_DOUBLE_EQ(fitness, 0.0);  // all-zero genes decode to A = 0
    }
  }
}

TEST_F(ReservoirTest, FitnessIsTheMeanFirmRelease) {
  // Mode 2, two calendar months, bit chromosome of two 4-bit fields, A = 0, B = 15.
  Use({10, 2, 10, 4}, {0, 0, 0, 0}, 0, 0, 0, 0, 15, 2, 0, 2);
  unsigned char bits[1] = {0x55};  // targets 5 and 5
  OvChromosome c{8, bits};
  double fitness = 0.0;
  HostResult r = HostRun([&] { ReservoirFitness(&c, &fitness); });
  ASSERT_TRUE(r.ok) << r.error;
  // Calendar month 0 gets 5 each time; month 1 gets 2 and 4, so its firm release is 2.
  EXPECT_DOUBLE_EQ(fitness, (5.0 + 2.0) / 2.0);
  EXPECT_DOUBLE_EQ(ReservoirModelInForce().work[0].firm[0], 5.0);
  EXPECT_DOUBLE_EQ(ReservoirModelInForce().work[0].firm[1], 2.0);
  // A second evaluation starts again from S0 with cleared arrays.
  HostResult again = HostRun([&] { ReservoirFitness(&c, &fitness); });
  ASSERT_TRUE(again.ok);
  EXPECT_DOUBLE_EQ(fitness, 3.5);
}


// ---- the evaluation path against the straightforward form ----

// A small fixed generator, so that the cases are the same on every platform.
struct Draws {
  uint64_t state;
  uint64_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    uint64_t x = state;
    x ^= x >> 29;
    x *= 0xbf58476d1ce4e5b9ull;
    return x ^ (x >> 32);
  }
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
};

// A datatype and how many bits each target takes (0: the datatype's gene size).
struct GeneSetting {
  const char* datatype;
  const char* size_parameter;
  const char* size;
  int bits_per_target;
};

class ReservoirEquivalence : public ReservoirTest {
 protected:
  void SetUp() override {
    ReservoirTest::SetUp();
    OvSaveSettings(&settings_);
    OvActions.warning = [](const char*) { return 0; };  // narrowed init ranges say so
  }
  void TearDown() override {
    OvRestoreSettings(settings_);
    ReservoirTest::TearDown();
  }

  void UseGenes(const GeneSetting& g) {
    if (g.size_parameter != nullptr) OvSetParameter(g.size_parameter, g.size);
    OvSetParameter("datatype", g.datatype);
    ReservoirModelInForce().family = ReservoirFamilyOf(OvDatatypeFamily());
    ReservoirModelInForce().real_code = OvRawRealCodeInForce();
  }

  // What the fitness was before the evaluation path existed: every target through
  // ReservoirDecode, the full record, then the score.
  double Straightforward(OvChromosome* c) {
    ReservoirModel& m = ReservoirModelInForce();
    for (int j = 0; j < m.decision_count; ++j) m.target[j] = ReservoirDecode(c, j);
    ReservoirSimulate();
    return ReservoirScore();
  }

  static bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

  OvSavedSettings settings_;
};

// Inflow for T months of one of four shapes: noise, wet then dry, long alternating spells, or
// all dry; evaporation is noise, at times above the inflow.
std::vector<double> Series(Draws& d, int shape, int t, double scale) {
  std::vector<double> v(static_cast<size_t>(t));
  for (int i = 0; i < t; ++i) {
    double x = scale * d.Unit();
    if (shape == 1) x = i < t / 2 ? 3.0 * x : 0.0;
    if (shape == 2) x = (i / 17) % 2 == 0 ? 2.0 * x : 0.1 * x;
    if (shape == 3) x = 0.0;
    v[static_cast<size_t>(i)] = x;
  }
  return v;
}

// Genes of random bits, with some replaced by values that borrowing and scoring treat apart:
// exactly A or B, zeros of both signs, infinities and NaN (native_double only).
void FillGenes(Draws& d, std::vector<unsigned char>& bytes, bool doubles, double a, double b) {
  for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(d.Next());
  if (!doubles) return;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Raw genes e in [-1, 1] map to [A, B]; these land on A, B and in between.
  const double special[] = {-1.0, 1.0, 0.0, -0.0, 0.5, -0.999, inf, -inf, nan, 1e300, -1e-300, a - b};
  for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    double x;
    const int pick = d.Below(4);
    if (pick == 0) continue;  // random bits, mostly huge or tiny values
    x = pick == 1 ? special[d.Below(12)] : 2.0 * d.Unit() - 1.0;
    std::memcpy(&bytes[i], &x, 8);
  }
}

TEST_F(ReservoirEquivalence, FitnessAndReleasesMatchTheStraightforwardFormBitForBit) {
  const GeneSetting genes[] = {
      {"bit", nullptr, nullptr, 8},         {"bit", nullptr, nullptr, 16},
      {"bit", nullptr, nullptr, 1},         {"bit", nullptr, nullptr, 5},
      {"bit", nullptr, nullptr, 32},        {"bit", nullptr, nullptr, 40},
      {"integer", "integer_size", "16", 0}, {"integer", "integer_size", "8", 0},
      {"integer", "integer_size", "11", 0}, {"unsigned_integer", "integer_size", "32", 0},
      {"symbol", "alphabet_size", "9", 0},  {"native_short", nullptr, nullptr, 0},
      {"real", "real_mantissa", "8", 0},    {"real", "real_mantissa", "24", 0},
      {"real", "real_exponent", "12", 0},   {"native_float", nullptr, nullptr, 0},
      {"native_double", nullptr, nullptr, 0},
  };
  Draws d{12345};
  int borrowed = 0;
  for (int round = 0; round < 40; ++round) {
    for (const GeneSetting& g : genes) {
      const int t = 1 + d.Below(round < 20 ? 40 : 400);
      const int shape = d.Below(4);
      const double scale = d.Below(3) == 0 ? 1e3 : 30.0;
      const std::vector<double> inflow = Series(d, shape, t, scale);
      const std::vector<double> evaporation = Series(d, 0, t, d.Below(2) == 0 ? 0.0 : 8.0);
      const double k = d.Below(5) == 0 ? 0.0 : 300.0 * d.Unit();
      double a = d.Below(5) == 0 ? 0.0 : 20.0 * d.Unit();
      if (d.Below(8) == 0) a = -0.0;  // kept as -0 by the clamping
      const double b = d.Below(6) == 0 ? a : a + 40.0 * d.Unit();
      const double penalty = d.Below(2) == 0 ? 0.0 : 3.0 * d.Unit();
      const int mode = 1 + d.Below(3);
      const int rows = 1 + d.Below(t);
      Use(inflow, evaporation, k, k * d.Unit(), k * d.Unit(), a, b, mode, penalty, rows);
      UseGenes(g);
      const ReservoirModel& m = ReservoirModelInForce();
      const int r = m.decision_count;
      const int length = r * (g.bits_per_target > 0 ? g.bits_per_target : OvGeneSize());
      std::vector<unsigned char> bytes(static_cast<size_t>(OvStringBytes(length)) + 8);
      OvChromosome c{length, bytes.data()};
      for (int chromosome = 0; chromosome < 3; ++chromosome) {
        FillGenes(d, bytes, std::strcmp(g.datatype, "native_double") == 0, a, b);
        SCOPED_TRACE(std::string(g.datatype) + " round " + std::to_string(round) + " T=" + std::to_string(t) +
                     " mode " + std::to_string(mode) + " penalty " + std::to_string(penalty));
        const double want = Straightforward(&c);
        double got = -1.0;
        ASSERT_EQ(ReservoirFitnessParallel(&c, &got, 0), 0);
        EXPECT_TRUE(SameBits(got, want)) << got << " against " << want;
        for (int j = 0; j < r; ++j) ASSERT_TRUE(SameBits(m.work[0].firm[j], m.target[j])) << "target " << j;
        if (penalty == 0.0) {
          for (int i = 0; i < t; ++i) ASSERT_TRUE(SameBits(m.work[0].release[i], m.release[i])) << "month " << i;
          // Count the cases where water was moved at all (the releases differ from those of a run
          // that moves none), so that the borrowing path is known to have run.
          const std::vector<double> moved(m.release, m.release + t);
          ReservoirModelInForce().penalty_weight = 1e-300;
          Straightforward(&c);
          ReservoirModelInForce().penalty_weight = 0.0;
          if (!std::equal(moved.begin(), moved.end(), m.release)) ++borrowed;
        }
        // The serial slot is the same code on worker 0.
        double serial = -1.0;
        HostResult run = HostRun([&] { ReservoirFitness(&c, &serial); });
        ASSERT_TRUE(run.ok) << run.error;
        EXPECT_TRUE(SameBits(serial, want));
      }
    }
  }
  EXPECT_GT(borrowed, 50);
}

TEST_F(ReservoirEquivalence, WorkersEvaluateSideBySideAsTheHostThreadDoes) {
  Draws d{99};
  const int t = 240;
  Use(Series(d, 1, t, 40.0), Series(d, 0, t, 6.0), 150, 40, 60, 8, 30, 2, 0, 12);
  UseGenes({"integer", "integer_size", "16", 0});
  const int workers = 4;
  std::vector<std::vector<double>> arrays(3 * workers, std::vector<double>(t));
  std::vector<std::vector<int>> givers(workers, std::vector<int>(t));
  std::vector<ReservoirWork> work(workers);
  for (int w = 0; w < workers; ++w) {
    work[w] = {arrays[3 * w].data(), arrays[3 * w + 1].data(), arrays[3 * w + 2].data(), givers[w].data()};
  }
  ReservoirModelInForce().work = work.data();
  ReservoirModelInForce().work_count = workers;

  const int per_worker = 60;
  const int length = 12 * 16;
  std::vector<std::vector<unsigned char>> genes(workers * per_worker, std::vector<unsigned char>(length / 8));
  for (auto& g : genes) FillGenes(d, g, false, 0, 0);
  std::vector<double> want(genes.size());
  for (size_t i = 0; i < genes.size(); ++i) {
    OvChromosome c{length, genes[i].data()};
    want[i] = Straightforward(&c);
  }
  std::vector<double> got(genes.size(), -1.0);
  std::vector<int> refused(workers, 0);
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      for (int k = 0; k < per_worker; ++k) {
        const size_t i = static_cast<size_t>(w * per_worker + k);
        OvChromosome c{length, genes[i].data()};
        refused[w] += ReservoirFitnessParallel(&c, &got[i], w) != 0;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int w = 0; w < workers; ++w) EXPECT_EQ(refused[w], 0) << "worker " << w;
  for (size_t i = 0; i < genes.size(); ++i) EXPECT_TRUE(SameBits(got[i], want[i])) << "chromosome " << i;
}

double OtherRealGene(unsigned char*, int) { return 0.25; }

TEST_F(ReservoirEquivalence, WorkersHandBackWhatOnlyTheHostThreadMayEvaluate) {
  // R = 3 targets of 8 bits; each case spoils one thing.
  struct Case {
    const char* what;
    int length;
    int worker;
    bool other_real_slot;
  };
  const Case cases[] = {
      {"a chromosome that fits", 24, 0, false}, {"a length that is not 3 fields", 20, 0, false},
      {"no bits at all", 0, 0, false},          {"a worker beyond the arrays", 24, 1, false},
      {"a negative worker", 24, -1, false},     {"a real slot of someone else's", 24, 0, true},
  };
  for (const Case& k : cases) {
    Use(std::vector<double>(6, 10.0), std::vector<double>(6, 0.0), 100, 0, 0, 0, 10, 2, 0, 3);
    if (k.other_real_slot) {
      UseGenes({"native_char", nullptr, nullptr, 0});
      OvActions.datatype_get_real = OtherRealGene;
      ReservoirModelInForce().family = RESERVOIR_REAL;
      ReservoirModelInForce().real_code = OvRawRealCodeInForce();
    }
    unsigned char bits[4] = {0x80, 0xFF, 0x00, 0};
    OvChromosome c{k.length, bits};
    double fitness = -7.0;
    const int answer = ReservoirFitnessParallel(&c, &fitness, k.worker);
    SCOPED_TRACE(k.what);
    if (k.length == 24 && k.worker == 0 && !k.other_real_slot) {
      EXPECT_EQ(answer, 0);
      EXPECT_TRUE(SameBits(fitness, Straightforward(&c)));
    } else {
      EXPECT_NE(answer, 0);
      EXPECT_EQ(fitness, -7.0);
    }
  }
  // The host thread reads such genes through the slot, as the straightforward form does.
  double fitness = -7.0;
  unsigned char bits[4] = {0};
  OvChromosome c{24, bits};
  HostResult run = HostRun([&] { ReservoirFitness(&c, &fitness); });
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_TRUE(SameBits(fitness, Straightforward(&c)));
  EXPECT_DOUBLE_EQ(ReservoirModelInForce().target[0], 6.25);  // 0.25 of the way from the middle to B = 10
}

// ------------------------------------------------------------ the model on several threads

// One tarnel("singres", ...) call: its best chromosome, record, output file, console and warnings.
struct SingresCall {
  bool ok = false;
  std::string error, file, console;
  std::vector<double> best, record;
  std::vector<std::string> warnings;
};

// Every call writes the same file name, as the output file's name is part of what is compared.
SingresCall RunSingres(const std::string& file, std::vector<std::pair<const char*, const char*>> rows,
                       const char* threads, double mode, double penalty) {
  SingresCall call;
  std::remove(file.c_str());
  rows.insert(rows.begin(), {"defaults", ""});
  rows.push_back({"threads", threads});
  rows.push_back({"file_output", "on"});
  rows.push_back({"output_file", file.c_str()});
  mxArray* cell = mxCreateCellMatrix(rows.size(), 2);
  for (size_t i = 0; i < rows.size(); ++i) {
    mxSetCell(cell, i, mxCreateString(rows[i].first));
    mxSetCell(cell, i + rows.size(), mxCreateString(rows[i].second));
  }
  // A wet spell, then a dry one that only borrowing can get through, 96 months in 8 rows.
  mxArray* inflow = mxCreateDoubleMatrix(8, 12, mxREAL);
  mxArray* evaporation = mxCreateDoubleMatrix(8, 12, mxREAL);
  for (int t = 0; t < 96; ++t) {
    mxGetPr(inflow)[t] = t < 40 ? 30.0 + 7.0 * std::sin(0.7 * t) : 2.0 + (t % 5);
    mxGetPr(evaporation)[t] = 0.5 + 0.25 * (t % 3);
  }
  const double scalars[7] = {200, 100, 80, 5, 25, mode, penalty};
  std::vector<const mxArray*> in = {mxCreateString("singres"), cell, inflow, evaporation};
  for (double s : scalars) in.push_back(mxCreateDoubleScalar(s));
  std::string console;
  std::vector<HostWarning> warnings;
  HostSetConsoleSink(&console);
  HostSetWarningSink(&warnings);
  mxArray* out[2] = {nullptr, nullptr};
  HostResult r = HostCall(2, out, static_cast<int>(in.size()), in.data());
  HostSetConsoleSink(nullptr);
  HostSetWarningSink(nullptr);
  call.ok = r.ok;
  call.error = r.error;
  call.console = console;
  for (const HostWarning& w : warnings) call.warnings.push_back(w.text);
  for (int k = 0; k < 2; ++k) {
    if (out[k] == nullptr) continue;
    std::vector<double>& into = k == 0 ? call.best : call.record;
    into.assign(mxGetPr(out[k]), mxGetPr(out[k]) + mxGetM(out[k]) * mxGetN(out[k]));
    mxDestroyArray(out[k]);
  }
  for (const mxArray* a : in) mxDestroyArray(const_cast<mxArray*>(a));
  call.file = ovtest::ReadFile(file);
  return call;
}

bool SameDoubles(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

TEST(ReservoirThreads, EveryThreadCountGivesTheRunOfOne) {
  const ovtest::ScratchFolder scratch("singres_threads");
  const std::string file = scratch.path + "/run.ovl";
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> rows;
    double mode, penalty;
  } cases[] = {
      {"bit genes, one target a month, penalty",
       {{"datatype", "bit"}, {"length", "768"}, {"population", "24"}, {"generations", "12"}}, 3, 4},
      {"integer genes, one target a row, borrowing",
       {{"datatype", "integer"}, {"length", "8"}, {"population", "30"}, {"generations", "10"},
        {"selection", "tournament"}, {"crossover", "uniform"}},
       2, 0},
      {"real genes, one target a month, borrowing, re-evaluated",
       {{"datatype", "real"}, {"length", "96"}, {"population", "20"}, {"generations", "10"},
        {"init_minimum", "-1"}, {"init_maximum", "1"}, {"mutation", "gaussian"}, {"reevaluate", "on"}},
       3, 0},
      {"bit genes, one target, penalty, reverse",
       {{"datatype", "bit"}, {"length", "1"}, {"population", "16"}, {"generations", "15"},
        {"normalisation", "reverse"}},
       1, 2},
  };
  for (const Case& c : cases) {
    const SingresCall one = RunSingres(file, c.rows, "1", c.mode, c.penalty);
    ASSERT_TRUE(one.ok) << c.what << ": " << one.error;
    ASSERT_FALSE(one.best.empty()) << c.what;
    ASSERT_FALSE(one.file.empty()) << c.what;
    for (const char* threads : {"2", "3", "8"}) {
      const SingresCall many = RunSingres(file, c.rows, threads, c.mode, c.penalty);
      ASSERT_TRUE(many.ok) << c.what << " at " << threads << ": " << many.error;
      EXPECT_TRUE(SameDoubles(many.best, one.best)) << c.what << " at " << threads;
      EXPECT_TRUE(SameDoubles(many.record, one.record)) << c.what << " at " << threads;
      EXPECT_EQ(many.file, one.file) << c.what << " at " << threads;
      EXPECT_EQ(many.console, one.console) << c.what << " at " << threads;
      EXPECT_EQ(many.warnings, one.warnings) << c.what << " at " << threads;
    }
  }
}

TEST(ReservoirThreads, AChromosomeOfTheWrongSizeFailsAsOnOneThread) {
  const ovtest::ScratchFolder scratch("singres_threads");
  const std::string file = scratch.path + "/run.ovl";
  // 96 targets of bits cannot be cut from 100 bits: the model's own message, from the host's thread.
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"datatype", "bit"}, {"length", "100"}, {"population", "12"}, {"generations", "3"}};
  const SingresCall one = RunSingres(file, rows, "1", 3, 4);
  ASSERT_FALSE(one.ok);
  EXPECT_EQ(one.error, RESERVOIR_MSG_BIT_COUNT);
  for (const char* threads : {"2", "8"}) {
    const SingresCall many = RunSingres(file, rows, threads, 3, 4);
    EXPECT_FALSE(many.ok) << threads;
    EXPECT_EQ(many.error, one.error) << threads;
    EXPECT_EQ(many.warnings, one.warnings) << threads;
  }
}

}  // namespace
