function stop = watch_three(generation, row, best)
% WATCH_THREE  An output function: keeps what it is given (global watched) and stops after three calls.
  global watched
  watched{end + 1} = {generation, row, best};
  stop = numel(watched) >= 3;
end
