function f = ga_row_sizes(x)
% GA_ROW_SIZES  A vectorized sphere that keeps the size of every matrix it was given.
  global ga_sizes
  ga_sizes(end + 1, :) = size(x);
  f = sum(x .^ 2, 2);
end
