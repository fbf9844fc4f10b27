function f = batch_sum(X)
% BATCH_SUM  A vectorised fitness: one value per column of X (global batch_calls counts the calls).
  global batch_calls
  batch_calls = batch_calls + 1;
  f = sum(sin(3 * X) .* X, 1);
end
