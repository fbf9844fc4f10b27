function f = fit_text(x)
% FIT_TEXT  A faulty fitness function: returns text.
  f = 'one';
end
