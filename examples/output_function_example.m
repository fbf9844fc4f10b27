% OUTPUT_FUNCTION_EXAMPLE  Watch a run as it goes, end it from outside, and plot its record.
%
% 'output_function' names a function that tarnel calls after every generation (here
% stop_below.m); its true result ends the run normally. tarnel_plot draws a record (here
% into a PNG file), or, as the output function itself, draws the run live.

centre = [0.5; -0.25; 0.1; 0.8];
config = {'defaults',        '';
          'datatype',        'real';
          'length',          4;
          'population',      40;
          'generations',     500;
          'mutation',        'gaussian';
          'mutation_size',   0.1;
          'normalisation',   'reverse';
          'seed',            5;
          'progress_interval', 0;
          'output_function', 'stop_below'};
[best, record] = tarnel('shifted_sphere', config, centre);
ran = nnz(record(:, 1));
fprintf('stopped after generation %d of %d: f(best) = %.6f\n', ran, size(record, 1), record(ran, 2));
assert(ran < 500 && record(ran, 2) < 1e-3 && all(record(1:ran - 1, 2) >= 1e-3), ...
       'the output function did not end the run at the first generation below 0.001');
after = record(ran + 1:end, :);
assert(all(after(:) == 0), 'generations after the stop have rows');

warning('off', 'Octave:gnuplot-graphics');  % Octave without a display has only gnuplot
tarnel_plot(record, 'output_function_example.png');
fprintf('record plotted in %s\n', fullfile(pwd, 'output_function_example.png'));
assert(exist('output_function_example.png', 'file') == 2, 'tarnel_plot wrote no PNG file');

% The live plot: tarnel_plot as the output function (without a display the figure stays hidden).
if isempty(getenv('DISPLAY'))
  set(0, 'defaultfigurevisible', 'off');
end
[best, live_record] = tarnel('shifted_sphere', [config; {'output_function', 'tarnel_plot'; 'generations', 60}], centre);
lines = findobj(gcf(), 'type', 'line');
assert(numel(lines) >= 2, 'the live plot has no lines');
tarnel([], {'output_function', ''});  % the setting stays in force until it is cleared
