// The pool listings (plain and ranked) and the ScaleFactors section of the output file.
#pragma once

void OvWritePool();
// The ranked view, sorted first when no rank method keeps it sorted.
void OvWritePoolRanked();
// Warns instead when there are no scale factors.
void OvWriteScaleFactors();
