function stop = stop_below(generation, row, best)
% STOP_BELOW  Output function of output_function_example: reports every 20th generation
% and ends the run once the best fitness is below 0.001.
%
%   tarnel calls it after every generation as stop = stop_below(generation, row, best), with
%   row = [generation, best fitness, worst fitness] and best the best chromosome so far. A
%   true result ends the run normally, as a stopping test would.
  if mod(generation, 20) == 0
    fprintf('  generation %3d: best %.6f, x = %s\n', generation, row(2), mat2str(best', 4));
  end
  stop = row(2) < 1e-3;
end
