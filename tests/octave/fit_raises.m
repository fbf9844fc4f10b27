function f = fit_raises(x)
% FIT_RAISES  A faulty fitness function: raises an error.
  error('fit_raises:boom', 'boom from fit_raises');
end
