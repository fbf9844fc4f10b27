// Members the last normalisation left without a share: written by normalisation, read by selection.
#pragma once

// What the last normalisation left without a share, for selection to tell the user: members whose
// value (fitness and bias) was negative, or the -0 of a negative infinity, and whether the last member
// is among them; shares of 0 that the method means (a value of exactly 0, mean scaling's worst),
// which are no fault; and whether no member had a share at all, some for a negative value, so that
// every member was given an equal one. The engine's normalisation part.
struct OvNormalisationState {
  int normalisation_unshared = 0;
  int normalisation_last_unshared = 0;
  int normalisation_zero_shares = 0;
  int normalisation_last_zero = 0;
  int normalisation_no_share = 0;
};
