function f = SINGRES(x, varargin)
% SINGRES  A user function that happens to share the reservoir keyword's letters; counts its calls.
  global singres_calls
  singres_calls = singres_calls + 1;
  f = 1;
end
