function varargout = tarnel_ga(varargin)
% TARNEL_GA  Minimise a function with tarnel, called like ga.
%
%   X = TARNEL_GA(FUN, NVARS)
%   X = TARNEL_GA(FUN, NVARS, A, B, AEQ, BEQ, LB, UB, NONLCON, OPTIONS)
%   [X, FVAL, EXITFLAG, OUTPUT, POPULATION, SCORES] = TARNEL_GA(...)
%
%   FUN is called as FUN(x) with x a 1-by-NVARS row (with Vectorized 'on': an
%   n-by-NVARS matrix, one row per individual, and it returns n values). X is
%   the best row found, FVAL = FUN(X), POPULATION the final population (one row
%   per individual) and SCORES its column of function values.
%
%   OPTIONS comes from gaoptimset or is a struct with the same field names.
%   Every call runs on tarnel's defaults and leaves tarnel as it found it: the
%   settings of earlier tarnel calls, the generation counter and tarnel's own
%   settings are the same after it, whether it ends well, fails or is stopped
%   with Ctrl-C. Honoured: PopulationSize (20), Generations (100), EliteCount (2),
%   CrossoverFraction (0.8), PopInitRange ([0; 1], 2-by-1 or 2-by-NVARS),
%   InitialPopulation (up to PopulationSize rows, used exactly), FitnessLimit,
%   TimeLimit, TolFun and StallGenLimit, Display ('off', 'final', 'iter'),
%   PlotFcns and OutputFcns, Vectorized. Any other field must be empty or hold
%   gaoptimset's default, or the call is refused.
%
%   LB and UB (each empty, one number or NVARS numbers; either may be given
%   alone, and -Inf/Inf leaves a variable without a bound on that side) bound
%   every gene of every individual. A, B, AEQ and BEQ must be empty. NONLCON may be empty or a
%   function that returns empty C and CEQ; anything else is refused.
%
%   How the options become tarnel settings:
%     genes          datatype native_double, one gene per variable, so values are
%                    exact doubles
%     minimising     tournament selection (2 drawn, the smaller wins) under
%                    normalisation reverse: it depends only on the order of the
%                    values, so FUN may have any sign and scale; of the methods
%                    tried on Rastrigin's function and shifted spheres it came
%                    closest to the minimum
%     PopulationSize population
%     Generations    generations
%     EliteCount     replacement ranked with replacement_rate_type absolute_kept
%                    and replacement_rate EliteCount: the children take the
%                    places of all but the EliteCount best (elitism off, which
%                    would hold back one more)
%     CrossoverFraction  crossover uniform (gene by gene, like ga's scattered
%                    crossover) with crossover_rate CrossoverFraction, the chance
%                    that a pair of children is crossed
%     mutation       gaussian, one gene per child on average; its size starts at
%                    0.4 times the mean width of the range the initial population
%                    is drawn from and falls to a hundredth of that by the last
%                    generation
%     PopInitRange, InitialPopulation  the initial population is drawn here, from
%                    rand as ga's uniform creation draws it, its first rows
%                    replaced by InitialPopulation, and handed to tarnel as a pool
%                    file written with 17 digits. With bounds, each variable is
%                    drawn from PopInitRange fitted to them: without PopInitRange
%                    a variable with both bounds finite is drawn over [LB, UB] (as
%                    ga fits its default range to finite bounds); otherwise the
%                    range ([0; 1] when not given) is cut to LB and UB, and where
%                    it does not reach into them the variable is drawn over
%                    [LB, UB], or with one finite bound over a range as wide as
%                    PopInitRange that starts at that bound
%     seed           drawn from rand, so rand('state', s) (or rand('seed', s))
%                    before the call repeats it, as it does for ga
%     LB, UB         lower_bounds, upper_bounds (-Inf and Inf as given)
%     the call       {'defaults', 'this_call'} first, so that it leaves nothing
%                    behind
%     Vectorized     vectorized on, with the population transposed for FUN
%     FitnessLimit, TimeLimit, TolFun/StallGenLimit, PlotFcns, OutputFcns,
%     Display 'iter'  checked or called after every generation through tarnel's
%                    output_function (tarnel_ga itself); the stall test is on
%                    when TolFun or StallGenLimit is given (defaults 1e-6 and 50)
%                    and holds when the best value fell by at most
%                    TolFun * max(1, |best|) per generation, on average, over the
%                    last StallGenLimit generations
%
%   EXITFLAG: 0 Generations reached, 1 stall test, 5 FitnessLimit reached,
%   -5 TimeLimit reached, -1 stopped by a plot or output function.
%   OUTPUT: problemtype, generations, funccount, message, maxconstraint,
%   randstate, randnstate.
%
%   Plot functions are called as STATE = F(OPTIONS, STATE, FLAG) and output
%   functions as [STATE, OPTIONS, CHANGED] = F(OPTIONS, STATE, FLAG), with FLAG
%   'init' and 'iter' after the first generation, 'iter' after each later one
%   and 'done' at the end. STATE has Generation, StartTime, Best (the best value
%   of each generation so far), Worst, BestX, FunEval, LastImprovement and
%   StopFlag; a non-empty StopFlag, or a true result, stops the run.
%
%   Example:
%     options = gaoptimset('PopulationSize', 40, 'Generations', 150, 'PopInitRange', [-5; 5]);
%     [x, fval] = tarnel_ga(@(x) 20 + sum(x.^2 - 10 * cos(2 * pi * x), 2), 2, ...
%                           [], [], [], [], [], [], [], options)
%
%   See also tarnel, tarnel_plot.

  % tarnel calls tarnel_ga(generation, [generation best worst], best) after every generation.
  if nargin == 3 && isnumeric(varargin{1}) && isscalar(varargin{1})
    varargout{1} = monitor('generation', varargin{:});
    return;
  end
  if nargin < 2 || nargin > 10 || any(nargin == [3 5 7])
    error('tarnel_ga:arguments', ...
          'tarnel_ga needs (fun, nvars), or also (A, b), (Aeq, beq), (lb, ub), nonlcon and options');
  end
  if nargout > 6
    error('tarnel_ga:arguments', 'tarnel_ga has at most six outputs: [x, fval, exitflag, output, population, scores]');
  end
  if monitor('active')
    error('tarnel_ga:arguments', 'tarnel_ga cannot be called while a tarnel_ga run is in progress');
  end
  args = [varargin, cell(1, 10 - nargin)];
  [varargout{1:max(nargout, 1)}] = run_ga(args{:});
end

function varargout = run_ga(fun, nvars, A, b, Aeq, beq, lb, ub, nonlcon, options)
  if ischar(fun)
    fun = str2func(fun);
  end
  if ~isa(fun, 'function_handle')
    error('tarnel_ga:arguments', 'The fitness function must be a function handle or a function name');
  end
  if ~(isnumeric(nvars) && isscalar(nvars) && isreal(nvars) && nvars >= 1 && nvars == fix(nvars))
    error('tarnel_ga:arguments', 'nvars must be a positive whole number');
  end
  nvars = double(nvars);
  if ~isempty(A) || ~isempty(b) || ~isempty(Aeq) || ~isempty(beq)
    error('tarnel_ga:constraints', ...
          'tarnel_ga does not take linear constraints: A, b, Aeq and beq must be empty (use lb and ub for bounds)');
  end
  [lb, ub] = read_bounds(lb, ub, nvars);
  opts = read_options(options, nvars, lb, ub);

  randstate = rand('state');
  randnstate = randn('state');
  seed = floor(rand() * 2147483646) + 1;
  [low, high] = initial_range(opts, nvars, lb, ub);
  population = initial_population(opts, nvars, lb, ub, low, high);
  check_nonlcon(nonlcon, population(1, :));

  pool_file = [tempname(), '.cfg'];
  cleanup_file = onCleanup(@() delete_if_there(pool_file));
  write_pool_file(pool_file, run_settings(opts, nvars, lb, ub, seed, low, high), population);

  evaluate('start', fun, opts.vectorized);
  monitor('start', opts, nvars);
  cleanup_run = onCleanup(@() stop_run());
  % The call runs on tarnel's defaults and leaves every setting of tarnel as it found it.
  config = {'defaults', 'this_call'; 'load', pool_file; 'output_function', 'tarnel_ga'; ...
            'progress_interval', double(strcmp(opts.display, 'iter'))};
  config = [config; bound_settings(lb, ub)];
  if opts.vectorized
    config(end + 1, :) = {'vectorized', 'on'};
  end
  [best, record, fval, final, scores] = tarnel(@(x) evaluate('call', x), config);
  [reason, state] = monitor('done');
  funccount = evaluate('count');

  x = best.';
  final = final.';
  members = nrows(final);
  if any(any(final < repmat(lb, members, 1) | final > repmat(ub, members, 1)))
    error('tarnel_ga:bounds', 'The run left the bounds lb and ub (this tarnel does not keep lower_bounds and upper_bounds)');
  end
  generations = sum(record(:, 1) ~= 0);
  [exitflag, message] = exit_reason(reason);
  if any(strcmp(opts.display, {'final', 'iter', 'diagnose'}))
    fprintf('%s\n', message);
  end
  output = struct('problemtype', problem_type(lb, ub), 'generations', generations, ...
                  'funccount', funccount, 'message', message, 'maxconstraint', [], ...
                  'randstate', randstate, 'randnstate', randnstate);
  if any(isfinite([lb, ub]))
    output.maxconstraint = 0;
  end
  call_functions(opts, state, 'done');
  results = {x, fval, exitflag, output, final, scores};
  varargout = results(1:max(nargout, 1));
end

function [lb, ub] = read_bounds(lb, ub, nvars)
  lb = one_bound(lb, nvars, -Inf, 'lb');
  ub = one_bound(ub, nvars, Inf, 'ub');
  if any(lb > ub)
    error('tarnel_ga:bounds', 'lb must not be above ub');
  end
end

function bound = one_bound(bound, nvars, none, name)
  if isempty(bound)
    bound = repmat(none, 1, nvars);
    return;
  end
  if ~isnumeric(bound) || ~isreal(bound) || any(isnan(bound(:))) || ~(isscalar(bound) || numel(bound) == nvars)
    error('tarnel_ga:bounds', '%s must be empty, one real number or nvars real numbers', name);
  end
  bound = double(bound(:).');
  if isscalar(bound)
    bound = repmat(bound, 1, nvars);
  end
end

% The options in use: gaoptimset's defaults, then the fields given.
function opts = read_options(options, nvars, lb, ub)
  opts = struct('population', 20, 'generations', 100, 'elite', 2, 'crossover', 0.8, ...
                'range', [0; 1], 'range_given', false, 'initial', zeros(0, nvars), 'fitness_limit', -Inf, 'time_limit', Inf, ...
                'stall', false, 'tol_fun', 1e-6, 'stall_limit', 50, 'display', 'final', ...
                'plot_fcns', {{}}, 'output_fcns', {{}}, 'vectorized', false, 'options', struct());
  if isempty(options)
    return;
  end
  if ~isstruct(options) || ~isscalar(options)
    error('tarnel_ga:options', 'options must be a struct made by gaoptimset (or with its field names)');
  end
  opts.options = options;
  names = fieldnames(options);
  for i = 1:numel(names)
    name = names{i};
    value = options.(name);
    if isempty(value) && ~strcmp(name, 'InitialPopulation')
      continue;
    end
    switch name
      case 'PopulationSize'
        opts.population = whole_number(value, name, 1);
      case 'Generations'
        opts.generations = whole_number(value, name, 0);
      case 'EliteCount'
        opts.elite = whole_number(value, name, 0);
      case 'CrossoverFraction'
        if ~(isnumeric(value) && isscalar(value) && isreal(value) && value >= 0 && value <= 1)
          error('tarnel_ga:options', 'CrossoverFraction must be a number from 0 to 1');
        end
        opts.crossover = double(value);
      case 'PopInitRange'
        if ~isnumeric(value) || ~isreal(value) || nrows(value) ~= 2 || ~any(ncols(value) == [1 nvars]) ...
            || ~all(isfinite(value(:)))
          error('tarnel_ga:options', 'PopInitRange must be 2-by-1 or 2-by-nvars, finite and real');
        end
        opts.range = double(value);
        opts.range_given = true;
      case 'InitialPopulation'
        if isempty(value)
          continue;
        end
        if ~isnumeric(value) || ~isreal(value) || ncols(value) ~= nvars || ~all(isfinite(value(:)))
          error('tarnel_ga:options', 'InitialPopulation must be a real, finite matrix with nvars columns');
        end
        opts.initial = double(value);
      case 'FitnessLimit'
        opts.fitness_limit = real_number(value, name);
      case 'TimeLimit'
        opts.time_limit = real_number(value, name);
      case 'TolFun'
        opts.tol_fun = real_number(value, name);
        opts.stall = true;
      case 'StallGenLimit'
        opts.stall_limit = whole_number(value, name, 1);
        opts.stall = true;
      case 'Display'
        if ~ischar(value) || ~any(strcmp(value, {'off', 'none', 'final', 'iter', 'diagnose'}))
          error('tarnel_ga:options', 'Display must be ''off'', ''final'' or ''iter''');
        end
        opts.display = value;
        if strcmp(value, 'diagnose')
          opts.display = 'iter';
        end
      case 'PlotFcns'
        opts.plot_fcns = function_list(value, name);
      case 'OutputFcns'
        opts.output_fcns = function_list(value, name);
      case 'Vectorized'
        if ~ischar(value) || ~any(strcmp(value, {'on', 'off'}))
          error('tarnel_ga:options', 'Vectorized must be ''on'' or ''off''');
        end
        opts.vectorized = strcmp(value, 'on');
      otherwise
        if ~is_default(name, value)
          error('tarnel_ga:options', 'tarnel_ga does not support the option %s (leave it empty or at its default)', name);
        end
    end
  end
  if opts.elite >= opts.population
    error('tarnel_ga:options', 'EliteCount must be smaller than PopulationSize');
  end
  if nrows(opts.initial) > opts.population
    error('tarnel_ga:options', 'InitialPopulation must have at most PopulationSize rows');
  end
  if any(any(opts.initial < repmat(lb, nrows(opts.initial), 1) | opts.initial > repmat(ub, nrows(opts.initial), 1)))
    error('tarnel_ga:options', 'Every row of InitialPopulation must lie within lb and ub');
  end
end

function n = whole_number(value, name, least)
  if ~(isnumeric(value) && isscalar(value) && isreal(value) && value == fix(value) && value >= least ...
       && value <= 2147483647)
    error('tarnel_ga:options', '%s must be a whole number, at least %d', name, least);
  end
  n = double(value);
end

function v = real_number(value, name)
  if ~(isnumeric(value) && isscalar(value) && isreal(value) && ~isnan(value))
    error('tarnel_ga:options', '%s must be a real number', name);
  end
  v = double(value);
end

function list = function_list(value, name)
  if ~iscell(value)
    value = {value};
  end
  list = value(:).';
  for i = 1:numel(list)
    if ischar(list{i})
      list{i} = str2func(list{i});
    end
    if ~isa(list{i}, 'function_handle')
      error('tarnel_ga:options', '%s must be a function handle or a cell of them', name);
    end
  end
end

% gaoptimset fills in operators that tarnel_ga replaces by its own; only their defaults are accepted.
function yes = is_default(name, value)
  defaults = struct('CreationFcn', 'gacreationuniform', 'CrossoverFcn', 'crossoverscattered', ...
                    'FitnessScalingFcn', 'fitscalingrank', 'SelectionFcn', 'selectionstochunif');
  yes = false;
  if strcmp(name, 'MutationFcn')
    yes = iscell(value) && numel(value) == 3 && isa(value{1}, 'function_handle') ...
          && strcmp(func2str(value{1}), 'mutationgaussian') && isequal(value{2}, 1) && isequal(value{3}, 1);
  elseif strcmp(name, 'UseParallel')
    yes = isequal(value, false) || isequal(value, 'never');
  elseif isfield(defaults, name)
    if isa(value, 'function_handle')
      value = func2str(value);
    end
    yes = ischar(value) && strcmp(strrep(value, '@', ''), defaults.(name));
  end
end

% Where each variable of the first population is drawn: PopInitRange (ga's default [0; 1] when it is
% not given), fitted to the bounds. Without PopInitRange a variable bounded on both sides is drawn
% over all of [lb, ub], as ga fits its default range to finite bounds; a range is otherwise cut to the
% bounds, and one that does not reach into them is replaced by [lb, ub], or with one finite bound by
% a range as wide as PopInitRange that starts at that bound.
function [low, high] = initial_range(opts, nvars, lb, ub)
  range = opts.range;
  if ncols(range) == 1
    range = repmat(range, 1, nvars);
  end
  low = min(range, [], 1);
  high = max(range, [], 1);
  width = high - low;
  both = isfinite(lb) & isfinite(ub);
  if ~opts.range_given
    low(both) = lb(both);
    high(both) = ub(both);
  end
  cut_low = max(low, lb);
  cut_high = min(high, ub);
  outside = cut_low > cut_high | (cut_low == cut_high & width > 0);
  low = cut_low;
  high = cut_high;
  whole = outside & both;
  low(whole) = lb(whole);
  high(whole) = ub(whole);
  from_lb = outside & ~both & isfinite(lb);
  low(from_lb) = lb(from_lb);
  high(from_lb) = lb(from_lb) + width(from_lb);
  from_ub = outside & ~both & isfinite(ub);
  low(from_ub) = ub(from_ub) - width(from_ub);
  high(from_ub) = ub(from_ub);
  % A variable with lb equal to ub has that one value.
  fixed = lb == ub;
  low(fixed) = lb(fixed);
  high(fixed) = ub(fixed);
end

function population = initial_population(opts, nvars, lb, ub, low, high)
  P = opts.population;
  created = repmat(high - low, P, 1) .* rand(P, nvars) + repmat(low, P, 1);
  % A draw that rounds onto the upper end of a range is still within the bounds.
  created = min(max(created, repmat(lb, P, 1)), repmat(ub, P, 1));
  given = nrows(opts.initial);
  population = [opts.initial; created(1:P - given, :)];
end

% The settings of the run, in the order they are applied (before the pool, which is made with them).
function settings = run_settings(opts, nvars, lb, ub, seed, low, high)
  width = mean(high - low);
  finite = isfinite(lb) & isfinite(ub);
  if ~any(width > 0) && any(finite)
    width = mean(ub(finite) - lb(finite));
  end
  if ~(width > 0)
    width = 1;
  end
  settings = {'datatype', 'native_double'; 'length', nvars; 'population', opts.population; ...
              'generations', opts.generations; 'seed', seed; ...
              'normalisation', 'reverse'; 'selection', 'tournament'; 'selection_tournament_size', 2; ...
              'crossover', 'uniform'; 'crossover_rate', opts.crossover; ...
              'mutation', 'gaussian'; 'mutation_rate', 1; 'mutation_size', 0.4 * width; ...
              'mutation_decay_rate', 0.01 ^ (1 / max(opts.generations, 1)); ...
              'replacement', 'ranked'; 'replacement_rate_type', 'absolute_kept'; ...
              'replacement_rate', opts.elite; 'elitism', 'off'};
end

% Bounds go in the call's cell (a file line is too short for many), a side only where it has one;
% -Inf and Inf leave a variable open on that side.
function config = bound_settings(lb, ub)
  config = cell(0, 2);
  if any(isfinite(lb))
    config(end + 1, :) = {'lower_bounds', lb};
  end
  if any(isfinite(ub))
    config(end + 1, :) = {'upper_bounds', ub};
  end
end

function write_pool_file(name, settings, population)
  fid = fopen(name, 'w');
  if fid < 0
    error('tarnel_ga:file', 'Cannot write the initial population to %s', name);
  end
  closer = onCleanup(@() fclose(fid));
  for i = 1:nrows(settings)
    value = settings{i, 2};
    if isnumeric(value)
      value = sprintf('%.17g', value);
    end
    fprintf(fid, '%s %s\n', settings{i, 1}, value);
  end
  fprintf(fid, '# Ovelo v1.0 Pool\n\n# Size %d\tLength %d\tType real\n', nrows(population), ncols(population));
  fprintf(fid, '# -------------------------------------------\n');
  % 17 significant digits read back as the same double.
  fprintf(fid, ['[0,0]\t', repmat('%.17g ', 1, ncols(population)), '\n'], population.');
  fprintf(fid, '# -------------------------------------------\n');
end

function check_nonlcon(nonlcon, x)
  if isempty(nonlcon)
    return;
  end
  if ischar(nonlcon)
    nonlcon = str2func(nonlcon);
  end
  if ~isa(nonlcon, 'function_handle')
    error('tarnel_ga:constraints', 'nonlcon must be empty or a function handle');
  end
  c = [];
  ceq = [];
  try
    [c, ceq] = nonlcon(x);
  catch
    c = nonlcon(x);
  end
  if ~isempty(c) || ~isempty(ceq)
    error('tarnel_ga:constraints', ...
          'tarnel_ga does not take nonlinear constraints: nonlcon must return empty C and Ceq');
  end
end

% The fitness seen by tarnel: columns of genes, handed to FUN as rows; the calls are counted.
function result = evaluate(what, x, vectorized)
  persistent fun count batch
  switch what
    case 'start'
      fun = x;
      batch = vectorized;
      count = 0;
      result = [];
    case 'call'
      count = count + ncols(x);
      if batch
        result = fun(x.');
        if numel(result) ~= ncols(x)
          error('tarnel_ga:fitness', 'With Vectorized on, the fitness function must return one value per row');
        end
        result = double(result(:).');
      else
        result = fun(x.');
      end
    case 'count'
      result = count;
    case 'stop'
      fun = [];
      result = [];
  end
end

% Run state between tarnel's calls of the output function.
function varargout = monitor(what, varargin)
  persistent run
  switch what
    case 'active'
      varargout{1} = ~isempty(run);
    case 'start'
      opts = varargin{1};
      run = struct('opts', opts, 'reason', '', 'started', tic(), ...
                   'state', struct('Generation', 0, 'StartTime', clock(), 'Best', zeros(0, 1), ...
                                   'Worst', zeros(0, 1), 'BestX', zeros(1, varargin{2}), 'FunEval', 0, ...
                                   'LastImprovement', 0, 'StopFlag', ''));
    case 'generation'
      % Only a tarnel_ga run calls this; should one ever reach it without a run, it goes on undisturbed.
      if isempty(run)
        varargout{1} = false;
        return;
      end
      [generation, row, best] = varargin{:};
      state = run.state;
      state.Generation = generation;
      if isempty(state.Best) || row(2) < state.Best(end)
        state.LastImprovement = generation;
      end
      state.Best(end + 1, 1) = row(2);
      state.Worst(end + 1, 1) = row(3);
      state.BestX = best.';
      state.FunEval = evaluate('count');
      opts = run.opts;
      flags = {'iter'};
      if numel(state.Best) == 1
        flags = {'init', 'iter'};
      end
      stopped = false;
      for f = flags
        [state, stop] = call_functions(opts, state, f{1});
        stopped = stopped || stop;
      end
      run.state = state;
      if stopped
        run.reason = 'function';
      elseif row(2) <= opts.fitness_limit
        run.reason = 'fitness_limit';
      elseif toc(run.started) >= opts.time_limit
        run.reason = 'time_limit';
      elseif opts.stall && numel(state.Best) > opts.stall_limit
        fall = state.Best(end - opts.stall_limit) - state.Best(end);
        if fall <= opts.tol_fun * max(1, abs(state.Best(end))) * opts.stall_limit
          run.reason = 'stall';
        end
      end
      varargout{1} = ~isempty(run.reason);
    case 'done'
      varargout = {run.reason, run.state};
    case 'stop'
      run = [];
  end
end

function [state, stop] = call_functions(opts, state, flag)
  stop = false;
  for f = [opts.plot_fcns, opts.output_fcns]
    fn = f{1};
    if nargout(fn) == 0
      fn(opts.options, state, flag);
      continue;
    end
    result = fn(opts.options, state, flag);
    if isstruct(result)
      state = result;
      stop = stop || (isfield(state, 'StopFlag') && ~isempty(state.StopFlag));
    elseif (islogical(result) || isnumeric(result)) && ~isempty(result)
      stop = stop || result(1) ~= 0;
    end
  end
end

function stop_run()
  monitor('stop');
  evaluate('stop');
end

function delete_if_there(name)
  if exist(name, 'file')
    delete(name);
  end
end

function [exitflag, message] = exit_reason(reason)
  switch reason
    case 'function'
      exitflag = -1;
      message = 'Optimization terminated: stop requested by a plot or output function.';
    case 'fitness_limit'
      exitflag = 5;
      message = 'Optimization terminated: minimum fitness limit reached.';
    case 'time_limit'
      exitflag = -5;
      message = 'Optimization terminated: time limit exceeded.';
    case 'stall'
      exitflag = 1;
      message = 'Optimization terminated: average change in the fitness value less than options.TolFun.';
    otherwise
      exitflag = 0;
      message = 'Optimization terminated: maximum number of generations exceeded.';
  end
end

function n = nrows(x)
  n = size(x, 1);
end

function n = ncols(x)
  n = size(x, 2);
end

function type = problem_type(lb, ub)
  if any(isfinite([lb, ub]))
    type = 'boundconstraints';
  else
    type = 'unconstrained';
  end
end
