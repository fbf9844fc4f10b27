// log, exp and pow rounded correctly (to nearest, ties to even), the same bits on every platform.
//
// The C libraries differ: glibc's and MinGW-w64's log, exp and pow give other bits for some
// arguments, so a run that reaches one of them would not repeat across platforms. Every path from
// a seed to a result calls these instead. Each is the double nearest the exact value, so it depends
// on nothing but IEEE arithmetic. sqrt needs no such care: IEEE requires it rounded correctly, and
// both compilers emit the sqrtsd instruction for it.
#pragma once

double OvLog(double x);
double OvExp(double x);
double OvPow(double x, double y);

// The same, through the slow exact path only (no double-double first try), for the tests.
double OvLogExact(double x);
double OvExpExact(double x);

// The quick table-driven first tries alone, for the tests: NaN where they give up. OvLogQuick
// takes x positive and finite, OvExpQuick x from -707 to 709.
double OvLogQuick(double x);
double OvExpQuick(double x);
