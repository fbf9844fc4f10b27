function f = count_ones(x)
% COUNT_ONES  Fitness of the bit-string example: the number of ones in x.
  f = sum(x);
end
