function f = fit_complex(x)
% FIT_COMPLEX  A faulty fitness function: returns a complex result.
  f = 1 + 2i;
end
