% tarnel_ga leaves tarnel as it found it, and draws its first population within the bounds it is given.

% tarnel's own run: settings, the generation counter, progress lines off and an output function. The
% same second call gives the same result with or without a tarnel_ga call between them, however that
% call ends.
global watched
function state = ga_raises(options, state, flag)
  if state.Generation >= 2
    error('ga_raises:stop', 'stopped from a plot function');
  end
end
own = {'defaults', ''; 'datatype', 'integer'; 'length', '8'; 'population', '10'; 'generations', '5'; ...
       'seed', '1'; 'progress_interval', '0'; 'output_function', 'watch_three'; 'normalisation', 'direct'};
again = {'generations', '5'};
watched = {};
tarnel([], own);
watched = {};
[b_ref, r_ref] = tarnel([], again);
calls_ref = numel(watched);
quiet = struct('Display', 'iter', 'Generations', 4);
endings = {
  'ends well',             'tarnel_ga(@(x) sum(x .^ 2), 2, [], [], [], [], [-1 -1], [1 1], [], quiet)'
  'fitness raises',        'tarnel_ga(@fit_raises, 2, [], [], [], [], [-1 -1], [1 1], [], quiet)'
  'stopped by a plot fcn', 'tarnel_ga(@(x) sum(x .^ 2), 2, [], [], [], [], [-1 -1], [1 1], [], setfield(quiet, ''PlotFcns'', @ga_raises))'
  'refused options',       'tarnel_ga(@(x) sum(x .^ 2), 2, [], [], [], [], [-1 -1], [1 1], [], struct (''Generations'', -1))'
};
for i = 1:rows(endings)
  watched = {};
  tarnel([], own);
  failed = false;
  try
    evalc(endings{i, 2});
  catch
    failed = true;
  end
  check(failed == (i > 1), '%s: failed %d', endings{i, 1}, failed);
  watched = {};
  printed = evalc('[b, r] = tarnel([], again);');
  check(isequal(b, b_ref) && isequal(r, r_ref), '%s: the next tarnel call gave another run: %s', endings{i, 1}, ...
        mat2str(r(:, 1)'));
  check(numel(watched) == calls_ref && isempty(printed), '%s: %d output function calls, printed [%s]', ...
        endings{i, 1}, numel(watched), printed);
end
% The call of the report: settings a tarnel_ga call made do not reach a later call.
tarnel([], {'defaults', ''; 'generations', 0});
tarnel_ga(@(x) sum(x .^ 2), 2, [], [], [], [], [-1 -1], [1 1], [], struct('Display', 'off'));
best = tarnel([], {'population', '10'; 'generations', '5'; 'length', '8'; 'seed', '1'; 'progress_interval', '0'});
check(isequal(size(best), [8 1]) && all(best == 0 | best == 1), 'after tarnel_ga: %s', mat2str(best'));

% The first population within the bounds, spread over them where PopInitRange does not reach into
% them; and the run finds an optimum inside.
function o = range_options(range, generations)
  o = struct('Display', 'off', 'Generations', generations);
  if ~isempty(range)
    o.PopInitRange = range;
  end
end
starts = {
  % lb, ub, PopInitRange ([] for ga's default), where the first population lies
  [100 100], [200 200], [], [100 100; 200 200]
  [100 100], [200 200], [0; 1], [100 100; 200 200]
  [-1 -1], [1 1], [], [-1 -1; 1 1]
  [-1 -1], [1 1], [0; 5], [0 0; 1 1]
  [100 -Inf], [Inf -50], [0; 1], [100 -51; 101 -50]
  [100 100], [], [-3; 3], [100 100; 106 106]
  [], [-50 -50], [-3; 3], [-56 -56; -50 -50]
  [0 0], [Inf Inf], [-5; 5], [0 0; 5 5]
  [3 -Inf], [3 Inf], [0; 1], [3 0; 3 1]
};
for i = 1:rows(starts)
  [lb, ub, range, within] = starts{i, :};
  [~, ~, ~, ~, population] = tarnel_ga(@(x) sum(x .^ 2, 2), 2, [], [], [], [], lb, ub, [], range_options(range, 0));
  lowest = min(population, [], 1);
  highest = max(population, [], 1);
  spread = highest - lowest;
  wanted = within(2, :) - within(1, :);
  check(all(lowest >= within(1, :)) && all(highest <= within(2, :)) && all(spread >= 0.5 * wanted), ...
        'start %d: the first population spans %s, not %s', i, mat2str([lowest; highest], 4), mat2str(within));
end
optima = {
  % fitness, lb, ub, PopInitRange, optimum
  @(x) sum((x - 150) .^ 2, 2), [100 100], [200 200], [], [150 150]
  @(x) sum((x - 150) .^ 2, 2), [100 100], [200 200], [0; 1], [150 150]
  @(x) sum((x - [-1 2]) .^ 2, 2), [0 0], [], [], [0 2]
  @(x) sum((x - [-1 2]) .^ 2, 2), [0 0], [Inf Inf], [], [0 2]
  @(x) sum((x - [-1 2]) .^ 2, 2), [], [1 1], [], [-1 1]
  @(x) sum((x - [-1 2]) .^ 2, 2), [-Inf 3], [0 Inf], [-5; 5], [-1 3]
};
for i = 1:rows(optima)
  [fun, lb, ub, range, optimum] = optima{i, :};
  rand('state', i);
  [x, fval, exitflag, output, population] = tarnel_ga(fun, 2, [], [], [], [], lb, ub, [], range_options(range, 100));
  low = lb;
  if isempty(low)
    low = -Inf(1, 2);
  end
  high = ub;
  if isempty(high)
    high = Inf(1, 2);
  end
  inside = all(all(population >= repmat(low, rows(population), 1) & population <= repmat(high, rows(population), 1)));
  check(inside && max(abs(x - optimum)) < 0.05, 'optimum %d: x %s, not %s', i, mat2str(x, 5), mat2str(optimum));
end

% tarnel itself: either side alone, -Inf and Inf per gene for none on that side.
bounded = {
  {'lower_bounds', [0 -Inf]}, [0 -Inf], [Inf Inf]
  {'lower_bounds', '0 -inf'; 'upper_bounds', 'inf 0'}, [0 -Inf], [Inf 0]
  {'upper_bounds', -2}, [-Inf -Inf], [-2 -2]
};
for i = 1:rows(bounded)
  [settings, low, high] = bounded{i, :};
  config = [{'defaults', ''; 'datatype', 'native_double'; 'length', 2; 'normalisation', 'reverse'; ...
             'mutation', 'gaussian'; 'selection', 'tournament'; 'progress_interval', 0}; settings];
  % The sphere pushes genes toward 0, so a bound that holds is met.
  [~, ~, ~, population] = tarnel(@(x) sum(x .^ 2), config);
  population = population.';
  check(all(all(population >= repmat(low, rows(population), 1) & population <= repmat(high, rows(population), 1))), ...
        'tarnel with %s left the bounds', mat2str(low));
end
disp('test_ga_leaves passed');
