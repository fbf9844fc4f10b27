% The W3 fitness, vectorised: the sum of squares of each column of X.
function f = w3_sumsq_columns(X)
  f = sum(X .^ 2, 1);
end
