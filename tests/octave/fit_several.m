function f = fit_several(x)
% FIT_SEVERAL  Returns [sum(x), 1, 2]: three values where one is expected.
  f = [sum(x), 1, 2];
end
