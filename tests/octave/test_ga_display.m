% What a ga user sees of a tarnel_ga run: Display 'iter', the order of the plot and output function
% calls, a limit met by the first population, and messages that name the user's own functions.
set(0, 'defaultfigurevisible', 'off');
f = @(x) sum(x .^ 2, 2);
global ga_calls ga_stop_at
ga_stop_at = [];

% Display 'iter': ga's header, then per generation the f-count, best and mean f(x) and the stall
% generations, each as the output functions see the generation.
ga_calls = {};
options = struct('Display', 'iter', 'Generations', 12, 'OutputFcns', @ga_record_state, 'PopInitRange', [-3; 3]);
rand('state', 3);
text = evalc('[x, fval, exitflag, output] = tarnel_ga(f, 2, [], [], [], [], [], [], [], options);');
lines = strsplit(strtrim(text), "\n");
check(~isempty(strfind(lines{1}, 'Best')) && ~isempty(strfind(lines{1}, 'Mean')) && ~isempty(strfind(lines{1}, 'Stall')), ...
      'header [%s]', lines{1});
check(~isempty(strfind(lines{2}, 'Generation')) && ~isempty(strfind(lines{2}, 'f-count')) ...
      && ~isempty(strfind(lines{2}, 'Generations')), 'header [%s]', lines{2});
check(numel(lines) == 2 + 12 + 1 && strcmp(lines{end}, output.message), '%d lines', numel(lines));
for g = 1:12
  state = ga_calls{g + 1}.state;
  row = sscanf(lines{2 + g}, '%f').';
  check(numel(row) == 5 && row(1) == g && row(2) == state.FunEval, 'generation %d: [%s]', g, lines{2 + g});
  check(abs(row(3) - min(state.Score)) <= 1e-5 * max(1, abs(row(3))), 'generation %d best: [%s]', g, lines{2 + g});
  check(abs(row(4) - mean(state.Score)) <= 1e-5 * max(1, abs(row(4))), 'generation %d mean: [%s]', g, lines{2 + g});
  check(row(5) == g - state.LastImprovement, 'generation %d stall: [%s]', g, lines{2 + g});
end

% 'init' comes before the first generation, with the scored first population; 'done' after the last.
flags = cellfun(@(c) c.flag, ga_calls, 'UniformOutput', false);
generations = cellfun(@(c) c.state.Generation, ga_calls);
check(isequal(flags, [{'init'}, repmat({'iter'}, 1, 12), {'done'}]) && isequal(generations, [0:12, 12]), ...
      'calls %s at %s', strjoin(flags, ' '), mat2str(generations));
first = ga_calls{1}.state;
check(first.FunEval == 20 && isequal(size(first.Population), [20 2]) && isequal(first.Score, f(first.Population)) ...
      && isempty(first.Best), 'init state: %d evaluations', first.FunEval);

% A FitnessLimit the first population already meets ends the run before any generation.
ga_calls = {};
[x, fval, exitflag, output] = tarnel_ga(f, 2, [], [], [], [], [], [], [], ...
    struct('Display', 'off', 'FitnessLimit', 1e6, 'OutputFcns', @ga_record_state));
flags = cellfun(@(c) c.flag, ga_calls, 'UniformOutput', false);
check(exitflag == 5 && output.generations == 0 && output.funccount == 20 && isequal(flags, {'init', 'done'}), ...
      'limit met at the start: exitflag %d, %d generations, %d evaluations', exitflag, output.generations, output.funccount);
% So does a stop asked at 'init'.
ga_stop_at = 0;
ga_calls = {};
[x, fval, exitflag, output] = tarnel_ga(f, 2, [], [], [], [], [], [], [], struct('Display', 'off', 'PlotFcns', @ga_record_state));
check(exitflag == -1 && output.generations == 0 && output.funccount == 20, 'stop at init: %d generations', output.generations);
ga_stop_at = [];

% Messages about the fitness name the user's function; a plot or output function that does not
% exist is told before the run.
function v = two_values(x)
  v = [1 2];
end
messages = {
  'tarnel_ga(@(x) ''text'', 2, [], [], [], [], [], [], [], struct (''Display'', ''off''))', ...
      'Fitness function @(x) ''text'' returned a non-numeric result; it must return a real number.'
  'tarnel_ga(@(x) [], 2, [], [], [], [], [], [], [], struct (''Display'', ''off''))', ...
      'Fitness function @(x) [] returned an empty result; it must return a real number.'
  'tarnel_ga(@(x) x, 2, [], [], [], [], [], [], [], struct (''Display'', ''off'', ''Vectorized'', ''on''))', ...
      'Fitness function @(x) x must return one value per row of its input (vectorized); it returned 40 for 20 rows.'
  'tarnel_ga(f, 2, [], [], [], [], [], [], [], struct (''PlotFcns'', @no_such_plot))', ...
      'PlotFcns names no_such_plot, which is not a function on the path'
  'tarnel_ga(f, 2, [], [], [], [], [], [], [], struct (''OutputFcns'', {{@ga_record_state, ''no_such_output''}}))', ...
      'OutputFcns names no_such_output, which is not a function on the path'
  'tarnel_ga(f, 2, [], [], [], [], [], [], [], struct (''OutputFcns'', @gaplotbestf))', ...
      'OutputFcns names gaplotbestf, which is not a function on the path'
};
for i = 1:rows(messages)
  expect_error(messages{i, 1}, messages{i, 2});
end
lastwarn('');
evalc('tarnel_ga(@two_values, 2, [], [], [], [], [], [], [], struct (''Display'', ''off'', ''Generations'', 1));');
check(strcmp(regexprep(lastwarn(), '^tarnel: ', ''), 'Fitness function two_values returned 2 values; only the first is used as the fitness'), ...
      'warning [%s]', lastwarn());

% ga's plot functions by handle or name, drawn by tarnel_plot every PlotInterval generations, with
% 'init' and 'done'.
close all;
tarnel_ga(f, 2, [], [], [], [], [], [], [], ...
          struct('Display', 'off', 'Generations', 12, 'PlotInterval', 5, 'PlotFcns', {{@gaplotbestf, 'gaplotdistance'}}));
panels = findobj(gcf(), 'type', 'axes', '-not', 'tag', 'legend');
check(numel(panels) == 2, '%d panels', numel(panels));
titles = get(cell2mat(get(panels, 'title')), 'string');
best_panel = panels(strncmp(titles, 'Best: ', 6));
points = get(findobj(best_panel, 'type', 'line'), 'xdata');
check(isequal(points{1}, [0 5 10 12]), 'plotted generations %s', mat2str(points{1}));
close all;
disp('test_ga_display passed');
