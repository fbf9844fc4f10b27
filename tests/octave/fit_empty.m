function f = fit_empty(x)
% FIT_EMPTY  A faulty fitness function: returns an empty result.
  f = [];
end
