function stop = keep_state(generation, row, best, state)
% KEEP_STATE  An output function that keeps the fourth input of each call (empty when not given).
  global states
  if nargin < 4
    state = [];
  end
  states{end + 1} = state;
  stop = false;
end
