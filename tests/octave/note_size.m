function value = note_size(x, value)
% NOTE_SIZE  Notes the size of what a fitness function was given, and passes its value on.
  global seen_sizes
  seen_sizes(end + 1, :) = size(x);
end
