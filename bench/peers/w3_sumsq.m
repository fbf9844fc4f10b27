% The W3 fitness: sum of squares of the genes (smaller is better).
function f = w3_sumsq(x)
  f = sum(x .^ 2);
end
