// The pool listings (plain and ranked) and the ScaleFactors section of the output file.
#include "report/listings.h"

#include "engine/actions.h"
#include "engine/pool.h"
#include "report/channel.h"
#include "representation/datatypes.h"
#include "representation/text_forms.h"

// Writes the current pool as text, one line per member, either in stored order or through an array
// of ranked pointers. Both listings share the head and member-line helpers, so their rows hold the
// same fields. Each puts the scale factors first when both factor arrays exist. All state is read
// through ov_engine, which must be set before a call.
static const char kSeparator[] = "# -------------------------------------------\n";

// A gene size of zero or less gives 0 instead of a division; a chromosome size of 96 with a gene
// size of 8 gives 12.
static int OvListedGeneCount() {
  return ov_engine->representation.gene_size > 0 ? OvActions.chromosome_size() / ov_engine->representation.gene_size : 0;
}

static void OvWritePoolHead() {
  OvWriteFormat("# Size %d\tLength %d\tType %s\n", ov_engine->pool.current_pool->size, OvListedGeneCount(), OvDatatypeFamily());
  OvActions.write_text(kSeparator);
}

static void OvWriteMemberLine(const OvAugmentedChromosome* member) {
  OvWriteFormat("[%-g,%0.4g]\t", member->fitness, member->normalised_fitness);
  OvWriteChromosome(member->chromosome);
}

void OvWritePool() {
  if (ov_engine->pool.current_pool == nullptr) return;
  // Testing both arrays here keeps an unscaled pool from raising the warning in
  // OvWriteScaleFactors.
  if (ov_engine->representation.scale_factor != nullptr && ov_engine->representation.scale_offset != nullptr) OvWriteScaleFactors();
  OvWriteSectionHeader("Pool");
  OvWritePoolHead();
  for (int i = 0; i < ov_engine->pool.current_pool->size; ++i) {
    OvWriteFormat("C%02d", i);
    OvWriteMemberLine(&ov_engine->pool.current_pool->members[i]);
  }
  OvActions.write_text(kSeparator);
}

void OvWritePoolRanked() {
  if (ov_engine->pool.current_pool == nullptr) return;
  if (ov_engine->representation.scale_factor != nullptr && ov_engine->representation.scale_offset != nullptr) OvWriteScaleFactors();
  // A listing asked for without a rank method sorts a view for itself and leaves the flag alone.
  OvAugmentedChromosome* const* ranked = OvRankedView(false);
  OvWriteSectionHeader("Pool (ranked)");
  OvWritePoolHead();
  for (int i = 0; i < ov_engine->pool.current_pool->size; ++i) {
    // The number is the place in the ranked view, not the index in members that OvWritePool
    // prints.
    OvWriteFormat("C%02d ", i);
    OvWriteMemberLine(ranked[i]);
  }
  OvActions.write_text(kSeparator);
}

void OvWriteScaleFactors() {
  if (ov_engine->representation.scale_factor == nullptr || ov_engine->representation.scale_offset == nullptr) {
    OvActions.warning("# Cannot write scale factors: none defined");
    return;
  }
  OvActions.write_text("\n");
  OvWriteSectionHeader("ScaleFactors");
  int gene_bits = OvActions.datatype_gene_size();
  // With a chromosome size of 80, a gene size of 8 and a scale_count of 4, genes goes from 10 to
  // 4.
  int genes = gene_bits > 0 ? OvActions.chromosome_size() / gene_bits : 0;
  // Only the factors held can be written; the count says how many lines follow.
  if (genes > ov_engine->representation.scale_count) genes = ov_engine->representation.scale_count;
  // Keeps a negative count out of the no_factors line.
  if (genes < 0) genes = 0;
  OvWriteFormat("no_factors %d\n", genes);
  for (int i = 0; i < genes; ++i) OvWriteFormat("%g\t%g\n", ov_engine->representation.scale_factor[i], ov_engine->representation.scale_offset[i]);
  OvActions.write_text("\n");
}
