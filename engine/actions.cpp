// The action table with every slot's default, in slot order.
#include "engine/actions.h"

#include "engine/breeding.h"
#include "engine/evaluation.h"
#include "engine/pool.h"
#include "engine/pool_init.h"
#include "engine/random.h"
#include "engine/statistics.h"
#include "operators/crossover.h"
#include "operators/init.h"
#include "operators/mutation.h"
#include "operators/normalisation.h"
#include "operators/replacement.h"
#include "operators/selection.h"
#include "operators/stopping.h"
#include "params/config_input.h"
#include "report/output.h"
#include "report/statistics_report.h"
#include "representation/datatypes.h"
#include "representation/text_forms.h"

// Builds two tables of function pointers from one initialiser list, so the live table starts equal
// to the constant one. The engine calls its stages through the live table and compares entries
// with the constant one to learn whether a stage is still its own. The two small functions here
// fill the slots that have no work by default: the four run and generation hooks, and the fitness
// function.
int OvHookNothing() { return 0; }

int OvEvaluateZero(OvChromosome*, double* fitness) {
  *fitness = 0.0;
  // The evaluation step ignores this status and reads only the fitness cell, so a replacement must
  // deliver its result there.
  return 0;
}

// The list is positional: entry n fills slot n of OvActionTable, counting from 1, so the four
// OvHookNothing entries land on slots 39 to 42. Exchanging two entries of the same pointer type
// still compiles and silently swaps the stages.
#define OV_DEFAULT_ACTIONS                                                              \
  {                                                                                     \
    OvCrossoverOnePoint, OvInitUniform, OvMutateInvert, OvRatePerChromosome,            \
        OvRatePerChromosome, OvRatePerChromosome, OvRatePerChromosome,                  \
        OvRatePerChromosome, OvRatePerChromosome, OvNormaliseDirect,                    \
        OvConditionUnconditional, OvReplaceUniform, OvReplacementProportion,            \
        OvSelectRoulette, OvStopGenerations, OvCalcStatistics, OvChromosomeSize,        \
        OvCross, OvCrossoverSetup, OvCrossoverRate, OvDistanceBits,                     \
        OvEvaluateChildren, OvEvaluateZero, OvFatalErrorDefault, OvBreed,               \
        OvCrossoverPoint, OvGeneSize, OvGetGeneReal, OvGetGeneInteger,                  \
        OvInitChromosome, OvMutate, OvMutationSize, OvMutationSetup, OvChildCount,      \
        OvWriteTextDefault, OvPoolInit, OvEvaluatePool, OvPoolSize, OvHookNothing,      \
        OvHookNothing, OvHookNothing, OvHookNothing, OvSortPool, OvSeedRandom,          \
        OvReadChromosomeText, OvSetGeneReal, OvSetGeneInteger, OvStopCheck,             \
        OvStoppingConditionSetup, OvReportStatistics, OvReportConfiguration,            \
        OvWriteChromosomeText, OvWarningDefault, OvBitGeneSize, OvBitGetReal,           \
        OvBitGetInteger, OvBitSetReal, OvBitSetInteger, OvWriteBits, OvReadBits,        \
        OvInitUniformBit, OvInitGaussianBit, OvMutateInvert, OvMutateInvert,            \
        OvMutateInvert, OvReplaceRankedWork, OvLoadInput,                               \
  }

OvActionTable OvActions = OV_DEFAULT_ACTIONS;
// The extern declaration in the header gives this const object external linkage; without it the
// table would be private to this source.
const OvActionTable OvDefaultActions = OV_DEFAULT_ACTIONS;
