function f = fit_log_x(x)
% FIT_LOG_X  Appends x to the global x_log and returns 0, so the run does not depend on x.
  global x_log
  x_log(:, end + 1) = x;
  f = 0;
end
