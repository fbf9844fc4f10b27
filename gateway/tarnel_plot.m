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
%   Works with every graphics toolkit, gnuplot's included (also without a display, saving PNG,
%   without gnuplot's notice about its limits).
%
%   See also tarnel.
  persistent live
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
