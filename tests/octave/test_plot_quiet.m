% The first plot of a session without a display (gnuplot): saved to a file, it prints nothing, not
% even the toolkit's notice about its own limits.
said = evalc('tarnel_plot([1 0.5 60; 2 0.1 50; 3 0.01 40], ''quiet.png'');');
assert(exist('quiet.png', 'file') == 2, 'no quiet.png');
assert(isempty(said), 'the plot said: %s', said);
