% The W3 fitness with a call counter, used only in untimed runs that count evaluations.
function f = w3_counted_sumsq(x)
  global w3_calls
  w3_calls = w3_calls + 1;
  f = sum(x .^ 2);
end
