// Members the last normalisation left without a share: written by normalisation, read by selection.
#pragma once

// Members that the last normalisation gave no share because their value (fitness and bias) was
// negative while others had one, and whether the last member is among them.
// The engine's normalisation part.
struct OvNormalisationState {
  int normalisation_unshared = 0;
  int normalisation_last_unshared = 0;
};
