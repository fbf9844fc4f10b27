// The gateway at the host boundary: one run at a time, Ctrl-C, warnings, failed calls undone, the record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/pool.h"
#include "gateway/gateway.h"
#include "params/parameters.h"
#include "params/registry.h"
#include "host_support.h"
#include "scratch.h"
#include "params/settings.h"

namespace {

// The array returned belongs to the caller, so each test destroys its configs itself; Call does
// not free its inputs.
mxArray* Cell(const std::vector<std::pair<const char*, const char*>>& rows) { return ovtest::ConfigCell(rows); }

// One tarnel call; the test owns its inputs, the outputs are destroyed with it.
struct Call {
  HostResult result;
  mxArray* out[2] = {nullptr, nullptr};
  // Both inputs go in on every call and out has room for two arrays, so nlhs alone sets how many
  // outputs are asked for: 1 for the best individual, 2 for the record as well.
  Call(int nlhs, const mxArray* fitness, const mxArray* config) {
    const mxArray* in[] = {fitness, config};
    result = HostCall(nlhs, out, 2, in);
  }
  ~Call() {
    mxDestroyArray(out[0]);
    mxDestroyArray(out[1]);
  }
  // Copies the first column of out[0], so the values outlive the Call. Use it only after result.ok
  // has been checked, since out[0] starts as null and a failed call may leave it so.
  std::vector<double> best() const {
    const double* p = mxGetPr(out[0]);
    return std::vector<double>(p, p + mxGetM(out[0]));
  }
};

class Boundary : public ::testing::Test {
 protected:
  std::string console;
  std::vector<HostWarning> warnings;
  mxArray* none = nullptr;
  mxArray* sum = nullptr;
  void SetUp() override {
    HostSetConsoleSink(&console);
    HostSetWarningSink(&warnings);
    HostTakeInterrupt();
    // The generation counter is global and keeps its value after a failed call, as the interrupt
    // test shows by reading 30 from it. Each test therefore starts it from 0.
    OvParams.first_generation = 0;
    none = mxCreateDoubleMatrix(0, 0, mxREAL);
    sum = mxCreateString("sum");
    // Adds up the rows of the first column, so genes 1, 0, 1 give a fitness of 2.
    HostRegisterFunction("sum", [](int, mxArray** out, int, mxArray** in) {
      double s = 0;
      for (size_t i = 0; i < mxGetM(in[0]); ++i) s += mxGetPr(in[0])[i];
      out[0] = mxCreateDoubleScalar(s);
    });
  }
  void TearDown() override {
    mxDestroyArray(none);
    mxDestroyArray(sum);
    // The sinks point at members of this fixture and must be detached before it is destroyed.
    HostSetConsoleSink(nullptr);
    HostSetWarningSink(nullptr);
    // Some tests register lambdas that hold references to their own locals. Those locals are gone
    // by now, so the functions must go too.
    HostClearFunctions();
    GatewayCleanUp();
    OvRestoreDefaults();
  }
};

TEST_F(Boundary, CallFromInsideTheFitnessFailsAndLeavesTheOuterRunAlone) {
  mxArray* inner_config = Cell({{"population", "2"}, {"generations", "1"}});
  mxArray* config = Cell({{"population", "6"}, {"length", "5"}, {"generations", "4"}, {"seed", "3"}});
  std::vector<HostResult> inner;
  // The fitness captures this by reference, so changing it later switches the behaviour without
  // registering the function again.
  bool catch_inner = false;
  HostRegisterFunction("reenter", [&](int, mxArray** out, int, mxArray** in) {
    mxArray* inner_out[1] = {nullptr};
    const mxArray* inner_in[] = {none, inner_config};
    if (catch_inner) {
      // HostCall hands the inner error back as a result, so the outer fitness carries on and still
      // returns its sum.
      inner.push_back(HostCall(1, inner_out, 2, inner_in));
    } else {
      mexFunction(1, inner_out, 2, inner_in);  // an error here ends the outer call too
    }
    // Same sum as the plain fitness, so with the same seed the caught run can be compared value
    // for value with the reference.
    double s = 0;
    for (size_t i = 0; i < mxGetM(in[0]); ++i) s += mxGetPr(in[0])[i];
    out[0] = mxCreateDoubleScalar(s);
  });
  mxArray* reenter = mxCreateString("reenter");
  std::vector<double> reference;
  {
    Call plain(1, sum, config);
    ASSERT_TRUE(plain.result.ok) << plain.result.error;
    reference = plain.best();
  }
  {
    Call direct(1, reenter, config);
    EXPECT_FALSE(direct.result.ok);
    EXPECT_EQ(direct.result.error, gateway_reentry_message);
    EXPECT_EQ(direct.result.identifier, "tarnel:reentry");
  }
  catch_inner = true;
  // The failed direct run may have moved the counter; from 0 this run covers the same generations
  // as the reference.
  OvParams.first_generation = 0;
  {
    Call caught(1, reenter, config);
    ASSERT_TRUE(caught.result.ok) << caught.result.error;
    EXPECT_EQ(caught.best(), reference);  // the outer run was not disturbed
  }
  // Without this check the loop below would pass even if the fitness had never tried an inner
  // call.
  ASSERT_FALSE(inner.empty());
  for (const HostResult& r : inner) EXPECT_EQ(r.identifier, "tarnel:reentry");
  mxDestroyArray(reenter);
  mxDestroyArray(config);
  mxDestroyArray(inner_config);
}

TEST_F(Boundary, InterruptEndsTheCallWithAnErrorAndTheNextCallWorks) {
  // The generation limit is off and the constant fitness of 1 never reaches 1e300, so only the
  // interrupt or the guard past generation 1000 ends the run.
  mxArray* endless = Cell({{"stop_generations", "off"}, {"stop_fitness_target", "on"}, {"fitness_target", "1e300"},
                           {"population", "8"}, {"length", "6"}});
  int generations = 0;
  // Ctrl-C in the fitness function, as a signal handler would raise it, once the run is well under way.
  HostRegisterFunction("slow", [&](int, mxArray** out, int, mxArray**) {
    // Generation 30 evaluates several individuals. The count rises only in that generation, so the
    // first evaluation raises the request and the later ones do not repeat it.
    if (OvParams.first_generation == 30 && generations++ == 0) HostRequestInterrupt();
    // Turns a missed interrupt into a failed expectation instead of a test that hangs.
    if (OvParams.first_generation > 1000) mexErrMsgTxt("the run went on past its interrupt");
    out[0] = mxCreateDoubleScalar(1);
  });
  mxArray* slow = mxCreateString("slow");
  for (mxArray* fitness : {none, slow}) {
    generations = 0;
    OvParams.first_generation = 0;
    if (fitness == none) {
      // No fitness to raise it from: the end of a generation hears it.
      OvActions.start_generation = [] {
        if (OvParams.first_generation == 30) HostRequestInterrupt();
        if (OvParams.first_generation > 1000) mexErrMsgTxt("the run went on past its interrupt");
        return 0;
      };
    }
    {
      Call c(2, fitness, endless);
      EXPECT_FALSE(c.result.ok);
      EXPECT_EQ(c.result.identifier, "tarnel:interrupted");
      EXPECT_EQ(c.result.error, gateway_interrupted_message);
      EXPECT_EQ(OvParams.first_generation, 30);  // stopped in the generation it was asked in
    }
    // The counter still reads 30 here, so the hook left in place could raise a second interrupt in
    // the next call. The pass with the slow fitness also needs the default hook.
    OvActions.start_generation = OvDefaultActions.start_generation;
    mxArray* short_run = Cell({{"generations", "3"}});
    // Succeeds only if the earlier request was used up and does not carry over into this call.
    Call next(2, none, short_run);
    EXPECT_TRUE(next.result.ok) << next.result.error;
    mxDestroyArray(short_run);
  }
  mxDestroyArray(slow);
  mxDestroyArray(endless);
}

TEST_F(Boundary, FailedCallPutsBackTheSettingsItBeganWith) {
  mxArray* settle = Cell({{"datatype", "real"}, {"length", "4"}, {"population", "6"}, {"generations", "3"}});
  // Three acceptable changes come with a population of 0, which is what makes the call fail. The
  // checks below then show that the acceptable ones are undone too.
  mxArray* bad = Cell({{"datatype", "integer"}, {"length", "9"}, {"crossover", "uniform"}, {"population", "0"}});
  {
    Call c(1, none, settle);
    ASSERT_TRUE(c.result.ok) << c.result.error;
  }
  {
    Call c(1, none, bad);
    EXPECT_FALSE(c.result.ok);
    EXPECT_EQ(c.result.identifier, "tarnel:error");
    EXPECT_NE(c.result.error.find("Parameter population is 0"), std::string::npos) << c.result.error;
  }
  EXPECT_STREQ(OvParameterValueText("datatype"), "real");
  EXPECT_EQ(OvParams.length, 4);
  EXPECT_EQ(OvParams.population, 6);
  // The hook table is global as well, so a failed call must not leave other handlers in it.
  EXPECT_EQ(OvActions.fatal_error, OvDefaultActions.fatal_error);
  EXPECT_EQ(OvActions.warning, OvDefaultActions.warning);
  // A successful call keeps what it set.
  {
    Call c(1, none, bad);
    mxArray* good = Cell({{"population", "9"}});
    Call ok(1, none, good);
    EXPECT_TRUE(ok.result.ok) << ok.result.error;
    mxDestroyArray(good);
  }
  EXPECT_EQ(OvParams.population, 9);
  mxDestroyArray(settle);
  mxDestroyArray(bad);
}

TEST_F(Boundary, WarningsGoToTheHostWithTheirIdentifierAndRepeatCallsWarnNothing) {
  mxArray* quiet = Cell({{"generations", "2"}});
  mxArray* odd = Cell({{"generations", "2"}, {"report_interval", "0"}});
  {
    Call first(1, none, quiet);
    // The same config a second time: setting values that already hold must not warn.
    Call second(1, none, quiet);
    EXPECT_TRUE(second.result.ok);
  }
  EXPECT_TRUE(warnings.empty()) << warnings.front().text;
  {
    // A report_interval of 0 is corrected to 1 with a warning, not refused, so the call still
    // succeeds.
    Call c(1, none, odd);
    EXPECT_TRUE(c.result.ok);
  }
  ASSERT_EQ(warnings.size(), 1u) << warnings[1].text;
  EXPECT_EQ(warnings[0].identifier, "tarnel:warning");
  EXPECT_EQ(warnings[0].text, "Parameter report_interval is 0; it must be at least 1, so 1 is used");
  // Several values from the fitness: one warning in the call, however many evaluations.
  OvSetParameter("report_interval", "1");
  // The sink gathers warnings across calls; emptied here, the count of 1 below belongs to the next
  // call alone.
  warnings.clear();
  HostRegisterFunction("pair", [](int, mxArray** out, int, mxArray**) { out[0] = mxCreateDoubleMatrix(1, 2, mxREAL); });
  mxArray* pair = mxCreateString("pair");
  {
    Call c(1, pair, quiet);
    EXPECT_TRUE(c.result.ok);
  }
  ASSERT_EQ(warnings.size(), 1u) << warnings[1].text;
  EXPECT_EQ(warnings[0].text, "Fitness function pair returned 2 values; only the first is used as the fitness");
  mxDestroyArray(pair);
  mxDestroyArray(quiet);
  mxDestroyArray(odd);
}

TEST_F(Boundary, RecordIsKeptOnlyWhenAskedForAndHasItsRowsWhenNoGenerationRuns) {
  // Nobody asked for it: the hook keeps nothing however long the run.
  record_kept = false;
  // The hook is called by hand, as if generation 1 had just ended, without a run around it.
  OvParams.first_generation = 1;
  GatewayEndGeneration();
  EXPECT_EQ(record_columns[0], nullptr);
  EXPECT_EQ(record_count, 0);
  OvParams.first_generation = 0;
  record_kept = true;

  // The target of -1 is already met at the start, so no generation runs, yet the record still
  // takes its row count from the 7 configured.
  mxArray* stopped = Cell({{"generations", "7"}, {"stop_fitness_target", "on"}, {"fitness_target", "-1"}});
  Call c(2, none, stopped);
  ASSERT_TRUE(c.result.ok) << c.result.error;
  ASSERT_EQ(mxGetM(c.out[1]), 7u);
  ASSERT_EQ(mxGetN(c.out[1]), 3u);
  // 7 rows by 3 columns make 21 values, all zero because no generation filled them.
  for (size_t i = 0; i < 21; ++i) EXPECT_EQ(mxGetPr(c.out[1])[i], 0.0);
  mxDestroyArray(stopped);
}

// The output file of a failed call leaves an older one as it was; a call that ends well replaces it.
TEST_F(Boundary, FailedCallLeavesTheOldOutputFile) {
  const ovtest::ScratchFolder scratch("boundary_output");
  const std::string name = scratch.path + "/run.ovl";
  if (FILE* f = std::fopen(name.c_str(), "wb")) {
    std::fputs("saved by the user\n", f);
    std::fclose(f);
  }
  HostRegisterFunction("fails_late", [](int, mxArray** out, int, mxArray**) {
    // Fails only from generation 2 on, when the output file has already been started.
    if (OvParams.first_generation >= 2) mexErrMsgTxt("failed in generation 2");
    out[0] = mxCreateDoubleScalar(1);
  });
  mxArray* fails = mxCreateString("fails_late");
  mxArray* config = Cell({{"output_file", name.c_str()}, {"generations", "4"}});
  {
    Call c(1, fails, config);
    EXPECT_FALSE(c.result.ok);
    EXPECT_EQ(c.result.error, "failed in generation 2");
  }
  EXPECT_EQ(ovtest::ReadFile(name), "saved by the user\n");
  // A run writes beside the final name, so what the failed call had written stays in the .partial
  // file.
  EXPECT_NE(ovtest::ReadFile(name + ".partial").find("# Configuration"), std::string::npos);
  OvParams.first_generation = 0;
  {
    Call c(1, none, config);
    EXPECT_TRUE(c.result.ok) << c.result.error;
  }
  // The same config now ends well, and the user's text under the final name has given way to the
  // new output.
  EXPECT_NE(ovtest::ReadFile(name).find("# Configuration"), std::string::npos);
  mxDestroyArray(fails);
  mxDestroyArray(config);
}

}  // namespace
