// Tests of the host layer and the tarnel gateway: arguments, runs, fitness bridge, run record, host operators.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/actions.h"
#include "engine/driver.h"
#include "engine/parallel.h"
#include "engine/pool.h"
#include "engine/random.h"
#include "gateway/gateway.h"
#include "params/parameters.h"
#include "params/settings.h"
#include "representation/datatypes.h"
#include "host_support.h"
#include "scratch.h"

namespace {

// Exercises the host layer and the tarnel gateway as a caller would: a test builds mxArray inputs,
// runs them through HostCall or HostRun, and compares the returned arrays, error text and
// identifier. Configuration reaches most gateway tests as Rows, which ConfigCell turns into a
// two-column cell of names and values. Engine settings and the generation counter are global and
// survive a call, so tests set the counter back to 0 before runs they compare, and the fixtures
// restore the defaults afterwards. Leaks are found by counting live arrays and blocks before and
// after. The last tests call the run record and the host operators directly, on pools and
// chromosomes built by hand.
typedef std::vector<std::pair<const char*, const char*>> Rows;

using ovtest::ConfigCell;

// Runs tarnel(inputs...) with nlhs outputs; the test owns inputs and outputs.
struct Tarnel {
  HostResult result;
  // Slots start as null, so a slot the call did not fill can be told from a returned array, and
  // the destructor can go over the whole array. There are six because one argument test asks for
  // six outputs, one more than the largest request that succeeds here.
  mxArray* out[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  Tarnel(int nlhs, std::vector<const mxArray*> inputs) {
    result = HostCall(nlhs, out, static_cast<int>(inputs.size()), inputs.data());
  }
  ~Tarnel() {
    for (mxArray* a : out) mxDestroyArray(a);
  }
  // Arrays are stored column by column, so element (r, c) of output k is at r + c * rows. In a
  // record of 4 rows, at(1, 2, 1) reads index 2 + 1 * 4 = 6. Subscripts count from 0, and output k
  // must have been returned.
  double at(int k, size_t r, size_t c) const { return mxGetPr(out[k])[r + c * mxGetM(out[k])]; }
};

// Restores the engine after each test, since every call leaves its settings behind.
class Gateway : public ::testing::Test {
 protected:
  // Receives what the gateway prints during a call. Text is appended over several calls, so a test
  // that compares the lines of a later call clears it first.
  std::string console;
  void SetUp() override {
    HostSetConsoleSink(&console);
    // The counter carries on from one call to the next, so without this the generation numbers in
    // the record and progress lines would depend on which tests ran before.
    OvParams.first_generation = 0;
  }
  // The sink is detached first because it points at a member of this fixture, which is gone once
  // the test object is destroyed. The rest puts back the state that a call leaves on purpose:
  // registered functions, gateway state, engine settings and host operators.
  void TearDown() override {
    HostSetConsoleSink(nullptr);
    HostClearFunctions();
    GatewayCleanUp();
    OvRestoreDefaults();
    HostOperatorsRestoreDefaults();
  }
};

// ---------------------------------------------------------------- host layer

TEST(HostLayer, StringCopyReportsTruncation) {
  // The length counts the terminating null. "abc" therefore fits in 4; with 3 the copy is "ab" and
  // the return code 1, and with 1 there is room for the terminator alone. An empty text fits in 1
  // and is no truncation.
  struct Case {
    const char* text;
    size_t length;
    int rc;
    const char* copied;
  } cases[] = {
      {"abc", 4, 0, "abc"}, {"abc", 10, 0, "abc"}, {"abc", 3, 1, "ab"}, {"abc", 1, 1, ""}, {"", 1, 0, ""},
  };
  for (const Case& c : cases) {
    mxArray* s = mxCreateString(c.text);
    char buffer[16];
    // With the buffer full of 'x', the comparison below can match only if mxGetString writes its
    // own terminator, also when it cuts the text short.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(mxGetString(s, buffer, c.length), c.rc) << c.text << " into " << c.length;
    EXPECT_STREQ(buffer, c.copied);
    mxDestroyArray(s);
  }
  mxArray* number = mxCreateDoubleScalar(3);
  char buffer[8];
  // An array that holds no characters must give a non-zero code instead of a converted number.
  EXPECT_NE(mxGetString(number, buffer, sizeof buffer), 0);
  mxDestroyArray(number);
}

TEST(HostLayer, CharMatrixIsColumnMajor) {
  const char* rows[] = {"ab", "c"};
  mxArray* m = mxCreateCharMatrixFromStrings(2, rows);
  EXPECT_EQ(mxGetM(m), 2u);
  EXPECT_EQ(mxGetN(m), 2u);
  char buffer[5];
  EXPECT_EQ(mxGetString(m, buffer, 5), 0);
  // The shorter row is padded to "c ", giving the matrix "ab" over "c ". Reading down the columns
  // gives 'a', 'c', then 'b', ' '. The buffer of 5 holds these four characters and the terminator.
  EXPECT_STREQ(buffer, "acb ");
  mxDestroyArray(m);
}

TEST(HostLayer, CellSubscriptsAreColumnMajor) {
  mxArray* cell = mxCreateCellMatrix(3, 2);
  mwIndex subscripts[2] = {2, 1};
  // Subscripts count from 0 and the first runs fastest: row 2, column 1 of a 3x2 cell is 2 + 1 * 3
  // = 5, the last element.
  mwIndex index = mxCalcSingleSubscript(cell, 2, subscripts);
  EXPECT_EQ(index, 5u);
  EXPECT_EQ(mxGetCell(cell, index), nullptr);
  mxArray* value = mxCreateDoubleScalar(7);
  mxSetCell(cell, index, value);
  EXPECT_EQ(mxGetCell(cell, index), value);
  // Valid indices of the 3x2 cell are 0 to 5. Index 6 is one past the end and must give null, as
  // an element that was never set does.
  EXPECT_EQ(mxGetCell(cell, 6), nullptr);
  // Taken while both the cell and its element are alive, so destroying the cell must lower the
  // count by exactly two.
  size_t arrays = HostLiveArrays();
  mxDestroyArray(cell);  // takes its element with it
  EXPECT_EQ(HostLiveArrays(), arrays - 2);
}

TEST(HostLayer, CallReleasesItsMemoryAndTemporaries) {
  size_t blocks = HostLiveAllocations();
  size_t arrays = HostLiveArrays();
  double* kept_zeroed = nullptr;
  HostResult r = HostRun([&] {
    kept_zeroed = static_cast<double*>(mxCalloc(4, sizeof(double)));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(kept_zeroed[i], 0.0);
    mxFree(mxCalloc(10, 1));  // freed early, must not be freed twice
    // The result is dropped on purpose: an array that is neither returned nor destroyed has to be
    // released when the call ends.
    mxCreateDoubleMatrix(3, 3, mxREAL);
    mxArray* cell = mxCreateCellMatrix(1, 1);
    // The string now belongs to the cell. The clean-up at the end of the call must release both,
    // and each of them once, for the counts below to return to their starting values.
    mxSetCell(cell, 0, mxCreateString("x"));
    EXPECT_GT(HostLiveAllocations(), blocks);
  });
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(HostLiveAllocations(), blocks);
  EXPECT_EQ(HostLiveArrays(), arrays);
}

TEST(HostLayer, ErrorExitEndsTheCallWithItsText) {
  bool after = false;
  size_t blocks = HostLiveAllocations();
  HostResult r = HostRun([&] {
    // Never freed by the callback, because the error exit on the next line leaves it at once. The
    // block count after the call shows that the host released it.
    mxCalloc(8, 8);
    // The tab and the blank at the end are part of the check: the message must reach the caller
    // with its trailing white space, which the gateway's own messages rely on too.
    mexErrMsgTxt("stopped here\t ");
    after = true;
  });
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "stopped here\t ");
  EXPECT_FALSE(after);
  EXPECT_EQ(HostLiveAllocations(), blocks);
}

TEST(HostLayer, CallMatlabDispatchesByNameAndHandle) {
  // The argument count shows that feval takes the handle off before it passes the rest on: of the
  // two arguments given to feval, only the 21 may arrive. Both routes then give 42.
  HostRegisterFunction("twice", [](int, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
    ASSERT_EQ(nrhs, 1);
    plhs[0] = mxCreateDoubleScalar(2 * mxGetPr(prhs[0])[0]);
  });
  HostRegisterFunction("silent", [](int, mxArray**, int, mxArray**) {});
  struct Case {
    const char* name;
    bool through_handle;
    bool ok;
    const char* error;
  } cases[] = {
      {"twice", false, true, ""},
      {"twice", true, true, ""},
      {"Twice", false, false, "Undefined function 'Twice'."},
      {"silent", false, false, "Function 'silent' did not return a value."},
  };
  for (const Case& c : cases) {
    double value = 0;
    HostResult r = HostRun([&] {
      // The handle sits in front of the number so that one array serves both routes: feval gets
      // both entries, while the call by name starts at args + 1 and passes the number alone.
      mxArray* args[2] = {HostCreateFunctionHandle(c.name), mxCreateDoubleScalar(21)};
      mxArray* out = nullptr;
      if (c.through_handle) {
        mexCallMATLAB(1, &out, 2, args, "feval");
      } else {
        mexCallMATLAB(1, &out, 1, args + 1, c.name);
      }
      // Reached only when the function was found and gave a value. In the failing cases
      // mexCallMATLAB leaves the callback with an error, so the null in out is never read.
      value = mxGetPr(out)[0];
    });
    EXPECT_EQ(r.ok, c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(value, 42.0);
    } else {
      EXPECT_EQ(r.error, c.error);
    }
  }
  // This test does not use the Gateway fixture, so nothing else would remove the two functions
  // before the next test.
  HostClearFunctions();
}

// ---------------------------------------------------------------- argument reading

TEST(GatewayMessages, TextsEndInTheirWhiteSpace) {
  // The words are compared exactly as they stand, and the white space is given as counts because
  // tabs and blanks at the end of a literal are hard to see and easily lost in an edit.
  struct Case {
    int code;
    const char* words;
    int tabs;
    int spaces;
  } cases[] = {
      {1, "Impropare number of input arguments. Must be at least 2.", 5, 3},
      {2, "Impropare number of output arguments. Must be 1 or 2.", 6, 3},
      {3, "Error in Matlab function string. First input parametar.", 5, 3},
      {4, "Error in file name string. Second input parameter.", 7, 3},
      {5, "Error in cell configuration string. Second input parameter.", 4, 3},
      {6, "Second input parameter has to be file name ('inp.cfg') or configuration cell.", 0, 1},
      {7, "Configuration cell must contain pairs of values (see example).", 4, 3},
      {8, "Number of additional input matrix can not be more than 10 (P1,...,P10).", 0, 7},
  };
  for (const Case& c : cases) {
    // For code 1 this is the words, then five tabs, then three blanks, in that order. For code 6
    // the tab count is 0, so one blank follows the full stop directly.
    std::string expected = std::string(c.words) + std::string(c.tabs, '\t') + std::string(c.spaces, ' ');
    EXPECT_EQ(std::string(gateway_messages[c.code]), expected) << "code " << c.code;
  }
}

TEST_F(Gateway, ArgumentErrorsEndTheCallBeforeAnythingRuns) {
  mxArray* name = mxCreateString("f");
  mxArray* file = mxCreateString("c.cfg");
  mxArray* number = mxCreateDoubleScalar(1);
  mxArray* square = mxCreateCellMatrix(3, 3);
  mxArray* column = mxCreateCellMatrix(2, 1);
  const char* two_rows[] = {"pop", "len"};
  mxArray* tall = mxCreateCharMatrixFromStrings(2, two_rows);
  mxArray* bad_element = mxCreateCellMatrix(1, 2);
  // Two rows of three characters make a 2x3 char array, which is not one row of text. The message
  // must give that size and the position (1, 1), counted from 1.
  mxSetCell(bad_element, 0, mxCreateCharMatrixFromStrings(2, two_rows));
  mxSetCell(bad_element, 1, mxCreateString("3"));
  // Thirteen inputs are the fitness, the configuration and eleven extra matrices, one more than
  // the ten allowed. Entries 0 and 1 are made valid so that the count is the only thing wrong.
  std::vector<const mxArray*> thirteen(13, number);
  thirteen[0] = name;
  thirteen[1] = file;
  mxArray* nan_element = mxCreateCellMatrix(1, 2);
  mxSetCell(nan_element, 0, mxCreateString("population"));
  mxSetCell(nan_element, 1, mxCreateDoubleScalar(std::nan("")));
  mxArray* matrix_element = mxCreateCellMatrix(2, 2);
  // Cell indices run down the columns, so in this 2x2 cell 0 and 2 are the name and value of row
  // 1, and 1 and 3 those of row 2. The bad matrix at index 3 is therefore reported as (2, 2).
  mxSetCell(matrix_element, 0, mxCreateString("population"));
  mxSetCell(matrix_element, 2, mxCreateString("30"));
  mxSetCell(matrix_element, 1, mxCreateString("generations"));
  mxSetCell(matrix_element, 3, mxCreateDoubleMatrix(1, 3, mxREAL));
  mxArray* complex_element = mxCreateCellMatrix(1, 2);
  // Element 1 of this cell stays unset, so it is bad as well. The expected message names (1, 1),
  // so the check stops at the first bad element.
  mxSetCell(complex_element, 0, mxCreateDoubleMatrix(1, 1, mxCOMPLEX));
  mxArray* unset_element = mxCreateCellMatrix(1, 2);
  mxSetCell(unset_element, 0, mxCreateString("seed"));
  auto classic = [](int code) { return std::string(gateway_messages[code]); };
  const std::string element = "Configuration cell element ";
  // One call per case, with the exact text expected. Where both arguments are bad the first is
  // reported: tall together with square gives the message about the function name, not the one
  // about the shape of the cell.
  struct Case {
    int nlhs;
    std::vector<const mxArray*> inputs;
    std::string message;
  } cases[] = {
      {1, {name}, classic(1)},
      {1, {}, classic(1)},
      {1, thirteen, classic(8)},
      {6, {name, file}, classic(2)},
      {1, {number, file}, classic(GATEWAY_BAD_FITNESS_TYPE)},
      {1, {name, number}, classic(6)},
      {1, {name, nullptr}, classic(6)},
      {1, {name, square}, classic(7)},
      {1, {name, column}, classic(7)},
      // Anything in the cell that is neither one row of text nor a real finite scalar is named.
      {1, {name, bad_element}, element + "(1, 1) must be text or a real finite scalar; it is a 2x3 char array."},
      {1, {name, nan_element}, element + "(1, 2) must be text or a real finite scalar; it is NaN."},
      {1, {name, matrix_element}, element + "(2, 2) must be text or a real finite scalar; it is a 1x3 double array."},
      {1, {name, complex_element}, element + "(1, 1) must be text or a real finite scalar; it is a complex number."},
      {1, {name, unset_element}, element + "(1, 2) must be text or a real finite scalar; it is unset."},
      // Several rows of characters would be read column by column into one name.
      {1, {tall, square}, "First input parameter has to be one row of text (a function name); it is a 2x3 char array."},
      {1, {name, tall},
       "Second input parameter has to be one row of text (a file name) or a configuration cell; it is a 2x3 char array."},
  };
  // The counter goes up with each generation that runs, so finding it unchanged after the loop
  // shows that none of the refused calls got as far as a run.
  int runs_before = OvParams.first_generation;
  for (const Case& c : cases) {
    Tarnel t(c.nlhs, c.inputs);
    EXPECT_FALSE(t.result.ok);
    EXPECT_EQ(t.result.error, c.message);
    EXPECT_EQ(t.result.identifier, "tarnel:arguments");
    EXPECT_EQ(t.out[0], nullptr);
  }
  EXPECT_EQ(OvParams.first_generation, runs_before);
  for (mxArray* a : {nan_element, matrix_element, complex_element, unset_element}) mxDestroyArray(a);
  for (mxArray* a : {name, file, number, square, column, tall, bad_element}) mxDestroyArray(a);
}

TEST_F(Gateway, ConfigCellBecomesArgumentList) {
  struct Case {
    Rows rows;
    int numeric_at;  // linear cell index replaced by the number 5, or -1
    // Entry 0 is null, and the names and values follow row by row. The cell itself is stored by
    // columns, so population, length, 30, 4 in memory must come out as population, 30, length, 4.
    std::vector<const char*> argv;
  } cases[] = {
      {{{"population", "30"}}, -1, {nullptr, "population", "30"}},
      {{{"population", "30"}, {"length", "4"}}, -1, {nullptr, "population", "30", "length", "4"}},
      // the value of row 0 (index 2 of a 2x2 cell) is a number: it is taken as its text
      {{{"population", "30"}, {"length", "4"}}, 2, {nullptr, "population", "5", "length", "4"}},
      {{}, -1, {nullptr}},
  };
  for (const Case& c : cases) {
    mxArray* name = mxCreateString("f");
    mxArray* cell = ConfigCell(c.rows);
    // The case without rows is given an explicit 0x2 cell, so it is a configuration with the right
    // two columns and no settings. It must be accepted and give an argument list of the null entry
    // alone.
    if (c.rows.empty()) {
      mxDestroyArray(cell);
      cell = mxCreateCellMatrix(0, 2);
    }
    if (c.numeric_at >= 0) mxSetCell(cell, c.numeric_at, mxCreateDoubleScalar(5));
    mxArray* p1 = mxCreateDoubleScalar(1);
    mxArray* p2 = mxCreateDoubleScalar(2);
    const mxArray* prhs[] = {name, cell, p1, p2};
    HostResult r = HostRun([&] {
      char* fitness = nullptr;
      // Set to something other than null, and argc to -1, so that the checks fail if the function
      // leaves them untouched. With a configuration cell it must set the file name to null.
      char* file = reinterpret_cast<char*>(1);
      int argc = -1;
      char** argv = nullptr;
      ASSERT_EQ(GatewayReadArguments(1, 4, prhs, &fitness, &file, &argc, &argv), 0);
      EXPECT_STREQ(fitness, "f");
      EXPECT_EQ(file, nullptr);
      ASSERT_EQ(argc, static_cast<int>(c.argv.size()));
      for (int i = 0; i < argc; ++i) {
        if (c.argv[i] == nullptr) {
          EXPECT_EQ(argv[i], nullptr) << i;
        } else {
          EXPECT_STREQ(argv[i], c.argv[i]) << i;
        }
      }
      // Inputs from the third on are passed along in globals. The pointers are compared, not the
      // numbers, so the arrays must be the caller's own and not copies.
      EXPECT_EQ(extra_count, 2);
      EXPECT_EQ(extra_inputs[0], p1);
      EXPECT_EQ(extra_inputs[1], p2);
    });
    EXPECT_TRUE(r.ok) << r.error;
    for (mxArray* a : {name, cell, p1, p2}) mxDestroyArray(a);
  }
}

// Reads tarnel('f', cell) inside a host call and hands the code and argument list to check.
void ReadCell(const mxArray* cell, const std::function<void(int code, int argc, char** argv)>& check) {
  mxArray* name = mxCreateString("f");
  const mxArray* prhs[] = {name, cell};
  HostResult r = HostRun([&] {
    char* fitness = nullptr;
    char* file = nullptr;
    int argc = 0;
    char** argv = nullptr;
    const int code = GatewayReadArguments(1, 2, prhs, &fitness, &file, &argc, &argv);
    // The check runs inside the host call because memory taken during the call is released when it
    // ends, so argv must not be kept for later. When the code is not 0, the callers here look at
    // the code alone.
    check(code, argc, argv);
  });
  EXPECT_TRUE(r.ok) << r.error;
  mxDestroyArray(name);
}

// What users write first: {'population', 30; 'generations', 50}.
TEST_F(Gateway, NumbersInTheCellAreTakenAsTheirText) {
  // The text has enough digits for strtod to give back the same double: 0.05 becomes
  // "0.050000000000000003", while 30 stays "30" with no decimal point. Logical values become 1 and
  // 0.
  struct Case {
    // Each array is used for one case and belongs to the cell once it is set, so destroying the
    // cell releases it. It is still alive while ReadCell compares it.
    mxArray* value;
    const char* text;
  } cases[] = {
      {mxCreateDoubleScalar(30), "30"},
      {mxCreateDoubleScalar(-7), "-7"},
      {mxCreateDoubleScalar(0.05), "0.050000000000000003"},
      {mxCreateDoubleScalar(1e20), "1e+20"},
      {mxCreateDoubleScalar(30.5), "30.5"},
      {mxCreateLogicalScalar(true), "1"},
      {mxCreateLogicalScalar(false), "0"},
  };
  for (const Case& c : cases) {
    mxArray* cell = mxCreateCellMatrix(1, 2);
    mxSetCell(cell, 0, mxCreateString("crossover_rate"));
    mxSetCell(cell, 1, c.value);
    ReadCell(cell, [&](int code, int argc, char** argv) {
      ASSERT_EQ(code, 0);
      ASSERT_EQ(argc, 3);
      EXPECT_STREQ(argv[2], c.text);
      // the text reads back as the very same double
      EXPECT_EQ(std::strtod(argv[2], nullptr), mxGetScalar(c.value));
    });
    mxDestroyArray(cell);
  }
  // A list of numbers, for the parameters that take one, as a row or column vector.
  {
    // In this 2x2 cell, indices 0 and 2 form the row lower_bounds and 1 and 3 the row
    // upper_bounds. In the argument list they become entries 1, 2 and 3, 4, which is why the
    // values are read at argv[2] and argv[4].
    mxArray* cell = mxCreateCellMatrix(2, 2);
    mxArray* row = mxCreateDoubleMatrix(1, 3, mxREAL);
    mxGetPr(row)[0] = -5;
    mxGetPr(row)[1] = 0.1;
    mxGetPr(row)[2] = 2;
    mxArray* matrix = mxCreateDoubleMatrix(2, 2, mxREAL);
    mxSetCell(cell, 0, mxCreateString("lower_bounds"));
    mxSetCell(cell, 2, row);
    mxSetCell(cell, 1, mxCreateString("upper_bounds"));
    mxSetCell(cell, 3, mxCreateDoubleScalar(7));
    ReadCell(cell, [&](int code, int, char** argv) {
      ASSERT_EQ(code, 0);
      EXPECT_STREQ(argv[2], "-5 0.10000000000000001 2");
      EXPECT_STREQ(argv[4], "7");
    });
    // A matrix, or a vector for any other parameter, is still refused.
    mxSetCell(cell, 3, matrix);
    ReadCell(cell, [&](int code, int, char**) { EXPECT_EQ(code, GATEWAY_BAD_CELL_ELEMENT); });
    // The 1x3 list in the row above is still accepted. Changing this name to population makes a
    // 1x2 vector an error, so whether a list is allowed depends on the parameter and not on the
    // shape alone.
    mxSetCell(cell, 1, mxCreateString("population"));
    mxSetCell(cell, 3, mxCreateDoubleMatrix(1, 2, mxREAL));
    ReadCell(cell, [&](int code, int, char**) { EXPECT_EQ(code, GATEWAY_BAD_CELL_ELEMENT); });
    mxDestroyArray(cell);
  }
  mxArray* none = mxCreateDoubleMatrix(0, 0, mxREAL);
  // With three rows the values are at indices 3, 4 and 5. Setting 4 and 5 to numbers replaces the
  // texts "3" and "5", and the run below must follow the numbers.
  mxArray* cell = ConfigCell({{"length", "4"}, {"generations", "3"}, {"population", "5"}});
  mxSetCell(cell, 4, mxCreateDoubleScalar(6));  // generations
  mxSetCell(cell, 5, mxCreateDoubleScalar(50));  // population
  {
    Tarnel t(2, {none, cell});
    ASSERT_TRUE(t.result.ok) << t.result.error;
    // Four genes come from the text "4" and six record rows from the number 6, so text and numbers
    // can be mixed in one cell.
    EXPECT_EQ(mxGetM(t.out[0]), 4u);
    EXPECT_EQ(mxGetM(t.out[1]), 6u);
  }
  EXPECT_EQ(OvParams.population, 50);
  mxDestroyArray(none);
  mxDestroyArray(cell);
}

// [best, record, fval, population, scores]: fval is best's raw fitness, population one column of
// genes per member (scale factors applied), scores their raw fitness.
TEST_F(Gateway, FiveOutputs) {
  // The weights differ by position, so genes in a wrong order would change the score: genes 1, 2,
  // 3 give 1 + 4 + 9 = 14. The test adds the same terms in the same order later, which lets it
  // compare the doubles exactly.
  HostRegisterFunction("weighted", [](int, mxArray** out, int, mxArray** in) {
    double s = 0;
    for (size_t i = 0; i < mxGetM(in[0]); ++i) s += (i + 1) * mxGetPr(in[0])[i];
    out[0] = mxCreateDoubleScalar(s);
  });
  mxArray* name = mxCreateString("weighted");
  mxArray* cell = ConfigCell({{"datatype", "real"}, {"length", "3"}, {"population", "7"}, {"generations", "4"},
                              {"seed", "8"}});
  // The best of a call with a single output, kept as the reference for the call that asks for
  // five.
  std::vector<double> first_best;
  {
    Tarnel one(1, {name, cell});
    ASSERT_TRUE(one.result.ok) << one.result.error;
    first_best.assign(mxGetPr(one.out[0]), mxGetPr(one.out[0]) + 3);
  }
  // The second run must begin exactly as the first did. The seed comes with the cell, but the
  // counter would otherwise go on from 4.
  OvParams.first_generation = 0;
  Tarnel t(5, {name, cell});
  ASSERT_TRUE(t.result.ok) << t.result.error;
  // Asking for more changes nothing of the run.
  EXPECT_EQ(std::vector<double>(mxGetPr(t.out[0]), mxGetPr(t.out[0]) + 3), first_best);
  ASSERT_EQ(mxGetM(t.out[2]) * mxGetN(t.out[2]), 1u);
  ASSERT_EQ(mxGetM(t.out[3]), 3u);
  ASSERT_EQ(mxGetN(t.out[3]), 7u);
  ASSERT_EQ(mxGetM(t.out[4]), 7u);
  ASSERT_EQ(mxGetN(t.out[4]), 1u);
  // Set once some column of the population equals the returned best gene for gene, so the best has
  // to be a member of the population that was handed back.
  bool best_found = false;
  for (size_t m = 0; m < 7; ++m) {
    double s = 0;
    bool is_best = true;
    for (size_t i = 0; i < 3; ++i) {
      s += (i + 1) * t.at(3, i, m);
      is_best = is_best && t.at(3, i, m) == first_best[i];
    }
    EXPECT_EQ(t.at(4, m, 0), s) << "member " << m;  // each score is its column's raw fitness
    EXPECT_LE(t.at(4, m, 0), t.at(2, 0, 0));         // fval is the best (largest, direct) of them
    best_found = best_found || is_best;
  }
  EXPECT_TRUE(best_found);
  EXPECT_EQ(t.at(1, 3, 1), t.at(2, 0, 0));  // the record's last best is fval
  mxDestroyArray(name);
  mxDestroyArray(cell);
}

// A fitness for the worker threads that an earlier user left installed.
int stray_calls = 0;
// Must never run in this test. It counts its calls, so a gateway that kept the hook would show in
// stray_calls even if the results happened to agree.
int StrayOnWorker(OvChromosome*, double* fitness, int) {
  ++stray_calls;
  *fitness = 0;
  return 0;
}

// A MATLAB function is called on the host's thread only, whatever threads says, even when a fitness
// for the worker threads was left installed before the call.
TEST_F(Gateway, AMatlabFitnessRunsOnTheHostThreadAtAnyThreadCount) {
  // The calls to tarnel are made from this thread, so the fitness can compare the thread it runs
  // on with this one.
  const std::thread::id host = std::this_thread::get_id();
  int calls_elsewhere = 0;
  HostRegisterFunction("weighted", [&](int, mxArray** out, int, mxArray** in) {
    if (std::this_thread::get_id() != host) ++calls_elsewhere;
    double s = 0;
    for (size_t i = 0; i < mxGetM(in[0]); ++i) s += (i + 1) * mxGetPr(in[0])[i] * mxGetPr(in[0])[i];
    out[0] = mxCreateDoubleScalar(s);
  });
  mxArray* name = mxCreateString("weighted");
  std::vector<std::vector<double>> bests;
  stray_calls = 0;
  for (const char* threads : {"1", "4"}) {
    mxArray* cell = ConfigCell({{"datatype", "real"}, {"length", "3"}, {"population", "12"}, {"generations", "5"},
                                {"seed", "8"}, {"threads", threads}});
    // Installed before each of the two calls, since a call is expected to take it out again. The
    // check after the loop finds the hook null.
    ov_engine->evaluation.hooks.parallel_evaluate = StrayOnWorker;
    OvParams.first_generation = 0;
    {
      Tarnel t(1, {name, cell});
      ASSERT_TRUE(t.result.ok) << t.result.error;
      bests.emplace_back(mxGetPr(t.out[0]), mxGetPr(t.out[0]) + 3);
    }
    mxDestroyArray(cell);
  }
  EXPECT_EQ(calls_elsewhere, 0);
  EXPECT_EQ(stray_calls, 0);
  // Same seed and same starting counter, so asking for four threads instead of one must not change
  // a single gene of the best.
  EXPECT_EQ(bests[0], bests[1]);
  EXPECT_EQ(ov_engine->evaluation.hooks.parallel_evaluate, nullptr);
  // Settings outlive the call that makes them, so the engine still holds the 4 of the last cell
  // here.
  OvSetParameter("threads", "1");
  mxDestroyArray(name);
}

// A first row {'defaults', ''} starts from the settings of a freshly loaded module, the counter too.
TEST_F(Gateway, DefaultsRowStartsAfresh) {
  // An empty matrix as the first input means that no fitness function is named. Such a run scores
  // 0 throughout, which makes it a cheap way to test settings alone.
  mxArray* none = mxCreateDoubleMatrix(0, 0, mxREAL);
  mxArray* fresh = ConfigCell({{"defaults", ""}, {"generations", "3"}});
  mxArray* changed = ConfigCell({{"datatype", "real"}, {"length", "4"}, {"population", "5"}, {"generations", "6"},
                                 {"mutation_rate_constrained", "0.25"}});
  std::vector<double> reference;
  {
    // The reference is made from defaults restored by direct calls. The run that uses the defaults
    // row after other settings were in force can then be compared with it.
    OvRestoreDefaults();
    HostOperatorsRestoreDefaults();
    Tarnel t(2, {none, fresh});
    ASSERT_TRUE(t.result.ok) << t.result.error;
    reference.assign(mxGetPr(t.out[0]), mxGetPr(t.out[0]) + mxGetM(t.out[0]));
  }
  {
    Tarnel t(1, {none, changed});
    ASSERT_TRUE(t.result.ok) << t.result.error;
  }
  // Confirms that the earlier call really left its settings behind. Without that, the defaults row
  // would have nothing to undo and the test would prove little.
  EXPECT_EQ(mutation_rate_constrained, 0.25);
  Tarnel t(2, {none, fresh});
  ASSERT_TRUE(t.result.ok) << t.result.error;
  // Neither run sets a seed, so equal genes need not only the default settings but also random
  // numbers that start from the same place.
  EXPECT_EQ(std::vector<double>(mxGetPr(t.out[0]), mxGetPr(t.out[0]) + mxGetM(t.out[0])), reference);
  EXPECT_EQ(t.at(1, 0, 0), 1.0);  // generation numbers start again from 1
  EXPECT_EQ(mutation_rate_constrained, 1.0);
  EXPECT_STREQ(OvParameterValueText("datatype"), "bit");
  // An error after the defaults still ends only the call, and is the host's error.
  mxArray* fails = ConfigCell({{"defaults", ""}, {"population", "0"}});
  {
    Tarnel bad(1, {none, fails});
    EXPECT_FALSE(bad.result.ok);
    // A population of 0 is refused by the engine and carries tarnel:error. Rows and arguments that
    // the gateway itself turns down carry tarnel:arguments.
    EXPECT_EQ(bad.result.identifier, "tarnel:error");
  }
  mxDestroyArray(fails);
  mxDestroyArray(none);
  mxDestroyArray(fresh);
  mxDestroyArray(changed);
}

// Every setting as the registry lists it (the host's own too), the generation counter and the slots.
std::string EverySetting() {
  // Puts the counter and one line per registry entry into a single text, so two moments can be
  // compared with one string comparison, and a failure shows the setting that differs.
  std::string text = "first_generation " + std::to_string(OvParams.first_generation) + "\n";
  // The registry has no stored length: it ends at the entry whose name is null. A registry that is
  // itself null is taken as empty.
  for (const OvParameter* e = ov_engine->registry.registry; e != nullptr && e->name != nullptr; ++e) {
    const char* line = OvParameterSettingLine(e);
    // An entry may have no setting line. It then adds nothing, which keeps a null pointer from
    // being appended to the string.
    text += line != nullptr ? line : "";
  }
  return text;
}

// {'defaults', 'this_call'}: the call runs from the defaults and leaves every setting, the counter and
// the slots as it found them, whether it ends well, fails in the engine or is stopped by its fitness.
TEST_F(Gateway, ThisCallDefaultsLeaveEverythingAsFound) {
  HostRegisterFunction("raises", [](int, mxArray**, int, mxArray**) { mexErrMsgTxt("raised in raises"); });
  // Answers false each time, so runs under it go to their planned end. Its purpose is to be a host
  // setting that differs from the default.
  HostRegisterFunction("never_stop", [](int, mxArray* plhs[], int, mxArray**) { plhs[0] = mxCreateLogicalScalar(false); });
  mxArray* none = mxCreateDoubleMatrix(0, 0, mxREAL);
  // Differs from the defaults in engine settings and host settings alike, so a this_call run that
  // forgets to restore one of them shows. Its own defaults row starts the counter at 0, so four
  // generations leave it at 4.
  mxArray* own = ConfigCell({{"defaults", ""}, {"datatype", "integer"}, {"length", "8"}, {"population", "7"}, {"generations", "4"},
                             {"progress_interval", "2"}, {"mutation_rate_constrained", "0.5"},
                             {"output_function", "never_stop"}, {"normalisation", "reverse"}});
  {
    Tarnel t(1, {none, own});
    ASSERT_TRUE(t.result.ok) << t.result.error;
  }
  const std::string before = EverySetting();
  // EverySetting does not include the table of actions, so a copy is kept here and compared byte
  // by byte after each ending.
  const OvActionTable actions = ov_engine->actions;
  ASSERT_NE(before.find("first_generation 4"), std::string::npos);
  mxArray* fresh = ConfigCell({{"defaults", ""}, {"datatype", "native_double"}, {"length", "2"},
                               {"generations", "3"}, {"lower_bounds", "-1 -1"}, {"upper_bounds", "1"},
                               {"progress_interval", "0"}, {"output_function", ""}, {"seed", "3"}});
  std::vector<double> reference;
  {
    // The same rows from the defaults that stay: the result this_call must give.
    Tarnel t(2, {none, fresh});
    ASSERT_TRUE(t.result.ok) << t.result.error;
    reference.assign(mxGetPr(t.out[0]), mxGetPr(t.out[0]) + 2);
  }
  {
    // The reference run replaced the settings, so the module's own are put back. The cell starts
    // from the defaults and at counter 0, so repeating it must give the same text as before,
    // counter 4 included.
    Tarnel t(1, {none, own});
    ASSERT_TRUE(t.result.ok) << t.result.error;
  }
  ASSERT_EQ(EverySetting(), before);
  struct Ending {
    const char* name;
    const char* fitness;  // null: []
    Rows extra;
    bool ok;
  } endings[] = {
      {"ends well", nullptr, {}, true},
      {"fails in the engine", nullptr, {{"population", "0"}}, false},
      {"stopped by its fitness", "raises", {}, false},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    Rows rows = {{"defaults", "this_call"}, {"datatype", "native_double"}, {"length", "2"}, {"generations", "3"},
                 {"lower_bounds", "-1 -1"}, {"upper_bounds", "1"}, {"progress_interval", "0"},
                 {"output_function", ""}, {"seed", "3"}};
    // The failing row goes last, behind rows that change the datatype, the length and the bounds,
    // so the call has a good deal to put back when it fails.
    rows.insert(rows.end(), e.extra.begin(), e.extra.end());
    mxArray* cell = ConfigCell(rows);
    mxArray* fitness = e.fitness != nullptr ? mxCreateString(e.fitness) : mxCreateDoubleMatrix(0, 0, mxREAL);
    {
      Tarnel t(2, {fitness, cell});
      ASSERT_EQ(t.result.ok, e.ok) << t.result.error;
      if (e.ok) {
        EXPECT_EQ(std::vector<double>(mxGetPr(t.out[0]), mxGetPr(t.out[0]) + 2), reference);
        EXPECT_EQ(t.at(1, 0, 0), 1.0);  // its own counter, from 0
      }
    }
    // Checked after each of the three endings, so restoring cannot depend on the call reaching its
    // normal end: two of the endings leave through an error.
    EXPECT_EQ(EverySetting(), before);
    EXPECT_EQ(std::memcmp(&ov_engine->actions, &actions, sizeof actions), 0);
    // The current engine must be the default one again, also after a call that was broken off.
    EXPECT_EQ(ov_engine, OvDefaultEngine());
    mxDestroyArray(cell);
    mxDestroyArray(fitness);
  }
  // The module's own run goes on as before: the counter from 4, its output function still called.
  console.clear();
  // Gives the generation count and nothing else, so the rest has to come from the settings kept
  // since the module's own run: 8 genes, a progress interval of 2 and a counter at 4.
  mxArray* two = ConfigCell({{"generations", "2"}});
  {
    Tarnel t(2, {none, two});
    ASSERT_TRUE(t.result.ok) << t.result.error;
    EXPECT_EQ(t.at(1, 0, 0), 5.0);
    EXPECT_EQ(mxGetM(t.out[0]), 8u);
    // The call runs generations 5 and 6. With an interval of 2 only the 6 is due, so one line is
    // expected. An interval of 0 left over from the this_call runs would print nothing.
    EXPECT_EQ(console, "     6,  0.000000,  0.000000 \n");
  }
  mxDestroyArray(two);
  mxDestroyArray(own);
  mxDestroyArray(fresh);
  mxDestroyArray(none);
}

// A name that is no parameter, a value a choice or switch does not take, or defaults or load out of
// place end the call before anything is set, naming the row, its text and what would be taken.
TEST_F(Gateway, SettingsThatMeanNothingAreRefusedByRow) {
  struct Case {
    Rows rows;
    std::string error;
  } cases[] = {
      {{{"population", "10"}, {"generations", "5"}, {"length", "8"}, {"populaton", "5"}},
       "Configuration cell row 4 ('populaton', '5'): unknown parameter \"populaton\"; the nearest name is population"},
      {{{"normalisation", "minimise"}},
       "Configuration cell row 1 ('normalisation', 'minimise'): parameter normalisation does not take the value "
       "\"minimise\"; its values are direct, reverse, invert, scale, reverse_scale, mean_scale, reverse_mean_scale, "
       "rank_linear, reverse_rank_linear, rank_geometric, reverse_rank_geometric"},
      {{{"defaults", ""}, {"elitism", "maybe"}},
       "Configuration cell row 2 ('elitism', 'maybe'): parameter elitism does not take the value \"maybe\"; its "
       "values are on, off (or true, false, yes, no, 1, 0)"},
      {{{"datatype", "double"}},
       "Configuration cell row 1 ('datatype', 'double'): parameter datatype does not take the value \"double\"; its "
       "values are bit, integer, unsigned_integer, real, symbol, native_char, native_unsigned_char, native_short, "
       "native_unsigned_short, native_int, native_unsigned_int, native_float, native_double"},
      {{{"mutation", "constrained"}, {"crossover", "blend"}},
       "Configuration cell row 2 ('crossover', 'blend'): parameter crossover does not take the value \"blend\"; its "
       "values are uniform, onepoint, twopoint, npoint, arithmetic"},
      {{{"generations", "5"}, {"defaults", ""}},
       "Configuration cell row 2 ('defaults', ''): defaults must come first: it starts the call from the defaults, "
       "so the settings before it would be lost"},
      {{{"defaults", "yes"}},
       "Configuration cell row 1 ('defaults', 'yes'): defaults takes '' (the defaults from now on) or 'this_call' "
       "(the defaults for this call only, leaving every setting as it was), not \"yes\""},
      {{{"generations", "5"}, {"load", "run.cfg"}},
       "Configuration cell row 2 ('load', 'run.cfg'): load must come first, or right after defaults"},
  };
  mxArray* none = mxCreateDoubleMatrix(0, 0, mxREAL);
  // Leaves known settings, a population of 5 and 2 generations, that differ from those in the
  // refused cells. A row applied too early would therefore show.
  mxArray* first = ConfigCell({{"generations", "2"}, {"population", "5"}});
  {
    Tarnel t(1, {none, first});
    ASSERT_TRUE(t.result.ok) << t.result.error;
  }
  mxDestroyArray(first);
  const std::string before = EverySetting();
  for (const Case& c : cases) {
    mxArray* cell = ConfigCell(c.rows);
    {
      Tarnel t(1, {none, cell});
      EXPECT_FALSE(t.result.ok);
      EXPECT_EQ(t.result.error, c.error);
      EXPECT_EQ(t.result.identifier, "tarnel:arguments");
    }
    // Good rows ahead of the bad one must have no effect either. The first case gives population
    // 10 and generations 5 before it fails in row 4, and the settings must still read 5 and 2.
    EXPECT_EQ(EverySetting(), before);
    mxDestroyArray(cell);
  }
  mxDestroyArray(none);
}

// A logical, or 0 and 1, for a switch: false is off and true on.
TEST_F(Gateway, LogicalValuesSetSwitches) {
  mxArray* none = mxCreateDoubleMatrix(0, 0, mxREAL);
  struct Case {
    mxArray* value;
    int elitism;
  } cases[] = {
      {mxCreateLogicalScalar(false), 0}, {mxCreateLogicalScalar(true), 1},
      {mxCreateDoubleScalar(0), 0},      {mxCreateDoubleScalar(1), 1},
  };
  for (const Case& c : cases) {
    // Starts from the opposite of the expected value, so the switch has to be set by the row and
    // cannot be right by chance.
    OvParams.elitism = 1 - c.elitism;
    // Two rows make a 2x2 cell, in which the value of elitism is at linear index 2. The "x" only
    // holds the place for the value under test.
    mxArray* cell = ConfigCell({{"elitism", "x"}, {"generations", "1"}});
    // mxSetCell does not free the element it replaces, so the old text is destroyed first. Until
    // the next line runs, the cell holds a pointer to a destroyed array, so the two steps must
    // stay together.
    mxDestroyArray(mxGetCell(cell, 2));
    mxSetCell(cell, 2, c.value);
    Tarnel t(1, {none, cell});
    ASSERT_TRUE(t.result.ok) << t.result.error;
    EXPECT_EQ(OvParams.elitism, c.elitism);
    mxDestroyArray(cell);
  }
  mxDestroyArray(none);
}

// progress_interval and output_function: host-side settings, left out of the run's configuration.
TEST_F(Gateway, ProgressIntervalAndOutputFunction) {
  mxArray* none = mxCreateDoubleMatrix(0, 0, mxREAL);
  // Each run has 7 generations. An interval of 3 gives lines at 3 and 6, an interval of 10 is
  // never reached, and 0 turns the lines off.
  struct Progress {
    const char* interval;
    const char* lines;
  } progress[] = {
      {"0", ""},
      {"3", "     3,  0.000000,  0.000000 \n     6,  0.000000,  0.000000 \n"},
      {"10", ""},
  };
  for (const Progress& p : progress) {
    console.clear();
    // Lines are due by generation number, not by the count within the call. Without the reset the
    // second run would cover generations 8 to 14 and print other lines.
    OvParams.first_generation = 0;
    mxArray* cell = ConfigCell({{"progress_interval", p.interval}, {"generations", "7"}});
    Tarnel t(1, {none, cell});
    ASSERT_TRUE(t.result.ok) << t.result.error;
    EXPECT_EQ(console, p.lines) << "progress_interval " << p.interval;
    mxDestroyArray(cell);
  }

  // Called after every generation with (generation, [generation best worst], best genes); true ends
  // the run normally, and the record keeps its planned rows.
  struct Seen {
    double generation;
    std::vector<double> row;
    size_t genes;
  };
  std::vector<Seen> seen;
  // Copies what it is given, so that each call can be compared with the matching record row after
  // the run. It answers true on its fourth call, which must stop a run planned for nine
  // generations.
  HostRegisterFunction("watch", [&](int, mxArray** out, int nrhs, mxArray** in) {
    ASSERT_EQ(nrhs, 3);
    const double* row = mxGetPr(in[1]);
    seen.push_back(Seen{mxGetScalar(in[0]), std::vector<double>(row, row + 3), mxGetM(in[2])});
    out[0] = mxCreateLogicalScalar(seen.size() == 4);
  });
  const ovtest::ScratchFolder scratch("watched_run");
  const std::string file = scratch.path + "/run.ovl";
  OvParams.first_generation = 0;
  // The interval of 10 is more than the nine generations planned. The output file is there to
  // check that the two host settings do not appear in the configuration written to it.
  mxArray* cell = ConfigCell({{"output_function", "watch"}, {"generations", "9"}, {"length", "5"},
                              {"output_file", file.c_str()}, {"progress_interval", "10"}});
  {
    Tarnel t(2, {none, cell});
    ASSERT_TRUE(t.result.ok) << t.result.error;
    ASSERT_EQ(seen.size(), 4u);
    for (size_t g = 0; g < 4; ++g) {
      EXPECT_EQ(seen[g].generation, g + 1.0);
      EXPECT_EQ(seen[g].row, (std::vector<double>{t.at(1, g, 0), t.at(1, g, 1), t.at(1, g, 2)}));
      EXPECT_EQ(seen[g].genes, 5u);
    }
    // The record keeps its nine planned rows although only four generations ran. Rows 0 to 3 are
    // filled and the row at index 4 still holds 0.
    ASSERT_EQ(mxGetM(t.out[1]), 9u);
    EXPECT_EQ(t.at(1, 4, 0), 0.0);  // generation 5 never ran
  }
  const std::string text = ovtest::ReadFile(file);
  EXPECT_NE(text.find("# Configuration"), std::string::npos);
  EXPECT_EQ(text.find("output_function"), std::string::npos);
  EXPECT_EQ(text.find("progress_interval"), std::string::npos);
  // The next call without it runs to its end.
  seen.clear();
  // The stopped call left the counter at 4. With the reset, generations 1 to 3 run, and the last
  // record row must show 3.
  OvParams.first_generation = 0;
  // The function name outlives its call like other settings, so it takes an empty text to switch
  // it off. Leaving the row out would keep watch in use.
  mxArray* off = ConfigCell({{"output_function", ""}, {"generations", "3"}});
  {
    Tarnel t(2, {none, off});
    ASSERT_TRUE(t.result.ok) << t.result.error;
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(t.at(1, 2, 0), 3.0);
  }
  // A name that is no function says so, and the call fails alone.
  mxArray* misspelt = ConfigCell({{"output_function", "wacth"}, {"generations", "3"}});
  {
    Tarnel t(1, {none, misspelt});
    EXPECT_FALSE(t.result.ok);
    // This error has an identifier of its own, so a caller can tell it from refused arguments and
    // from errors of the engine.
    EXPECT_EQ(t.result.identifier, "tarnel:output_function");
    EXPECT_EQ(t.result.error,
              "Output function wacth was not found; output_function names a function on the path, or is empty for none");
  }
  EXPECT_STREQ(output_function_name, "");  // as the call before left it
  mxDestroyArray(misspelt);
  mxDestroyArray(off);
  mxDestroyArray(cell);
  mxDestroyArray(none);
}

// 'vectorized','on': one call per evaluation step with one column per chromosome, and the same
// results bit for bit as one call per chromosome.
TEST_F(Gateway, VectorisedFitnessGivesThePerChromosomeResults) {
  int calls = 0;
  size_t widest = 0;
  // Both fitness functions score through this one routine, so the same operations run in the same
  // order for each chromosome. That is what allows the outputs to be compared bit for bit.
  auto score = [](const double* x, size_t n) {
    double s = 0;
    for (size_t i = 0; i < n; ++i) s += std::sin(3 * x[i] + i) * x[i];
    return s;
  };
  // Reads the first column and returns one value however many columns it is given. That suits
  // calls for a single chromosome, and it also serves as the wrong function at the end of the
  // test.
  HostRegisterFunction("each", [&](int, mxArray** out, int, mxArray** in) {
    ++calls;
    out[0] = mxCreateDoubleScalar(score(mxGetPr(in[0]), mxGetM(in[0])));
  });
  HostRegisterFunction("columns", [&](int, mxArray** out, int, mxArray** in) {
    ++calls;
    const size_t rows = mxGetM(in[0]), columns = mxGetN(in[0]);
    if (columns > widest) widest = columns;
    out[0] = mxCreateDoubleMatrix(1, columns, mxREAL);
    // Column k starts at k * rows. With 4 genes, the third chromosome (k = 2) begins at index 8.
    for (size_t k = 0; k < columns; ++k) mxGetPr(out[0])[k] = score(mxGetPr(in[0]) + k * rows, rows);
  });
  mxArray* each = mxCreateString("each");
  mxArray* columns = mxCreateString("columns");
  // The three runs differ in datatype, mutation, normalisation and replacement, and one of them
  // evaluates again, so that batching is tried on several paths through the engine.
  const std::vector<Rows> configs = {
      {{"datatype", "real"}, {"length", "4"}, {"population", "12"}, {"generations", "8"}, {"seed", "3"}},
      {{"datatype", "native_double"}, {"length", "3"}, {"population", "9"}, {"generations", "6"}, {"seed", "5"},
       {"reevaluate", "on"}, {"mutation", "gaussian"}, {"normalisation", "rank_geometric"}},
      {{"datatype", "integer"}, {"length", "5"}, {"population", "10"}, {"generations", "7"}, {"seed", "9"},
       {"replacement", "tournament"}},
  };
  for (const Rows& rows : configs) {
    Rows plain = rows, batched = rows;
    // Both cells state the switch. Since settings stay between calls, a plain run of the second or
    // third configuration would otherwise still be batched by the call before it.
    plain.insert(plain.begin(), {"vectorized", "off"});
    batched.insert(batched.begin(), {"vectorized", "on"});
    mxArray* plain_cell = ConfigCell(plain);
    mxArray* batched_cell = ConfigCell(batched);
    OvParams.first_generation = 0;
    calls = 0;
    Tarnel one(5, {each, plain_cell});
    ASSERT_TRUE(one.result.ok) << one.result.error;
    const int one_calls = calls;
    OvParams.first_generation = 0;
    calls = 0;
    widest = 0;
    Tarnel batch(5, {columns, batched_cell});
    ASSERT_TRUE(batch.result.ok) << batch.result.error;
    EXPECT_LT(calls, one_calls);
    EXPECT_GT(widest, 1u);
    // Comparing bytes is stricter than ==, which would take 0.0 and -0.0 as equal. The element
    // counts are compared first, so memcmp stays within both arrays.
    for (int k : {0, 1, 2, 3, 4}) {
      const size_t n = mxGetM(one.out[k]) * mxGetN(one.out[k]);
      ASSERT_EQ(n, mxGetM(batch.out[k]) * mxGetN(batch.out[k])) << "output " << k;
      EXPECT_EQ(std::memcmp(mxGetPr(one.out[k]), mxGetPr(batch.out[k]), n * sizeof(double)), 0) << "output " << k;
    }
    mxDestroyArray(plain_cell);
    mxDestroyArray(batched_cell);
  }
  // One value per column, or the call ends naming the function.
  mxArray* wrong = ConfigCell({{"vectorized", "on"}, {"datatype", "real"}, {"population", "6"}});
  // The six members are passed as six columns, but each answers with one number. The message has
  // to give both counts and the name of the function.
  Tarnel t(1, {each, wrong});
  EXPECT_FALSE(t.result.ok);
  EXPECT_EQ(t.result.error,
            "Fitness function each must return one value per column of its input (vectorized); it returned 1 for 6 "
            "columns.");
  mxDestroyArray(wrong);
  mxDestroyArray(each);
  mxDestroyArray(columns);
}

TEST_F(Gateway, FirstArgumentForms) {
  mxArray* file = mxCreateString("run.cfg");
  mxArray* empty_text = mxCreateString("");
  mxArray* empty_matrix = mxCreateDoubleMatrix(0, 0, mxREAL);
  mxArray* handle = HostCreateFunctionHandle("fit");
  mxArray* name = mxCreateString("SINGRES");
  struct Case {
    const mxArray* first;
    const char* name;
    bool handle;
  } cases[] = {{empty_text, nullptr, false}, {empty_matrix, nullptr, false}, {nullptr, nullptr, false},
               {handle, nullptr, true}, {name, "SINGRES", false}};
  for (const Case& c : cases) {
    const mxArray* prhs[] = {c.first, file};
    HostResult r = HostRun([&] {
      // None of these has a value yet, so the checks below rely on the function setting them,
      // including the null fitness and the argc of 0 that go with a file name.
      char* fitness;
      char* file_name;
      int argc;
      char** argv;
      ASSERT_EQ(GatewayReadArguments(2, 2, prhs, &fitness, &file_name, &argc, &argv), 0);
      EXPECT_STREQ(file_name, "run.cfg");
      EXPECT_EQ(argc, 0);
      if (c.name == nullptr) {
        EXPECT_EQ(fitness, nullptr);
      } else {
        EXPECT_STREQ(fitness, c.name);
      }
      // A handle is passed on through this global while the name stays null. For the other forms
      // the global must be null, so that a handle from an earlier call cannot be used again.
      EXPECT_EQ(fitness_function_handle != nullptr, c.handle);
      EXPECT_EQ(extra_count, 0);
    });
    EXPECT_TRUE(r.ok) << r.error;
  }
  for (mxArray* a : {file, empty_text, empty_matrix, handle, name}) mxDestroyArray(a);
}

// ---------------------------------------------------------------- whole calls

TEST_F(Gateway, ZeroFitnessRunReturnsBestRecordAndProgressLines) {
  mxArray* none = mxCreateDoubleMatrix(0, 0, mxREAL);
  mxArray* cell = ConfigCell({{"population", "8"}, {"generations", "25"}, {"length", "4"}});
  // Counted after the inputs are made and before the first call. The two Tarnel objects end inside
  // their own blocks, so the counts at the end must be the same again.
  size_t blocks = HostLiveAllocations();
  size_t arrays = HostLiveArrays();
  {
    Tarnel t(2, {none, cell});
    ASSERT_TRUE(t.result.ok) << t.result.error;
    ASSERT_EQ(mxGetM(t.out[0]), 4u);
    ASSERT_EQ(mxGetN(t.out[0]), 1u);
    // No row sets the datatype, so the default bit genes apply and each gene of the best is 0 or
    // 1.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(t.at(0, i, 0) == 0.0 || t.at(0, i, 0) == 1.0);
    ASSERT_EQ(mxGetM(t.out[1]), 25u);
    ASSERT_EQ(mxGetN(t.out[1]), 3u);
    for (int r = 0; r < 25; ++r) {
      EXPECT_EQ(t.at(1, r, 0), r + 1.0);
      EXPECT_EQ(t.at(1, r, 1), 0.0);
      EXPECT_EQ(t.at(1, r, 2), 0.0);
    }
    // The interval is left at its default of 10, so 25 generations give lines at 10 and 20 and
    // none at the end of the run.
    EXPECT_EQ(console, "    10,  0.000000,  0.000000 \n    20,  0.000000,  0.000000 \n");
  }
  // The pool must be gone after the call, and the engine's fatal error action must be its own
  // again, since errors outside a call must not go through the gateway.
  EXPECT_EQ(ov_engine->pool.current_pool, nullptr);
  EXPECT_EQ(OvActions.fatal_error, OvDefaultActions.fatal_error);
  // With one output the record is still made and released with the call.
  {
    Tarnel t(1, {none, cell});
    ASSERT_TRUE(t.result.ok) << t.result.error;
    EXPECT_EQ(t.out[1], nullptr);
  }
  EXPECT_EQ(HostLiveAllocations(), blocks);
  EXPECT_EQ(HostLiveArrays(), arrays);
  mxDestroyArray(none);
  mxDestroyArray(cell);
}

TEST_F(Gateway, MatlabFunctionGetsGenesAndExtraInputs) {
  mxArray* p1 = mxCreateDoubleScalar(100.0);
  mxArray* p2 = mxCreateDoubleMatrix(2, 3, mxREAL);
  int calls = 0;
  bool shapes_ok = true;
  const mxArray* first_input = nullptr;
  bool same_input = true;
  HostRegisterFunction("fit", [&](int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[]) {
    ++calls;
    // Kept as a running flag, so one call with a wrong shape anywhere in the run fails the test.
    // The extra inputs are compared as pointers: the function must get the caller's own arrays.
    shapes_ok = shapes_ok && nlhs == 1 && nrhs == 3 && mxGetM(prhs[0]) == 5 && mxGetN(prhs[0]) == 1 &&
                prhs[1] == p1 && prhs[2] == p2;
    if (first_input == nullptr) first_input = prhs[0];
    same_input = same_input && prhs[0] == first_input;
    double sum = mxGetPr(prhs[1])[0];
    for (int i = 0; i < 5; ++i) sum += mxGetPr(prhs[0])[i];
    plhs[0] = mxCreateDoubleScalar(sum);
  });
  mxArray* handle = HostCreateFunctionHandle("fit");
  mxArray* name = mxCreateString("fit");
  mxArray* cell = ConfigCell({{"population", "6"}, {"generations", "7"}, {"length", "5"}});
  for (const mxArray* fitness : {static_cast<const mxArray*>(name), static_cast<const mxArray*>(handle)}) {
    calls = 0;
    // The reuse of the input column is checked within one call to tarnel, so the remembered
    // pointer is cleared before the next fitness form.
    first_input = nullptr;
    Tarnel t(2, {fitness, cell, p1, p2});
    ASSERT_TRUE(t.result.ok) << t.result.error;
    EXPECT_GE(calls, 6);  // the first pool at least
    EXPECT_TRUE(shapes_ok);
    EXPECT_TRUE(same_input);  // one input column reused for every evaluation
    // Bit genes: the best's fitness is 100 plus its count of ones, and it heads the last row.
    double ones = 0;
    for (int i = 0; i < 5; ++i) ones += t.at(0, i, 0);
    // Row 6 is the last of seven generations and column 1 holds the best. A best with three ones
    // must show 103 there, which also proves that p1 reached the function.
    EXPECT_EQ(t.at(1, 6, 1), 100.0 + ones);
    for (int r = 0; r < 7; ++r) EXPECT_GE(t.at(1, r, 1), t.at(1, r, 2));
  }
  for (mxArray* a : {p1, p2, handle, name, cell}) mxDestroyArray(a);
}

TEST_F(Gateway, UpperCaseSingresIsAMatlabFunction) {
  // Names are told apart by case. In lower case, as in the next test, the name stands for the
  // reservoir model, while in capitals it must reach the function registered here.
  int calls = 0;
  HostRegisterFunction("SINGRES", [&](int, mxArray* plhs[], int, mxArray**) {
    ++calls;
    plhs[0] = mxCreateDoubleScalar(1.0);
  });
  mxArray* name = mxCreateString("SINGRES");
  mxArray* cell = ConfigCell({{"population", "4"}, {"generations", "2"}});
  Tarnel t(1, {name, cell});
  EXPECT_TRUE(t.result.ok) << t.result.error;
  EXPECT_GT(calls, 0);
  mxDestroyArray(name);
  mxDestroyArray(cell);
}

TEST_F(Gateway, InterruptedCallLeavesTheNextOneWorking) {
  HostRegisterFunction("empty", [](int, mxArray* plhs[], int, mxArray**) {
    plhs[0] = mxCreateDoubleMatrix(0, 0, mxREAL);
  });
  HostRegisterFunction("complex", [](int, mxArray* plhs[], int, mxArray**) {
    plhs[0] = mxCreateDoubleMatrix(1, 1, mxCOMPLEX);
  });
  HostRegisterFunction("text", [](int, mxArray* plhs[], int, mxArray**) { plhs[0] = mxCreateString("1"); });
  HostRegisterFunction("raises", [](int, mxArray**, int, mxArray**) { mexErrMsgTxt("raised in raises"); });
  struct Case {
    const char* fitness;  // null: [] with a config that is fatal to the engine
    Rows rows;
    std::string error;
  } cases[] = {
      {"empty", {}, "Fitness function empty returned an empty result; it must return a real number."},
      {"complex", {}, "Fitness function complex returned a complex result; it must return a real number."},
      {"text", {}, "Fitness function text returned a non-numeric result; it must return a real number."},
      {"raises", {}, "raised in raises"},
      {nullptr, {{"population", "0"}}, "Parameter population is 0; it must be at least 1"},
      {"singres", {}, ""},  // the reservoir model without its inputs: its own message
  };
  mxArray* none = mxCreateDoubleMatrix(0, 0, mxREAL);
  // Its length of 6 differs from the 2 used by the failing calls, so the size of the result shows
  // which pool was used.
  mxArray* good = ConfigCell({{"population", "5"}, {"generations", "3"}, {"length", "6"}});
  size_t blocks = HostLiveAllocations();
  size_t arrays = HostLiveArrays();
  for (const Case& c : cases) {
    Rows rows = {{"population", "4"}, {"generations", "3"}, {"length", "2"}};
    // The extra rows are appended after the common ones, and the later row wins: population is
    // first 4, then 0, and the error reports the 0.
    rows.insert(rows.end(), c.rows.begin(), c.rows.end());
    mxArray* bad = ConfigCell(rows);
    mxArray* name = c.fitness != nullptr ? mxCreateString(c.fitness) : mxCreateDoubleMatrix(0, 0, mxREAL);
    {
      Tarnel t(2, {name, bad});
      EXPECT_FALSE(t.result.ok) << (c.fitness ? c.fitness : "[]");
      // An empty expected text means that the message is not compared. The check further down
      // still demands that there is one.
      if (!c.error.empty()) {
        EXPECT_EQ(t.result.error, c.error);
      }
      EXPECT_FALSE(t.result.error.empty());
    }
    {
      // A fresh pool of the new length proves the interrupted pool was not reused.
      Tarnel t(2, {none, good});
      ASSERT_TRUE(t.result.ok) << t.result.error;
      EXPECT_EQ(mxGetM(t.out[0]), 6u);
      EXPECT_EQ(mxGetM(t.out[1]), 3u);
    }
    mxDestroyArray(bad);
    mxDestroyArray(name);
  }
  // The fitness errors leave the run in the middle, and whatever the engine or the gateway held at
  // that moment must have been released too.
  EXPECT_EQ(HostLiveAllocations(), blocks);
  EXPECT_EQ(HostLiveArrays(), arrays);
  mxDestroyArray(none);
  mxDestroyArray(good);
}

TEST_F(Gateway, FaultyHandleIsNamedInTheError) {
  HostRegisterFunction("fit_empty", [](int, mxArray* plhs[], int, mxArray**) {
    // A 1x0 matrix has a row but no element, so it counts as empty just as 0x0 does.
    plhs[0] = mxCreateDoubleMatrix(1, 0, mxREAL);
  });
  mxArray* handle = HostCreateFunctionHandle("fit_empty");
  mxArray* cell = ConfigCell({{"population", "3"}, {"generations", "1"}});
  Tarnel t(1, {handle, cell});
  EXPECT_FALSE(t.result.ok);
  // A handle gives the gateway no name text as its first input, so the name in the message has to
  // come from the handle itself.
  EXPECT_EQ(t.result.error, "Fitness function fit_empty returned an empty result; it must return a real number.");
  mxDestroyArray(handle);
  mxDestroyArray(cell);
}

TEST_F(Gateway, SettingsAndGenerationCounterPersistAcrossCalls) {
  mxArray* none = mxCreateDoubleMatrix(0, 0, mxREAL);
  mxArray* first = ConfigCell({{"population", "6"}, {"generations", "12"}, {"length", "3"}});
  // Gives the number of generations and nothing else. The length of 3 and the population of 6 must
  // come from the first call.
  mxArray* second = ConfigCell({{"generations", "5"}});
  {
    Tarnel t(2, {none, first});
    ASSERT_TRUE(t.result.ok) << t.result.error;
    EXPECT_EQ(mxGetM(t.out[1]), 12u);
  }
  {
    Tarnel t(2, {none, second});
    ASSERT_TRUE(t.result.ok) << t.result.error;
    EXPECT_EQ(mxGetM(t.out[0]), 3u);  // length from the first call
    ASSERT_EQ(mxGetM(t.out[1]), 5u);
    // The first call used up generations 1 to 12, so the second numbers its rows 13 to 17 and
    // leaves the counter at 12 + 5 = 17.
    for (int r = 0; r < 5; ++r) EXPECT_EQ(t.at(1, r, 0), 13.0 + r);
  }
  EXPECT_EQ(OvParams.population, 6);
  EXPECT_EQ(OvParams.first_generation, 17);
  mxDestroyArray(none);
  mxDestroyArray(first);
  mxDestroyArray(second);
}

// Counts the options with this exact name, going through the list up to the entry whose name is
// null. A result of 1 means registered and not repeated, 0 would mean missing.
int OptionCount(const OvChoice& choice, const char* name) {
  int n = 0;
  for (const OvOption* o = choice.options; o->name != nullptr; ++o) n += std::strcmp(o->name, name) == 0;
  return n;
}

TEST_F(Gateway, HostOptionsAreRegisteredOnceWhateverTheCalls) {
  mxArray* none = mxCreateDoubleMatrix(0, 0, mxREAL);
  mxArray* cell = ConfigCell({{"population", "3"}, {"generations", "1"}});
  // Four calls in a row, because adding the host's options anew on each call would leave several
  // copies in the lists.
  for (int i = 0; i < 4; ++i) {
    Tarnel t(1, {none, cell});
    ASSERT_TRUE(t.result.ok) << t.result.error;
  }
  EXPECT_EQ(OptionCount(OvParams.crossover, "arithmetic"), 1);
  EXPECT_EQ(OptionCount(OvParams.mutation, "constrained"), 1);
  // The engine's own choices are counted as well, to show that adding the host's options neither
  // replaced nor doubled them.
  EXPECT_EQ(OptionCount(OvParams.crossover, "onepoint"), 1);
  EXPECT_EQ(OptionCount(OvParams.mutation, "gaussian"), 1);
  int rates = 0;
  for (OvParameter* p = ov_engine->registry.registry; p->name != nullptr; ++p) {
    rates += std::strcmp(p->name, "crossover_rate_arithmetic") == 0;
    rates += std::strcmp(p->name, "mutation_rate_constrained") == 0;
  }
  EXPECT_EQ(rates, 2);
  // Choosing another mutation switches the host's operator off, through the engine's own action.
  ASSERT_TRUE(OvSetParameter("mutation", "gaussian"));
  EXPECT_EQ(mutation_rate_constrained, 0.0);
  ASSERT_TRUE(OvSetParameter("mutation", "constrained"));
  EXPECT_EQ(OvActions.mutation_op, ConstrainedMutation);
  // Choosing gaussian set this rate to 0. It goes back to 1.0, the value that the defaults give
  // it.
  mutation_rate_constrained = 1.0;
  mxDestroyArray(none);
  mxDestroyArray(cell);
}

// ---------------------------------------------------------------- run record

TEST_F(Gateway, RunRecordHoldsOneRowPerGenerationOfTheCall) {
  // The record has as many rows as the larger of planned and ran: 10 planned and 4 run give 10,
  // while 3 planned and 40 run give 40. The plan of 2000000 is the exception and keeps the 3 rows
  // that ran.
  struct Case {
    int first;      // generation counter before the call
    int planned;    // generations the call plans
    int ran;        // generations that actually ran
    int rows;       // rows of the second output
  } cases[] = {
      {0, 10, 10, 10},   // the plain case
      {100, 10, 10, 10},  // continuing from an earlier call
      {0, 10, 4, 10},    // stopped early: rows 5 to 10 stay 0
      {0, 3, 40, 40},    // went on past the planned generations
      {7, 0, 2, 2},
      {0, 5000, 4, 5000},     // planned beyond the first reservation, stopped early
      {0, 5000, 4500, 5000},  // filled beyond the first reservation
      {0, 2000000, 3, 3},     // a plan too large to hold as zeros: the rows that ran
  };
  // A pool with just a best and a worst member is enough to end a generation, so the record can be
  // tested without the engine. These objects are local, and the global pointer to them is cleared
  // before the test returns.
  OvAugmentedChromosome best{}, worst{};
  OvPool pool{};
  pool.best = &best;
  pool.worst = &worst;
  ov_engine->pool.current_pool = &pool;
  for (const Case& c : cases) {
    HostResult r = HostRun([&] {
      GatewayResetCallState();
      record_kept = true;  // as a call with two outputs sets it
      OvParams.first_generation = c.first;
      // The plan is not passed as a number of its own but follows from the two counters: first 100
      // and planned 10 put the last generation at 110.
      ov_engine->driver.last_generation = c.first + c.planned;
      for (int i = 0; i < c.ran; ++i) {
        // Raised before the generation is ended, since the row takes the counter's current value.
        // With a start of 100 the first row is numbered 101.
        ++OvParams.first_generation;
        // Best and worst differ from row to row and from each other, so a shifted row or swapped
        // columns would be noticed.
        best.fitness = 2.0 * i;
        worst.fitness = -i;
        GatewayEndGeneration();
      }
      mxArray* out[3] = {nullptr, nullptr, nullptr};
      ov_engine->pool.current_pool = nullptr;  // no pool: a best of zero genes
      GatewayWriteOutputs(2, out);
      ov_engine->pool.current_pool = &pool;
      EXPECT_EQ(record_columns[0], nullptr);  // released
      EXPECT_EQ(mxGetM(out[0]), 0u);
      ASSERT_EQ(mxGetM(out[1]), static_cast<size_t>(c.rows)) << c.first << " " << c.planned << " " << c.ran;
      ASSERT_EQ(mxGetN(out[1]), 3u);
      const double* cells = mxGetPr(out[1]);
      for (int i = 0; i < c.rows; ++i) {
        bool filled = i < c.ran;
        EXPECT_EQ(cells[i], filled ? c.first + i + 1.0 : 0.0);
        // The three columns lie one after the other: generation from 0, best from rows, worst from
        // 2 * rows. In a record of 10 rows, the best of row 3 is at index 13.
        EXPECT_EQ(cells[i + c.rows], filled ? 2.0 * i : 0.0);
        EXPECT_EQ(cells[i + 2 * c.rows], filled ? -1.0 * i : 0.0);
      }
    });
    EXPECT_TRUE(r.ok) << r.error;
  }
  // The pool is a local object, and the fixture's clean-up runs after it is gone, so the engine
  // must no longer point to it.
  ov_engine->pool.current_pool = nullptr;
}

TEST_F(Gateway, ProgressLineFormat) {
  OvAugmentedChromosome best{}, worst{};
  // One short positive and one longer negative number, to fix how both are printed: six decimals
  // and no common width.
  best.fitness = 3.25;
  worst.fitness = -1234.5;
  OvPool pool{};
  pool.best = &best;
  pool.worst = &worst;
  ov_engine->pool.current_pool = &pool;
  HostResult r = HostRun([&] {
    GatewayResetCallState();
    OvParams.first_generation = 0;
    ov_engine->driver.last_generation = 30;
    for (int g = 1; g <= 30; ++g) {
      ++OvParams.first_generation;
      GatewayEndGeneration();
    }
    // GatewayWriteOutputs is not called here, so the record is released directly before the host
    // call ends.
    RunRecordRelease();
  });
  ov_engine->pool.current_pool = nullptr;
  ASSERT_TRUE(r.ok);
  // The generation is set right in six places, as in "    10", two blanks follow each comma, and a
  // blank stands before the line end. Of 30 generations the tenth, twentieth and thirtieth are
  // printed.
  EXPECT_EQ(console,
            "    10,  3.250000,  -1234.500000 \n"
            "    20,  3.250000,  -1234.500000 \n"
            "    30,  3.250000,  -1234.500000 \n");
}

// ---------------------------------------------------------------- host operators

// The generator state whose next draw is `draw` (the multiplier is odd, so it has an inverse).
uint32_t StateBefore(int draw) {
  // Finds the inverse of the multiplier modulo 2^32 by Newton's method. An odd number is its own
  // inverse in the lowest 3 bits, and each round doubles the correct bits: 3, 6, 12, 24, 48, which
  // passes the 32 needed within the five rounds.
  uint32_t inverse = 214013u;
  for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
  // The draw is taken from the bits from 16 upwards, so the wanted state has the draw there. The
  // lower 16 bits do not affect it and are left 0.
  uint32_t next = static_cast<uint32_t>(draw) << 16;
  // Undoes one step of the generator, next = state * 214013 + 2531011. The unsigned arithmetic
  // wraps at 2^32, which is the generator's own modulus.
  return (next - 2531011u) * inverse;
}

class HostOperators : public ::testing::Test {
 protected:
  void TearDown() override { OvRestoreDefaults(); }
  // The datatype must be chosen before this is called, because the size and the gene setter come
  // from the actions it installs. The length is set first, as the size is asked for right after
  // it. The caller owns the bits and frees them with delete[].
  OvChromosome Make(std::vector<double> genes) {
    OvParams.length = static_cast<int>(genes.size());
    OvChromosome c{0, nullptr};
    c.length = OvActions.chromosome_size();
    c.bits = OvAllocateString(c.length);
    for (size_t i = 0; i < genes.size(); ++i) OvActions.datatype_set_real(c.bits, static_cast<int>(i), genes[i]);
    return c;
  }
  double Gene(const OvChromosome& c, int i) { return OvActions.datatype_get_real(c.bits, i); }
};

TEST_F(HostOperators, ArithmeticBlendsWithOneDrawPerGene) {
  ASSERT_TRUE(OvSetParameter("datatype", "native_double"));
  OvChromosome a = Make({0.2, -0.4});
  OvChromosome b = Make({0.6, 0.0});
  // A draw of 8192 out of 32768 gives 0.25, so the blend of gene 0 can be worked out by hand.
  ov_engine->random.state = StateBefore(8192);  // u = 0.25 for gene 0
  ASSERT_EQ(OvRandomUnit(), 0.25);
  // The check above used up the draw, so the state is set once more. The lines after it read the
  // second draw in advance and then go back to the saved state.
  ov_engine->random.state = StateBefore(8192);
  uint32_t saved = ov_engine->random.state;
  OvRandomUnit();
  double u1 = OvRandomUnit();
  ov_engine->random.state = saved;
  EXPECT_EQ(ArithmeticCrossover(&a, &b), 0);
  uint32_t after = ov_engine->random.state;
  // The first child is u * a + (1 - u) * b = 0.25 * 0.2 + 0.75 * 0.6 = 0.5. The second swaps the
  // weights: 0.75 * 0.2 + 0.25 * 0.6 = 0.3.
  EXPECT_DOUBLE_EQ(Gene(a, 0), 0.5);
  EXPECT_DOUBLE_EQ(Gene(b, 0), 0.3);
  // Gene 1 must use the second draw and not the first again. Parent b is 0 there, so each child is
  // just its weight times -0.4.
  EXPECT_DOUBLE_EQ(Gene(a, 1), u1 * -0.4);
  EXPECT_DOUBLE_EQ(Gene(b, 1), (1.0 - u1) * -0.4);
  // Exactly two draws were used.
  ov_engine->random.state = saved;
  OvRandomUnit();
  OvRandomUnit();
  EXPECT_EQ(after, ov_engine->random.state);
  delete[] a.bits;
  delete[] b.bits;
}

TEST_F(HostOperators, ArithmeticLeavesNonRealGenesAndDrawsNothing) {
  ASSERT_TRUE(OvSetParameter("datatype", "bit"));
  // Sixteen bit genes fill exactly the two bytes that are set and compared below.
  OvParams.length = 16;
  OvChromosome a{OvActions.chromosome_size(), nullptr}, b{OvActions.chromosome_size(), nullptr};
  a.bits = OvAllocateString(a.length);
  b.bits = OvAllocateString(b.length);
  a.bits[0] = 0xF0;
  a.bits[1] = 0x0F;
  b.bits[0] = 0x3C;
  b.bits[1] = 0xAA;
  uint32_t state = ov_engine->random.state;
  EXPECT_EQ(ArithmeticCrossover(&a, &b), 0);
  // The random state must not move either. If draws were used up for genes that are not blended,
  // the rest of the run would change.
  EXPECT_EQ(ov_engine->random.state, state);
  EXPECT_EQ(a.bits[0], 0xF0);
  EXPECT_EQ(a.bits[1], 0x0F);
  EXPECT_EQ(b.bits[0], 0x3C);
  EXPECT_EQ(b.bits[1], 0xAA);
  delete[] a.bits;
  delete[] b.bits;
}

TEST_F(HostOperators, ConstrainedClipsRawRealGenes) {
  // With a second argument of 3 the operator returns 1 without using the chromosome, which is why
  // a null pointer can be passed.
  EXPECT_EQ(ConstrainedMutation(nullptr, 3), 1);
  for (const char* datatype : {"native_double", "real"}) {
    ASSERT_TRUE(OvSetParameter("datatype", datatype));
    OvChromosome c = Make({-3.0, 0.5, 2.0, -1.0, 1.0});
    EXPECT_EQ(ConstrainedMutation(&c, 0), 0);
    // Genes outside -1 to 1 are pulled to the nearer limit, -3 to -1 and 2 to 1, and genes on a
    // limit stay there. Gene 1 lies inside and may move a little, so its own new value is entered
    // here and checked for nearness afterwards.
    double expected[] = {-1.0, Gene(c, 1), 1.0, -1.0, 1.0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Gene(c, i), expected[i]) << datatype << " gene " << i;
    EXPECT_NEAR(Gene(c, 1), 0.5, 0.01);
    delete[] c.bits;
  }
  ASSERT_TRUE(OvSetParameter("datatype", "integer"));
  OvParams.length = 2;
  OvChromosome c{OvActions.chromosome_size(), nullptr};
  c.bits = OvAllocateString(c.length);
  // Both values lie far outside -1 to 1, so clipping would be plain to see. Integer genes must
  // come through unchanged.
  OvActions.datatype_set_integer(c.bits, 0, 100);
  OvActions.datatype_set_integer(c.bits, 1, -100);
  EXPECT_EQ(ConstrainedMutation(&c, 0), 0);
  EXPECT_EQ(OvActions.datatype_get_integer(c.bits, 0), 100);
  EXPECT_EQ(OvActions.datatype_get_integer(c.bits, 1), -100);
  delete[] c.bits;
}

}  // namespace
