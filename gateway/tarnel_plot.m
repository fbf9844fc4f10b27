function varargout = tarnel_plot(varargin)
% TARNEL_PLOT  Best and worst fitness of a tarnel run against the generation.
%
%   tarnel_plot(record)            plots a record returned by [best, record] = tarnel(...).
%   h = tarnel_plot(record)        also returns the two line handles (best, worst).
%   tarnel_plot(record, 'file.png') draws it in an invisible figure and saves it as a PNG.
%
%   As tarnel's output function it draws the run as it goes:
%     best = tarnel(f, {'output_function', 'tarnel_plot'; ...});
%   It is then called after every generation as stop = tarnel_plot(generation, row, best) and
%   never asks the run to stop. A run whose first generation is not after the last one drawn
%   (a new call after 'defaults', or 'first_generation' set) starts a new plot.
%
%   When every value drawn is above 0 and they span more than a factor of 10 (a minimising run,
%   whose best falls far below its worst), the fitness axis is logarithmic, so that both curves
%   stay readable; otherwise it is linear.
%
%   For tarnel_ga it draws what ga's plot functions draw (gaplotbestf, gaplotbestindiv,
%   gaplotdistance, gaplotrange, gaplotscores, gaplotscorediversity, gaplotstopping), one panel
%   each in one figure, without defining functions of those names:
%     state = tarnel_plot('ga', names, options, state, flag)
%   names is a cell of those names, state has ga's fields (Generation, Population, Score, Best,
%   Mean, StartTime, LastImprovement), flag is 'init', 'iter' or 'done'.
%
%   Works with every graphics toolkit, gnuplot's included (also without a display, saving PNG,
%   without gnuplot's notice about its limits).
%
%   See also tarnel.
  persistent live
  if nargin >= 1 && ischar(varargin{1}) && strcmp(varargin{1}, 'ga')
    varargout{1} = draw_ga(varargin{2:end});
    return;
  end
  if nargin == 3 && isnumeric(varargin{1}) && isscalar(varargin{1})
    [live, stop] = draw_generation(live, varargin{:});
    if nargout > 0
      varargout{1} = stop;
    end
    return;
  end
  if nargin < 1 || nargin > 2 || ~isnumeric(varargin{1}) || size(varargin{1}, 2) ~= 3
    error('tarnel_plot:arguments', ...
          'tarnel_plot(record) needs the n-by-3 record of a tarnel run, or (generation, row, best) as an output function');
  end
  record = varargin{1};
  ran = record(:, 1) ~= 0;  % rows of generations that did not run are 0
  quiet = quiet_toolkit();
  if nargin == 2
    figure_handle = figure('visible', 'off');
  else
    figure_handle = gcf();
  end
  handles = plot(record(ran, 1), record(ran, 2), 'b-', record(ran, 1), record(ran, 3), 'r-');
  label_axes();
  choose_scale(gca(), [record(ran, 2); record(ran, 3)]);
  if nargin == 2
    print(figure_handle, '-dpng', varargin{2});
    close(figure_handle);
  end
  warning(quiet);
  if nargout > 0
    varargout{1} = handles;
  end
end

function [live, stop] = draw_generation(live, generation, row, ~)
  stop = false;
  fresh = isempty(live) || ~all(ishghandle(live.lines)) || generation <= live.generations(end);
  if fresh
    quiet = quiet_toolkit();
    figure_handle = figure();
    warning(quiet);
    live.generations = generation;
    live.best = row(2);
    live.worst = row(3);
    live.lines = plot(generation, row(2), 'b-', generation, row(3), 'r-');
    label_axes();
    live.figure = figure_handle;
    live.drawn = tic();
  else
    live.generations(end + 1) = generation;
    live.best(end + 1) = row(2);
    live.worst(end + 1) = row(3);
    set(live.lines(1), 'xdata', live.generations, 'ydata', live.best);
    set(live.lines(2), 'xdata', live.generations, 'ydata', live.worst);
  end
  choose_scale(get(live.lines(1), 'parent'), [live.best, live.worst]);
  % Drawing takes far longer than a generation of most runs: a few times a second is enough.
  if fresh || toc(live.drawn) > 0.2
    drawnow();
    live.drawn = tic();
  end
end

% Logarithmic where a linear axis would squash the best curve onto its floor.
function choose_scale(axes_handle, values)
  values = values(isfinite(values));
  logarithmic = ~isempty(values) && all(values > 0) && max(values) > 10 * min(values);
  scales = {'linear', 'log'};
  set(axes_handle, 'yscale', scales{1 + logarithmic});
end

% gnuplot's notice about its own limits says nothing about the plot: it is left out while a figure
% is made. Gives the warning state to put back.
function state = quiet_toolkit()
  state = warning('query', 'Octave:gnuplot-graphics');
  warning('off', 'Octave:gnuplot-graphics');
end

function label_axes()
  xlabel('generation');
  ylabel('raw fitness');
  legend('best', 'worst');
  title('tarnel run');
end

% The ga plot panels, one figure for the run. Kept between calls: the figure and the history that
% the panels drawn per generation need.
function state = draw_ga(names, options, state, flag)
  persistent ga
  if strcmp(flag, 'init') || isempty(ga) || ~ishghandle(ga.figure)
    quiet = quiet_toolkit();
    ga.figure = figure('name', 'Genetic Algorithm', 'numbertitle', 'off');
    warning(quiet);
    ga.axes = zeros(1, numel(names));
    columns = 1 + (numel(names) > 1);
    for k = 1:numel(names)
      ga.axes(k) = subplot(ceil(numel(names) / columns), columns, k);
    end
    ga.generations = zeros(0, 1);
    ga.best = zeros(0, 1);
    ga.mean = zeros(0, 1);
    ga.worst = zeros(0, 1);
    ga.distance = zeros(0, 1);
  end
  scores = state.Score(:);
  ga.generations(end + 1, 1) = state.Generation;
  ga.best(end + 1, 1) = min(scores);
  ga.mean(end + 1, 1) = mean(scores);
  ga.worst(end + 1, 1) = max(scores);
  ga.distance(end + 1, 1) = mean_distance(state.Population);
  for k = 1:numel(names)
    draw_ga_panel(ga.axes(k), names{k}, ga, options, state, scores);
  end
  drawnow();
end

function draw_ga_panel(ax, name, ga, options, state, scores)
  cla(ax);
  switch name
    case 'gaplotbestf'
      plot(ax, ga.generations, ga.best, 'k.', ga.generations, ga.mean, 'b.');
      title(ax, sprintf('Best: %g Mean: %g', ga.best(end), ga.mean(end)));
      xlabel(ax, 'Generation');
      ylabel(ax, 'Fitness value');
      legend(ax, 'Best fitness', 'Mean fitness');
    case 'gaplotbestindiv'
      [~, at] = min(scores);
      bar(ax, state.Population(at, :));
      title(ax, 'Current Best Individual');
      xlabel(ax, sprintf('Number of variables (%d)', columns_of(state.Population)));
      ylabel(ax, 'Current best individual');
    case 'gaplotdistance'
      plot(ax, ga.generations, ga.distance, 'k.');
      title(ax, 'Average Distance Between Individuals');
      xlabel(ax, 'Generation');
      ylabel(ax, 'Average distance');
    case 'gaplotrange'
      errorbar(ax, ga.generations, ga.mean, ga.mean - ga.best, ga.worst - ga.mean);
      title(ax, 'Best, Worst, and Mean Scores');
      xlabel(ax, 'Generation');
    case 'gaplotscores'
      bar(ax, scores);
      title(ax, 'Fitness of Each Individual');
      xlabel(ax, 'Individual');
      ylabel(ax, 'Fitness value');
    case 'gaplotscorediversity'
      finite = scores(isfinite(scores));
      if isempty(finite)
        finite = 0;
      end
      hist(ax, finite, 10);
      title(ax, 'Score Histogram');
      xlabel(ax, 'Score (range)');
      ylabel(ax, 'Number of individuals');
    case 'gaplotstopping'
      [labels, met] = stopping_shares(options, state);
      barh(ax, met);
      set(ax, 'ytick', 1:numel(labels), 'yticklabel', labels, 'xlim', [0 100]);
      title(ax, 'Stopping Criteria');
      xlabel(ax, '% of criteria met');
  end
end

% The mean distance between the members, every pair counted once (no random sample, which would
% draw from the caller's rand).
function d = mean_distance(population)
  n = rows(population);
  if n < 2
    d = 0;
    return;
  end
  total = 0;
  for i = 1:n - 1
    differences = population(i + 1:n, :) - repmat(population(i, :), n - i, 1);
    total = total + sum(sqrt(sum(differences .^ 2, 2)));
  end
  d = total / (n * (n - 1) / 2);
end

function n = columns_of(x)
  n = size(x, 2);
end

% How far each stopping test has come, in percent.
function [labels, met] = stopping_shares(options, state)
  labels = {'Generation', 'Time', 'Stall (G)'};
  generations = field_or(options, {'MaxGenerations', 'Generations'}, 100);
  time_limit = field_or(options, {'MaxTime', 'TimeLimit'}, Inf);
  stall_limit = field_or(options, {'MaxStallGenerations', 'StallGenLimit'}, 50);
  elapsed = etime(clock(), state.StartTime);
  met = 100 * [state.Generation / max(generations, 1), elapsed / time_limit, ...
               (state.Generation - state.LastImprovement) / max(stall_limit, 1)];
  met = min(max(met, 0), 100);
end

function value = field_or(options, names, fallback)
  value = fallback;
  for k = 1:numel(names)
    if isstruct(options) && isfield(options, names{k}) && ~isempty(options.(names{k}))
      value = options.(names{k});
      return;
    end
  end
end
