function varargout = tarnel_ga(varargin)
% TARNEL_GA  Minimise a function with tarnel, called like ga.
%
%   X = TARNEL_GA(FUN, NVARS)
%   X = TARNEL_GA(FUN, NVARS, A, B)
%   X = TARNEL_GA(FUN, NVARS, A, B, AEQ, BEQ)
%   X = TARNEL_GA(FUN, NVARS, A, B, AEQ, BEQ, LB, UB)
%   X = TARNEL_GA(FUN, NVARS, A, B, AEQ, BEQ, LB, UB, NONLCON)
%   X = TARNEL_GA(FUN, NVARS, A, B, AEQ, BEQ, LB, UB, NONLCON, OPTIONS)
%   X = TARNEL_GA(FUN, NVARS, A, B, AEQ, BEQ, LB, UB, NONLCON, INTCON)
%   X = TARNEL_GA(FUN, NVARS, A, B, AEQ, BEQ, LB, UB, NONLCON, INTCON, OPTIONS)
%   X = TARNEL_GA(PROBLEM)
%   [X, FVAL, EXITFLAG, OUTPUT, POPULATION, SCORES] = TARNEL_GA(...)
%
%   FUN (a handle or a name) is called as FUN(x) with x a 1-by-NVARS row, or
%   with Vectorized 'on' an n-by-NVARS matrix, one row per member, returning
%   n values. It is handed to tarnel as it is: no m-code runs between the two
%   unless constraints, integers or InitialScores ask for it. X is the best
%   row found, FVAL its value, POPULATION the final population (one row per
%   member) and SCORES its values (ga's penalty values under constraints).
%   PROBLEM is a struct with fitnessfcn, nvars and any of Aineq, bineq, Aeq,
%   beq, lb, ub, nonlcon, intcon, options, rngstate (OUTPUT.rngstate, what
%   rng gives, or a struct of OUTPUT.randstate and randnstate) and solver
%   ('ga').
%
%   Every call runs on tarnel's defaults and leaves tarnel as it found it,
%   whether it ends well, fails or is stopped with Ctrl-C. rand('state', s)
%   before the call repeats it, as it does for ga.
%
%   Bounds and constraints. LB and UB (empty, one number or NVARS numbers;
%   either alone; -Inf/Inf for no bound) hold every member of every
%   generation. Without PopInitRange a variable with both bounds finite starts
%   anywhere in [LB, UB]; otherwise PopInitRange ([0; 1]) is cut to the bounds,
%   and where it does not reach into them the variable starts across
%   [LB, UB], or with one bound in a range as wide as PopInitRange from it.
%   A*x <= B, AEQ*x = BEQ and [C, CEQ] = NONLCON(x) (x a row; C <= 0,
%   CEQ = 0; a NONLCON of one output gives C alone) are kept by the penalty
%   rule, which ga uses for integer problems: a feasible member beats every
%   infeasible one, feasible ones are ranked by value and infeasible ones by
%   their total violation; a member is feasible when no violation exceeds
%   TolCon (1e-3). X is feasible whenever a feasible member was found; if
%   none was, EXITFLAG is -2. INTCON lists the integer variables: they hold
%   whole numbers within their bounds in every member of every generation.
%
%   Options: a struct from gaoptimset, a plain struct, or an optimoptions
%   object where the host has one. Each option may be named in either of
%   ga's generations; both names of one option with different values are
%   refused. Names tarnel_ga does not know are refused.
%     PopulationSize (20), Generations / MaxGenerations (100), EliteCount (2),
%     CrossoverFraction (0.8), PopInitRange / InitialPopulationRange,
%     InitialPopulation / InitialPopulationMatrix (up to PopulationSize rows,
%     used exactly), InitialScores / InitialScoresMatrix (used for those rows
%     instead of evaluating them), FitnessLimit, TimeLimit / MaxTime,
%     StallTimeLimit / MaxStallTime, TolFun / FunctionTolerance and
%     StallGenLimit / MaxStallGenerations (the stall test, on when either is
%     given: the best fell by at most TolFun * max(1, |best|) a generation on
%     average over the last StallGenLimit), TolCon / ConstraintTolerance,
%     Display ('off', 'final', 'iter': ga's table of Generation, f-count, Best
%     and Mean f(x) and Stall Generations), PlotFcns / PlotFcn, PlotInterval,
%     OutputFcns / OutputFcn, Vectorized / UseVectorized, UseParallel (taken;
%     an m-code fitness runs on Octave's thread, which OUTPUT.message says),
%     PopulationType ('doubleVector', or 'bitstring': bit genes, 0 or 1),
%     NonlinConAlgorithm ('auglag' or 'penalty': the penalty rule either way),
%     StallTest ('averageChange' only),
%     HybridFcn (@fminsearch, @fminunc, @fmincon where the host has them,
%     optionally {@fminsearch, options}: run from X, its point taken when
%     better and within the bounds; OUTPUT.hybrid tells what it did). The
%     migration and penalty parameters (MigrationDirection, MigrationFraction,
%     MigrationInterval, InitialPenalty, PenaltyFactor) take only ga's
%     defaults.
%   Octave's gaoptimset sets only PopulationSize, Generations, EliteCount,
%   CrossoverFraction, PopInitRange, InitialPopulation, InitialScores,
%   FitnessLimit, TimeLimit, Vectorized, UseParallel and the five operator
%   options; every other option above (Display, PlotFcns, OutputFcns, TolFun,
%   StallGenLimit, TolCon, HybridFcn, PopulationType, PlotInterval and all
%   the newer names) goes in a struct: struct('Display', 'iter', ...).
%
%   Operators (a handle, a name, or a cell with the arguments ga takes). ga's
%   own default of each, which gaoptimset fills in, keeps tarnel_ga's choice:
%     SelectionFcn    @selectionstochunif (default): tournament of 2, on the
%                     order of the values alone (tarnel has no stochastic
%                     uniform sampling; this came closest on Rastrigin's
%                     function and shifted spheres)
%                     @selectiontournament {size 4}: tournament of that size
%                     @selectionroulette: roulette
%                     @selectionremainder: integral (whole expected copies,
%                     the remainders by roulette)
%                     @selectionuniform: tournament of 1, a member drawn at
%                     random
%     FitnessScalingFcn  read by roulette and remainder selection only;
%                     @fitscalingrank (default): reverse_rank_linear (ranks
%                     in a straight line, where ga's fall as 1/sqrt(rank));
%                     @fitscalingshiftlinear {rate 2}: reverse_mean_scale,
%                     the best rate times the mean's share
%     CrossoverFcn    @crossoverscattered (default): uniform, gene by gene
%                     @crossoversinglepoint: onepoint; @crossovertwopoint:
%                     twopoint; @crossoverintermediate {ratio 1 only}:
%                     arithmetic (each gene blended with its own weight)
%                     CrossoverFraction is the chance a pair is crossed.
%     MutationFcn     @mutationgaussian {scale 1, shrink 1} (default):
%                     gaussian, one gene per child on average, its size 0.4 *
%                     scale times the mean width of the starting range,
%                     falling geometrically to max(1 - shrink, 0.01) of that
%                     by the last generation (ga's falls in a straight line)
%                     @mutationuniform {rate 0.01}: reinit, each gene drawn
%                     afresh with that chance (bit strings: invert)
%     CreationFcn     @gacreationuniform (default), @gacreationlinearfeasible:
%                     drawn uniformly as above (the penalty rule then pulls
%                     members into linear constraints)
%   Without a counterpart, and refused with a list of what is taken:
%   @crossoverheuristic, @crossoverarithmetic (one weight for all genes),
%   @mutationadaptfeasible, @fitscalingtop, @fitscalingprop, custom types.
%   OUTPUT.settings lists the tarnel settings a run was made with.
%
%   Plot and output functions: called with 'init' for the first population
%   (Generation 0) before any generation, 'iter' after each (plot functions
%   every PlotInterval generations) and 'done' at the end, as
%   STATE = F(OPTIONS, STATE, FLAG) and [STATE, OPTIONS, CHANGED] =
%   F(OPTIONS, STATE, FLAG). STATE has Generation, StartTime, Population,
%   Score, Best and Mean (one value per generation), BestX, FunEval,
%   LastImprovement and StopFlag; a non-empty StopFlag, or a true result,
%   stops the run. ga's @gaplotbestf, @gaplotbestindiv, @gaplotdistance,
%   @gaplotrange, @gaplotscores, @gaplotscorediversity and @gaplotstopping
%   (as handles or names) are drawn by tarnel_plot, one panel each; a named
%   function that does not exist is refused before the run.
%
%   EXITFLAG: 0 Generations reached, 1 stall test, 5 FitnessLimit reached
%   (also by the first population, with no generation run), -1 stopped by a
%   plot or output function, -2 no feasible point, -4 StallTimeLimit, -5
%   TimeLimit. OUTPUT: problemtype, generations, funccount, message,
%   maxconstraint, randstate, randnstate, rngstate (rng's, where the host
%   has rng), settings, and hybrid.
%
%   Example (runs as pasted; no package needed):
%     rastrigin = @(x) 10 * size(x, 2) + sum(x .^ 2 - 10 * cos(2 * pi * x), 2);
%     options = struct('PopulationSize', 40, 'Generations', 150, 'Display', 'off');
%     [x, fval] = tarnel_ga(rastrigin, 2, [], [], [], [], [-5 -5], [5 5], [], options)
%
%   See also tarnel, tarnel_plot.

  % tarnel calls tarnel_ga(generation, [generation best worst], best, state) for the initial pool
  % and after every generation.
  if nargin == 4 && isnumeric(varargin{1}) && isscalar(varargin{1}) && isstruct(varargin{4})
    varargout{1} = monitor('generation', varargin{:});
    return;
  end
  if nargout > 6
    error('tarnel_ga:arguments', 'tarnel_ga has at most six outputs: [x, fval, exitflag, output, population, scores]');
  end
  if monitor('active')
    error('tarnel_ga:arguments', 'tarnel_ga cannot be called while a tarnel_ga run is in progress');
  end
  problem = read_call(varargin);
  [varargout{1:max(nargout, 1)}] = run_ga(problem);
end

% The call's forms: a problem structure, or fun, nvars, then A, b, Aeq, beq, lb, ub, nonlcon, and
% options, IntCon or IntCon then options.
function problem = read_call(args)
  names = {'fitnessfcn', 'nvars', 'Aineq', 'bineq', 'Aeq', 'beq', 'lb', 'ub', 'nonlcon', 'intcon', ...
           'options', 'rngstate', 'solver'};
  problem = cell2struct(cell(numel(names), 1), names, 1);
  n = numel(args);
  if n == 1 && isstruct(args{1}) && isscalar(args{1})
    given = args{1};
    fields = fieldnames(given);
    for i = 1:numel(fields)
      if ~any(strcmp(fields{i}, names))
        error('tarnel_ga:arguments', 'The problem structure has a field %s; it takes %s', fields{i}, strjoin(names, ', '));
      end
      problem.(fields{i}) = given.(fields{i});
    end
    if ~isempty(problem.solver) && ~(ischar(problem.solver) && strcmp(problem.solver, 'ga'))
      error('tarnel_ga:arguments', 'The problem structure''s solver must be ''ga''');
    end
    if isempty(problem.fitnessfcn) || isempty(problem.nvars)
      error('tarnel_ga:arguments', 'The problem structure needs fitnessfcn and nvars');
    end
    return;
  end
  if n < 2 || n > 11 || any(n == [3 5 7])
    error('tarnel_ga:arguments', ...
          'tarnel_ga needs (fun, nvars), or also (A, b), (Aeq, beq), (lb, ub), nonlcon, IntCon and options, or a problem structure');
  end
  order = {'fitnessfcn', 'nvars', 'Aineq', 'bineq', 'Aeq', 'beq', 'lb', 'ub', 'nonlcon'};
  for i = 1:min(n, 9)
    problem.(order{i}) = args{i};
  end
  if n == 10
    % ga(..., nonlcon, IntCon) or ga(..., nonlcon, options): IntCon is a list of numbers.
    if isnumeric(args{10}) && ~isempty(args{10})
      problem.intcon = args{10};
    else
      problem.options = args{10};
    end
  elseif n == 11
    problem.intcon = args{10};
    problem.options = args{11};
  end
end

function varargout = run_ga(problem)
  fun = problem.fitnessfcn;
  if ischar(fun)
    fun = str2func(fun);
  end
  if ~isa(fun, 'function_handle')
    error('tarnel_ga:arguments', 'The fitness function must be a function handle or a function name');
  end
  nvars = problem.nvars;
  if ~(isnumeric(nvars) && isscalar(nvars) && isreal(nvars) && nvars >= 1 && nvars == fix(nvars))
    error('tarnel_ga:arguments', 'nvars must be a positive whole number');
  end
  nvars = double(nvars);
  [A, b] = linear_rows(problem.Aineq, problem.bineq, nvars, 'A', 'b');
  [Aeq, beq] = linear_rows(problem.Aeq, problem.beq, nvars, 'Aeq', 'beq');
  nonlcon = problem.nonlcon;
  if ischar(nonlcon)
    nonlcon = str2func(nonlcon);
  end
  if ~isempty(nonlcon) && ~isa(nonlcon, 'function_handle')
    error('tarnel_ga:constraints', 'nonlcon must be empty, a function handle or a function name');
  end
  intcon = read_intcon(problem.intcon, nvars);
  [lb, ub] = read_bounds(problem.lb, problem.ub, nvars);
  opts = read_options(problem.options, nvars, lb, ub);
  if ~isempty(intcon)
    if strcmp(opts.population_type, 'bitstring')
      error('tarnel_ga:constraints', 'With PopulationType ''bitstring'' tarnel_ga takes no IntCon: every variable is 0 or 1');
    end
    if any(ceil(lb(intcon)) > floor(ub(intcon)))
      error('tarnel_ga:bounds', 'An integer variable has no whole number between its lb and ub');
    end
    start_rows = opts.initial(:, intcon);
    if any(start_rows(:) ~= round(start_rows(:)))
      error('tarnel_ga:options', 'InitialPopulation must hold whole numbers in the IntCon columns');
    end
  end
  % ga ranks integer problems by the penalty rule too.
  constrained = ~isempty(A) || ~isempty(Aeq) || ~isempty(nonlcon) || ~isempty(intcon);
  if constrained && strcmp(opts.population_type, 'bitstring')
    error('tarnel_ga:constraints', 'With PopulationType ''bitstring'' tarnel_ga takes no constraints');
  end
  if ~isempty(problem.rngstate)
    use_rngstate(problem.rngstate);
  end

  randstate = rand('state');
  randnstate = randn('state');
  rngstate = [];
  if exist('rng')
    rngstate = rng();
  end
  seed = floor(rand() * 2147483646) + 1;
  bits = strcmp(opts.population_type, 'bitstring');
  if bits
    low = zeros(1, nvars);
    high = ones(1, nvars);
    population = zeros(0, nvars);
  else
    [low, high] = initial_range(opts, nvars, lb, ub);
    population = initial_population(opts, nvars, lb, ub, low, high);
    if ~isempty(intcon)
      % Integer variables start on whole numbers within their bounds.
      population(:, intcon) = min(max(round(population(:, intcon)), ceil(lb(ones(nrows(population), 1), intcon))), ...
                                  floor(ub(ones(nrows(population), 1), intcon)));
    end
  end

  pool_file = [tempname(), '.cfg'];
  cleanup_file = onCleanup(@() delete_if_there(pool_file));
  settings = run_settings(opts, nvars, lb, ub, seed, low, high);
  write_pool_file(pool_file, settings, population);

  % The user's function goes to tarnel as it is, rows and all; only InitialScores needs m-code
  % around it, for the members it scores.
  fitness = by_name(fun);
  given = nrows(opts.initial_scores);
  if given > 0
    scored('start', fun, opts.initial(1:given, :), opts.initial_scores, opts.vectorized);
    fitness = @(x) scored('call', x);
  end
  if constrained
    inner = fun;
    if given > 0
      inner = fitness;
    end
    outputs = nonlcon_outputs(nonlcon, [low; population]);
    penalised('start', inner, struct('nonlcon_outputs', outputs, 'A', A, 'At', A.', 'b', b, 'Aeq', Aeq, 'Aeqt', Aeq.', 'beq', beq, 'nonlcon', nonlcon, ...
                                     'tol', opts.tol_con, 'vectorized', opts.vectorized || given > 0, 'name', func2str(fun)));
    fitness = @(x) penalised('call', x);
  end
  monitor('start', opts, nvars, func2str(fun), constrained);
  cleanup_run = onCleanup(@() stop_run());
  % The call runs on tarnel's defaults and leaves every setting of tarnel as it found it.
  config = {'defaults', 'this_call'; 'load', pool_file; 'fitness_rows', 'on'; 'progress_interval', 0};
  % Only what needs to see each generation puts m-code between them.
  watched = ~isempty(opts.plot_fcns) || ~isempty(opts.output_fcns) || strcmp(opts.display, 'iter') ...
            || isfinite(opts.fitness_limit) || isfinite(opts.time_limit) || opts.stall || isfinite(opts.stall_time);
  if watched
    config = [config; {'output_function', 'tarnel_ga'; 'output_function_state', 'on'; 'output_function_initial', 'on'}];
  end
  if ~bits
    config = [config; bound_settings(lb, ub)];
  end
  if ~isempty(intcon)
    config(end + 1, :) = {'whole_genes', intcon};
  end
  if opts.vectorized || constrained || given > 0
    config(end + 1, :) = {'vectorized', 'on'};
  end
  [best, record, fval, final, scores] = tarnel(fitness, config);
  [reason, state] = monitor('done');
  if ~watched
    % Every generation scores the children that take all but EliteCount places.
    state.Generation = sum(record(:, 1) ~= 0);
    state.FunEval = opts.population + state.Generation * (opts.population - opts.elite) - scored('skipped');
  end
  funccount = state.FunEval;

  x = best.';
  final = final.';
  members = nrows(final);
  if constrained
    % The best member found, feasible whenever one was; the scores as ga gives them.
    [x, fval, maxconstraint] = penalised('best');
    scores = penalised('scores', scores);
  end
  if ~bits && any(any(bsxfun(@lt, final, lb) | bsxfun(@gt, final, ub)))
    error('tarnel_ga:bounds', 'The run left the bounds lb and ub (this tarnel does not keep lower_bounds and upper_bounds)');
  end
  [exitflag, message] = exit_reason(reason);
  hybrid = [];
  if ~isempty(opts.hybrid)
    [x, fval, hybrid] = run_hybrid(opts.hybrid, fun, x, fval, lb, ub, constrained);
    funccount = funccount + hybrid.funccount;
    message = [message, ' ', hybrid.message];
  end
  if constrained && maxconstraint > opts.tol_con
    exitflag = -2;
    message = 'Optimization terminated: no feasible point found.';
  end
  if opts.parallel
    message = [message, ' UseParallel: the fitness function is m-code, which runs on Octave''s thread, ', ...
               'so the members were scored one after another.'];
  end
  if any(strcmp(opts.display, {'final', 'iter', 'diagnose'}))
    fprintf('%s\n', message);
  end
  output = struct('problemtype', problem_type(lb, ub, bits), 'generations', state.Generation, ...
                  'funccount', funccount, 'message', message, 'maxconstraint', [], ...
                  'randstate', randstate, 'randnstate', randnstate, 'rngstate', rngstate, 'settings', {[settings; config(3:end, :)]});
  if ~bits && any(isfinite([lb, ub]))
    output.maxconstraint = 0;
  end
  if ~isempty(hybrid)
    output.hybrid = hybrid;
  end
  if constrained
    output.problemtype = constraint_type(A, Aeq, nonlcon, intcon, lb, ub);
    output.maxconstraint = maxconstraint;
  end
  call_functions(opts, state, 'done');
  results = {x, fval, exitflag, output, final, scores};
  varargout = results(1:max(nargout, 1));
end

% A handle to a function in a file on the path goes to tarnel by name, which it calls without feval
% (a fifth less per evaluation); any other handle, and one whose name now means another function,
% as it is.
function fitness = by_name(fun)
  fitness = fun;
  name = func2str(fun);
  if ~isvarname(name)
    return;
  end
  info = functions(fun);
  if isfield(info, 'file') && ~isempty(info.file) && strcmp(which(name), info.file)
    fitness = name;
  end
end

% rngstate as output.randstate and randnstate give it, or as a struct with a field state.
function use_rngstate(rngstate)
  if isstruct(rngstate) && isfield(rngstate, 'randstate') && isfield(rngstate, 'randnstate')
    rand('state', rngstate.randstate);
    randn('state', rngstate.randnstate);
  elseif isstruct(rngstate) && isfield(rngstate, 'Type') && isfield(rngstate, 'State') && exist('rng')
    % What rng gives, as MATLAB's ga keeps it in output.rngstate.
    rng(rngstate);
  else
    error('tarnel_ga:arguments', ['rngstate must be a struct with the fields randstate and randnstate, as output has ', ...
                                  'them, or what rng gives']);
  end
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
    bound = none(ones(1, nvars));
    return;
  end
  if ~isnumeric(bound) || ~isreal(bound) || any(isnan(bound(:))) || ~(isscalar(bound) || numel(bound) == nvars)
    error('tarnel_ga:bounds', '%s must be empty, one real number or nvars real numbers', name);
  end
  bound = double(bound(:).');
  if isscalar(bound)
    bound = bound(ones(1, nvars));
  end
end

% The two generations of ga's option names: each newer name and the older one it stands for, and
% how a newer value reads as the older one.
function table = option_names()
  table = {
    'MaxGenerations', 'Generations'
    'MaxStallGenerations', 'StallGenLimit'
    'MaxStallTime', 'StallTimeLimit'
    'MaxTime', 'TimeLimit'
    'FunctionTolerance', 'TolFun'
    'ConstraintTolerance', 'TolCon'
    'PlotFcn', 'PlotFcns'
    'OutputFcn', 'OutputFcns'
    'InitialPopulationRange', 'PopInitRange'
    'InitialPopulationMatrix', 'InitialPopulation'
    'InitialScoresMatrix', 'InitialScores'
    'UseVectorized', 'Vectorized'
    'NonlinearConstraintAlgorithm', 'NonlinConAlgorithm'
  };
end

% Options whose only accepted value is ga's default (or empty): they choose what tarnel_ga does not
% have, a second population or a penalty algorithm's parameters.
function table = fixed_options()
  table = {
    'MigrationDirection', 'forward'
    'MigrationFraction', 0.2
    'MigrationInterval', 20
    'InitialPenalty', 10
    'PenaltyFactor', 100
    'DistanceMeasureFcn', []
    'ParetoFraction', []
  };
end

% Options as a struct with the older names: gaoptimset's, a plain struct of either names, or an
% optimoptions object.
function options = older_names(options)
  if isobject(options)
    options = struct(options);
  end
  if ~isstruct(options) || ~isscalar(options)
    error('tarnel_ga:options', 'options must be a struct made by gaoptimset (or with its field names), or optimoptions(''ga'', ...)');
  end
  table = option_names();
  for i = 1:nrows(table)
    [newer, older] = table{i, :};
    if ~isfield(options, newer)
      continue;
    end
    value = options.(newer);
    options = rmfield(options, newer);
    if strcmp(newer, 'UseVectorized') && (islogical(value) || isnumeric(value)) && isscalar(value)
      texts = {'off', 'on'};
      value = texts{1 + (value ~= 0)};
    end
    if isfield(options, older) && ~isempty(options.(older)) && ~isempty(value) && ~isequal(options.(older), value)
      error('tarnel_ga:options', 'Options %s and %s are one option with two names; they were given different values', ...
            newer, older);
    end
    if ~isempty(value) || ~isfield(options, older)
      options.(older) = value;
    end
  end
end

% The options in use: gaoptimset's defaults, then the fields given.
function opts = read_options(options, nvars, lb, ub)
  opts = struct('population', 20, 'generations', 100, 'elite', 2, 'crossover', 0.8, ...
                'range', [0; 1], 'range_given', false, 'initial', zeros(0, nvars), ...
                'initial_scores', zeros(0, 1), 'fitness_limit', -Inf, 'time_limit', Inf, ...
                'stall', false, 'tol_fun', 1e-6, 'tol_con', 1e-3, 'stall_limit', 50, 'stall_time', Inf, 'display', 'final', ...
                'plot_fcns', {{}}, 'output_fcns', {{}}, 'plot_interval', 1, 'vectorized', false, ...
                'parallel', false, 'population_type', 'doubleVector', 'options', struct(), 'hybrid', [], ...
                'selection', struct('name', 'default', 'args', {{}}), ...
                'crossover_fcn', struct('name', 'default', 'args', {{}}), ...
                'mutation', struct('name', 'default', 'args', {{}}), ...
                'scaling', struct('name', 'default', 'args', {{}}));
  if isempty(options)
    return;
  end
  given = options;
  options = older_names(options);
  opts.options = given;
  if isstruct(given) && ~isscalar(given)
    opts.options = options;
  end
  names = fieldnames(options);
  fixed = fixed_options();
  for i = 1:numel(names)
    name = names{i};
    value = options.(name);
    if isempty(value) && ~any(strcmp(name, {'InitialPopulation', 'InitialScores'}))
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
      case 'InitialScores'
        if isempty(value)
          continue;
        end
        if ~isnumeric(value) || ~isreal(value) || ~isvector(value)
          error('tarnel_ga:options', 'InitialScores must be a real vector, one score per row of InitialPopulation');
        end
        opts.initial_scores = double(value(:));
      case 'FitnessLimit'
        opts.fitness_limit = real_number(value, name);
      case 'TimeLimit'
        opts.time_limit = real_number(value, name);
      case 'StallTimeLimit'
        opts.stall_time = real_number(value, name);
      case 'TolFun'
        opts.tol_fun = real_number(value, name);
        opts.stall = true;
      case 'TolCon'
        opts.tol_con = real_number(value, name);
        if opts.tol_con < 0
          error('tarnel_ga:options', 'TolCon must not be below 0');
        end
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
      case 'PlotInterval'
        opts.plot_interval = whole_number(value, name, 1);
      case 'Vectorized'
        if ~ischar(value) || ~any(strcmp(value, {'on', 'off'}))
          error('tarnel_ga:options', 'Vectorized must be ''on'' or ''off'' (UseVectorized true or false)');
        end
        opts.vectorized = strcmp(value, 'on');
      case 'UseParallel'
        if (islogical(value) || isnumeric(value)) && isscalar(value)
          opts.parallel = value ~= 0;
        elseif ischar(value) && any(strcmp(value, {'always', 'never'}))
          opts.parallel = strcmp(value, 'always');
        else
          error('tarnel_ga:options', 'UseParallel must be true, false, ''always'' or ''never''');
        end
      case 'PopulationType'
        if ~ischar(value) || ~any(strcmp(value, {'doubleVector', 'bitstring'}))
          error('tarnel_ga:options', 'PopulationType must be ''doubleVector'' or ''bitstring'' (tarnel_ga has no custom populations)');
        end
        opts.population_type = value;
      case 'StallTest'
        if ~ischar(value) || ~strcmp(value, 'averageChange')
          error('tarnel_ga:options', 'StallTest must be ''averageChange'', the stall test tarnel_ga has');
        end
      case 'NonlinConAlgorithm'
        if ~ischar(value) || ~any(strcmp(value, {'auglag', 'penalty'}))
          error('tarnel_ga:options', 'NonlinConAlgorithm must be ''auglag'' or ''penalty''');
        end
      case 'HybridFcn'
        opts.hybrid = hybrid_function(value);
      case 'SelectionFcn'
        opts.selection = operator(value, name, {'selectiontournament', 'selectionroulette', 'selectionstochunif', ...
                                                'selectionremainder', 'selectionuniform'}, 'selectionstochunif');
      case 'CrossoverFcn'
        opts.crossover_fcn = operator(value, name, {'crossoverscattered', 'crossoversinglepoint', ...
                                                    'crossovertwopoint', 'crossoverintermediate'}, 'crossoverscattered');
      case 'MutationFcn'
        opts.mutation = operator(value, name, {'mutationgaussian', 'mutationuniform'}, 'mutationgaussian');
      case 'CreationFcn'
        operator(value, name, {'gacreationuniform', 'gacreationlinearfeasible'}, 'gacreationuniform');
      case 'FitnessScalingFcn'
        opts.scaling = operator(value, name, {'fitscalingrank', 'fitscalingshiftlinear'}, 'fitscalingrank');
      otherwise
        at = find(strcmp(fixed(:, 1), name));
        if isempty(at)
          error('tarnel_ga:options', 'tarnel_ga does not know the option %s (help tarnel_ga lists the options it takes)', name);
        end
        if ~isequal(value, fixed{at, 2})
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
  if any(any(bsxfun(@lt, opts.initial, lb) | bsxfun(@gt, opts.initial, ub)))
    error('tarnel_ga:options', 'Every row of InitialPopulation must lie within lb and ub');
  end
  if nrows(opts.initial_scores) > nrows(opts.initial)
    error('tarnel_ga:options', 'InitialScores must have at most one score per row of InitialPopulation');
  end
  if strcmp(opts.population_type, 'bitstring')
    if ~isempty(opts.initial)
      error('tarnel_ga:options', 'tarnel_ga takes no InitialPopulation with PopulationType ''bitstring''');
    end
    if any(isfinite(lb) & lb ~= 0) || any(isfinite(ub) & ub ~= 1)
      error('tarnel_ga:bounds', 'With PopulationType ''bitstring'' the variables are 0 or 1: lb and ub must be empty, 0 and 1');
    end
    if any(strcmp(opts.crossover_fcn.name, {'crossoverintermediate'})) || strcmp(opts.mutation.name, 'mutationgaussian')
      error('tarnel_ga:options', ['With PopulationType ''bitstring'' MutationFcn is its default or mutationuniform, ', ...
                                  'and CrossoverFcn scattered, single-point or two-point']);
    end
  end
end

% An operator option: a handle, a name, or a cell of either and its arguments, as ga takes them. ga's
% default (which gaoptimset fills in) leaves tarnel_ga's own choice.
function op = operator(value, name, supported, default)
  [value, args] = function_and_rest(value, ...
      sprintf('%s must be a function handle, a name, or a cell of one and its arguments', name));
  if ~any(strcmp(value, supported))
    error('tarnel_ga:options', 'tarnel_ga does not support %s %s; it takes %s', name, value, strjoin(supported, ', '));
  end
  op = struct('name', value, 'args', {args});
  if strcmp(value, default) && (isempty(args) || (strcmp(value, 'mutationgaussian') && isequal(args, {1, 1})))
    op.name = 'default';
  end
end

% A function given as ga takes it: a handle, a name, or a cell of either and what follows it. Gives
% its name (without an @) and the rest of the cell; wrong is the message for anything else.
function [name, rest] = function_and_rest(value, wrong)
  rest = {};
  if iscell(value)
    if isempty(value)
      error('tarnel_ga:options', '%s', wrong);
    end
    rest = value(2:end);
    value = value{1};
  end
  if isa(value, 'function_handle')
    value = func2str(value);
  end
  if ~ischar(value)
    error('tarnel_ga:options', '%s', wrong);
  end
  name = strrep(value, '@', '');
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

% ga's plot functions that tarnel_plot draws: named, they need no function of that name.
function names = ga_plot_names()
  names = {'gaplotbestf', 'gaplotbestindiv', 'gaplotdistance', 'gaplotrange', 'gaplotscores', ...
           'gaplotscorediversity', 'gaplotstopping'};
end

% Handles, or the names of ga's plot functions; a function that does not exist is told now, not
% when the run first calls it.
function list = function_list(value, name)
  if ~iscell(value)
    value = {value};
  end
  list = value(:).';
  for i = 1:numel(list)
    f = list{i};
    if isa(f, 'function_handle')
      text = func2str(f);
    elseif ischar(f)
      text = f;
    else
      error('tarnel_ga:options', '%s must be a function handle, a function name or a cell of them', name);
    end
    text = strrep(text, '@', '');
    if strcmp(name, 'PlotFcns') && any(strcmp(text, ga_plot_names()))
      list{i} = text;
      continue;
    end
    if isvarname(text) && ~any(exist(text) == [2 3 5 103])
      error('tarnel_ga:options', '%s names %s, which is not a function on the path', name, text);
    end
    if ischar(f)
      f = str2func(f);
    end
    list{i} = f;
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
    range = range(:, ones(1, nvars));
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
  created = bsxfun(@plus, bsxfun(@times, high - low, rand(P, nvars)), low);
  % A draw that rounds onto the upper end of a range is still within the bounds.
  created = bsxfun(@min, bsxfun(@max, created, lb), ub);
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
  bits = strcmp(opts.population_type, 'bitstring');
  datatype = 'native_double';
  if bits
    datatype = 'bit';
  end
  settings = {'datatype', datatype; 'length', nvars; 'population', opts.population; ...
              'generations', opts.generations; 'seed', seed};
  settings = [settings; selection_settings(opts)];
  settings = [settings; crossover_settings(opts)];
  settings = [settings; mutation_settings(opts, bits, width, min(low), max(high))];
  settings = [settings; {'replacement', 'ranked'; 'replacement_rate_type', 'absolute_kept'; ...
                         'replacement_rate', opts.elite; 'elitism', 'off'}];
end

% Selection and the fitness scaling it reads. Tournaments read only the order of the values, so
% they run under reverse whatever the scaling.
function settings = selection_settings(opts)
  switch opts.scaling.name
    case 'fitscalingshiftlinear'
      rate = operator_argument(opts.scaling, 1, 2);
      if ~(isnumeric(rate) && isscalar(rate) && rate > 1)
        error('tarnel_ga:options', 'fitscalingshiftlinear''s rate must be a number above 1');
      end
      scaling = {'normalisation', 'reverse_mean_scale'; 'bias', double(rate)};
    otherwise
      scaling = {'normalisation', 'reverse_rank_linear'; 'bias', 2};
  end
  switch opts.selection.name
    case 'selectiontournament'
      size = operator_argument(opts.selection, 1, 4);
      if ~(isnumeric(size) && isscalar(size) && size >= 1 && size == fix(size))
        error('tarnel_ga:options', 'selectiontournament''s size must be a whole number, at least 1');
      end
      settings = {'normalisation', 'reverse'; 'selection', 'tournament'; 'selection_tournament_size', double(size)};
    case 'selectionuniform'
      % A tournament of one is a member drawn at random, with replacement, as ga draws them.
      settings = {'normalisation', 'reverse'; 'selection', 'tournament'; 'selection_tournament_size', 1};
    case 'selectionroulette'
      settings = [scaling; {'selection', 'roulette'}];
    case 'selectionremainder'
      settings = [scaling; {'selection', 'integral'}];
    otherwise
      settings = {'normalisation', 'reverse'; 'selection', 'tournament'; 'selection_tournament_size', 2};
  end
end

% Argument k given after an operator in ga's cell form, or fallback when it is not given.
function value = operator_argument(op, k, fallback)
  value = fallback;
  if numel(op.args) >= k
    value = op.args{k};
  end
end

function settings = crossover_settings(opts)
  switch opts.crossover_fcn.name
    case 'crossoversinglepoint'
      name = 'onepoint';
    case 'crossovertwopoint'
      name = 'twopoint';
    case 'crossoverintermediate'
      if ~isequal(operator_argument(opts.crossover_fcn, 1, 1), 1)
        error('tarnel_ga:options', 'tarnel_ga takes crossoverintermediate with its default ratio 1 only');
      end
      name = 'arithmetic';
    otherwise
      name = 'uniform';
  end
  settings = {'crossover', name; 'crossover_rate', opts.crossover};
end

function settings = mutation_settings(opts, bits, width, low, high)
  generations = max(opts.generations, 1);
  switch opts.mutation.name
    case 'mutationgaussian'
      scale = operator_argument(opts.mutation, 1, 1);
      shrink = operator_argument(opts.mutation, 2, 1);
      if ~(isnumeric(scale) && isscalar(scale) && scale > 0 && isnumeric(shrink) && isscalar(shrink) && shrink <= 1)
        error('tarnel_ga:options', 'mutationgaussian takes a scale above 0 and a shrink of at most 1');
      end
      last = max(1 - double(shrink), 0.01);
      settings = {'mutation', 'gaussian'; 'mutation_rate', 1; 'mutation_size', 0.4 * width * scale; ...
                  'mutation_decay_rate', last ^ (1 / generations)};
    case 'mutationuniform'
      rate = operator_argument(opts.mutation, 1, 0.01);
      if ~(isnumeric(rate) && isscalar(rate) && rate >= 0 && rate <= 1)
        error('tarnel_ga:options', 'mutationuniform''s rate must be a number from 0 to 1');
      end
      if bits
        settings = {'mutation', 'invert'; 'mutation_rate_type', 'per_gene'; 'mutation_rate', double(rate)};
      else
        settings = {'init_minimum', low; 'init_maximum', high; 'mutation', 'reinit'; ...
                    'mutation_rate_type', 'per_gene'; 'mutation_rate', double(rate)};
      end
    otherwise
      if bits
        settings = {'mutation', 'invert'; 'mutation_rate_type', 'per_gene'; 'mutation_rate', 0.01};
      else
        settings = {'mutation', 'gaussian'; 'mutation_rate', 1; 'mutation_size', 0.4 * width; ...
                    'mutation_decay_rate', 0.01 ^ (1 / generations)};
      end
  end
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
  if isempty(population)
    return;
  end
  fprintf(fid, '# Ovelo v1.0 Pool\n\n# Size %d\tLength %d\tType real\n', nrows(population), ncols(population));
  fprintf(fid, '# -------------------------------------------\n');
  % 17 significant digits read back as the same double.
  field = '%.17g ';
  fields = field(ones(1, ncols(population)), :).';
  fprintf(fid, ['[0,0]\t', fields(:).', '\n'], population.');
  fprintf(fid, '# -------------------------------------------\n');
end

% How many outputs nonlcon gives: [c, ceq] as ga asks, or c alone (a function of one output, and
% one such as @(x) [] whose count says nothing, is tried once).
function outputs = nonlcon_outputs(nonlcon, rows)
  outputs = 2;
  if isempty(nonlcon)
    return;
  end
  try
    outputs = nargout(nonlcon);
  catch
    outputs = -1;
  end
  if outputs >= 2
    outputs = 2;
  elseif outputs == 1
    outputs = 1;
  else
    try
      [c, ceq] = nonlcon(rows(end, :));
      outputs = 2;
    catch
      outputs = 1;
    end
  end
end

% HybridFcn: @fminsearch, @fminunc or @fmincon (as a handle, a name, or a cell with its options),
% where the host has it.
function hybrid = hybrid_function(value)
  wrong = 'HybridFcn must be a function, or a cell of a function and its options';
  [name, rest] = function_and_rest(value, wrong);
  if numel(rest) > 1
    error('tarnel_ga:options', '%s', wrong);
  end
  options = [];
  if numel(rest) == 1
    options = rest{1};
  end
  supported = {'fminsearch', 'fminunc', 'fmincon'};
  if ~any(strcmp(name, supported))
    error('tarnel_ga:options', 'tarnel_ga does not support HybridFcn %s; it takes %s', name, strjoin(supported, ', '));
  end
  if ~any(exist(name) == [2 3 5])
    error('tarnel_ga:options', 'HybridFcn %s is not available here', name);
  end
  hybrid = struct('name', name, 'options', options);
end

% The hybrid function, started from the GA's best as ga starts it. Its point is taken only when it
% is better and keeps the bounds (and, with constraints, only fmincon, which keeps them too, runs).
function [x, fval, report] = run_hybrid(hybrid, fun, x, fval, lb, ub, constrained)
  report = struct('function', hybrid.name, 'x', x, 'fval', fval, 'exitflag', [], 'funccount', 0, ...
                  'accepted', false, 'message', '');
  if constrained && ~strcmp(hybrid.name, 'fmincon')
    report.message = sprintf('HybridFcn %s was not run: it does not keep the constraints.', hybrid.name);
    return;
  end
  objective = @(y) fun(y(:).');
  args = {};
  if ~isempty(hybrid.options)
    args = {hybrid.options};
  end
  switch hybrid.name
    case 'fmincon'
      [y, fy, flag, out] = fmincon(objective, x, [], [], [], [], lb, ub, [], args{:});
    otherwise
      [y, fy, flag, out] = feval(hybrid.name, objective, x, args{:});
  end
  y = y(:).';
  report.x = y;
  report.fval = fy;
  report.exitflag = flag;
  if isfield(out, 'funcCount')
    report.funccount = out.funcCount;
  elseif isfield(out, 'funccount')
    report.funccount = out.funccount;
  end
  report.accepted = fy < fval && all(y >= lb & y <= ub);
  if report.accepted
    x = y;
    fval = fy;
    report.message = sprintf('HybridFcn %s went on from the best point to %g.', hybrid.name, fy);
  else
    report.message = sprintf('HybridFcn %s found nothing better within the bounds; the best point stands.', hybrid.name);
  end
end

% IntCon: the numbers of the integer variables, 1 to nvars.
function intcon = read_intcon(intcon, nvars)
  if isempty(intcon)
    intcon = [];
    return;
  end
  if ~isnumeric(intcon) || ~isreal(intcon) || any(intcon(:) ~= fix(intcon(:))) || any(intcon(:) < 1 | intcon(:) > nvars)
    error('tarnel_ga:constraints', 'IntCon must list variable numbers from 1 to nvars');
  end
  intcon = unique(double(intcon(:))).';
end

function [A, b] = linear_rows(A, b, nvars, name_a, name_b)
  if isempty(A) && isempty(b)
    A = zeros(0, nvars);
    b = zeros(0, 1);
    return;
  end
  if ~(isnumeric(A) || islogical(A)) || ~isreal(A) || ncols(A) ~= nvars || ~all(isfinite(A(:)))
    error('tarnel_ga:constraints', '%s must be a real, finite matrix with nvars columns', name_a);
  end
  if ~(isnumeric(b) || islogical(b)) || ~isreal(b) || numel(b) ~= nrows(A) || any(isnan(b(:)))
    error('tarnel_ga:constraints', '%s must have one real number per row of %s', name_b, name_a);
  end
  A = double(A);
  b = double(b(:));
end

% The penalty rule, as ga applies it to integer problems: a feasible member beats every infeasible
% one, feasible members are ranked by their value and infeasible ones by their total violation. tarnel
% ranks by one number, so a feasible member keeps its value and an infeasible one is given
% 2^500 * (1 + v / (1 + v)) for a total violation v: above any feasible value below 2^500, and in the
% order of v. A member whose largest violation is within TolCon is feasible.
function varargout = penalised(what, varargin)
  persistent fun problem best
  big = 2 ^ 500;
  % tarnel hands over each evaluation step as one batch (m-code costs by the statement, so the
  % violations are worked out for all its rows at once); a fitness that is not vectorised is called
  % row by row.
  if strcmp(what, 'call')
    x = varargin{1};
    n = size(x, 1);
    if problem.vectorized
      f = fun(x);
      if ~(isnumeric(f) || islogical(f)) || ~isreal(f) || numel(f) ~= n
        bad_fitness(problem.name, f, n);
      end
      f = double(f(:));
    else
      f = zeros(n, 1);
      for i = 1:n
        r = fun(x(i, :));
        if ~(isnumeric(r) || islogical(r)) || ~isreal(r) || numel(r) ~= 1
          bad_fitness(problem.name, r, 1);
        end
        f(i) = r;
      end
    end
    [violation, worst] = violations(problem, x);
    value = f;
    infeasible = worst > problem.tol;
    value(infeasible) = big * (1 + violation(infeasible) ./ (1 + violation(infeasible)));
    % The best so far, with its own value and largest violation.
    [v, at] = min(value);
    if v < best.value
      best = struct('row', x(at, :), 'value', v, 'f', f(at), 'violation', worst(at));
    end
    varargout{1} = value.';
    return;
  end
  switch what
    case 'start'
      [fun, problem] = varargin{:};
      problem.linear = ~isempty(problem.A);
      problem.equal = ~isempty(problem.Aeq);
      problem.nonlinear = ~isempty(problem.nonlcon);
      best = struct('row', [], 'value', Inf, 'f', NaN, 'violation', Inf);
    case 'best'
      varargout = {best.row, best.f, best.violation};
    case 'scores'
      % ga's scores: a feasible member's value; for an infeasible one the largest feasible value of
      % the population plus its violation (the violation alone when none is feasible).
      s = varargin{1}(:);
      infeasible = s >= big;
      u = s(infeasible) / big - 1;
      top = max([s(~infeasible); -Inf]);
      if ~isfinite(top)
        top = 0;
      end
      s(infeasible) = top + u ./ (1 - u);
      varargout{1} = s;
    case 'stop'
      [fun, problem, best] = deal([]);
  end
end

% Each row's total violation and its largest single one: A*x <= b, Aeq*x = beq, c(x) <= 0, ceq(x) = 0.
function [total, worst] = violations(problem, x)
  n = nrows(x);
  total = zeros(n, 1);
  worst = zeros(n, 1);
  if ~isempty(problem.A)
    [total, worst] = add_parts(total, worst, max(x * problem.At - problem.b(:, ones(1, n)).', 0));
  end
  if ~isempty(problem.Aeq)
    [total, worst] = add_parts(total, worst, abs(x * problem.Aeqt - problem.beq(:, ones(1, n)).'));
  end
  if ~isempty(problem.nonlcon)
    % One row per member; every call must give as many values as the first.
    if problem.nonlcon_outputs == 1
      C = problem.nonlcon(x(1, :));
      ceq = [];
    else
      [C, ceq] = problem.nonlcon(x(1, :));
    end
    C = [C(:).'; zeros(n - 1, numel(C))];
    E = [ceq(:).'; zeros(n - 1, numel(ceq))];
    for i = 2:n
      if problem.nonlcon_outputs == 1
        c = problem.nonlcon(x(i, :));
        ceq = [];
      else
        [c, ceq] = problem.nonlcon(x(i, :));
      end
      C(i, :) = c(:).';
      E(i, :) = ceq(:).';
    end
    [total, worst] = add_parts(total, worst, [max(C, 0), abs(E)]);
  end
end

function bad_fitness(name, f, n)
  if ~(isnumeric(f) || islogical(f)) || ~isreal(f)
    error('tarnel_ga:fitness', 'Fitness function %s must return real numbers', name);
  end
  if n == 1
    error('tarnel_ga:fitness', 'Fitness function %s must return a real number; it returned %d values', name, numel(f));
  end
  error('tarnel_ga:fitness', 'Fitness function %s must return one value per row of its input; it returned %d for %d rows', ...
        name, numel(f), n);
end

function [total, worst] = add_parts(total, worst, parts)
  if isempty(parts)
    return;
  end
  parts(isnan(parts)) = Inf;
  total = total + sum(parts, 2);
  worst = max(worst, max(parts, [], 2));
end

function type = constraint_type(A, Aeq, nonlcon, intcon, lb, ub)
  if ~isempty(intcon)
    type = 'integerconstraints';
  elseif ~isempty(nonlcon)
    type = 'nonlinearconstr';
  elseif ~isempty(A) || ~isempty(Aeq)
    type = 'linearconstraints';
  else
    type = problem_type(lb, ub, false);
  end
end

% With InitialScores, the fitness seen by tarnel: the given scores for the rows of InitialPopulation
% it is handed first, the user's function for everything else. tarnel hands it each evaluation step
% as one batch, so that its m-code runs once a step; a function that is not vectorised is called row
% by row, and what is wrong with its result is told in its name, as tarnel tells it.
function result = scored(what, x, rows, scores, vectorized)
  persistent fun known values batch next skipped warned
  if strcmp(what, 'call')
    n = size(x, 1);
    result = zeros(1, n);
    ask = true(1, n);
    while next <= size(known, 1) && next <= n && isequal(x(next, :), known(next, :))
      result(next) = values(next);
      ask(next) = false;
      next = next + 1;
    end
    % The given rows are the first members scored; past them nothing is looked up.
    next = size(known, 1) + 1;
    skipped = skipped + sum(~ask);
    if batch
      asked = fun(x(ask, :));
      if ~(isnumeric(asked) || islogical(asked)) || ~isreal(asked) || numel(asked) ~= sum(ask)
        bad_fitness(func2str(fun), asked, sum(ask));
      end
      result(ask) = asked;
    else
      for i = find(ask)
        r = fun(x(i, :));
        if ~(isnumeric(r) || islogical(r)) || ~isreal(r) || isempty(r)
          bad_fitness(func2str(fun), r, 1);
        end
        if numel(r) > 1 && ~warned
          warned = true;
          warning('tarnel:warning', 'Fitness function %s returned %d values; only the first is used as the fitness', ...
                  func2str(fun), numel(r));
        end
        result(i) = r(1);
      end
    end
    return;
  end
  switch what
    case 'start'
      [fun, known, values, batch, next, skipped, warned] = deal(x, rows, scores, vectorized, 1, 0, false);
      result = [];
    case 'skipped'
      result = 0;
      if ~isempty(skipped)
        result = skipped;
      end
    case 'stop'
      [fun, known, values, skipped] = deal([], [], [], 0);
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
      [opts, nvars, name, constrained] = varargin{:};
      run = struct('opts', opts, 'reason', '', 'started', tic(), 'improved', tic(), 'name', name, ...
                   'constrained', constrained, ...
                   'state', struct('Generation', 0, 'StartTime', clock(), 'Best', zeros(0, 1), ...
                                   'Worst', zeros(0, 1), 'Mean', zeros(0, 1), 'BestX', zeros(1, nvars), ...
                                   'Population', zeros(0, nvars), 'Score', zeros(0, 1), 'FunEval', 0, ...
                                   'LastImprovement', 0, 'StopFlag', ''));
    case 'generation'
      % Only a tarnel_ga run calls this; should one ever reach it without a run, it goes on undisturbed.
      if isempty(run)
        varargout{1} = false;
        return;
      end
      [generation, row, best, engine] = varargin{:};
      if run.constrained
        % What ga shows of a constrained run: the penalty values.
        engine.scores = penalised('scores', engine.scores);
        engine.mean = mean(engine.scores);
        row(2:3) = [min(engine.scores), max(engine.scores)];
      end
      opts = run.opts;
      state = run.state;
      initial = isempty(state.Score);
      state.Generation = generation;
      state.Population = engine.population;
      state.Score = engine.scores;
      state.FunEval = engine.evaluations - scored('skipped');
      state.BestX = best.';
      if initial
        state.LastImprovement = generation;
        run.best_seen = row(2);
      else
        if row(2) < run.best_seen
          state.LastImprovement = generation;
          run.improved = tic();
          run.best_seen = row(2);
        end
        state.Best(end + 1, 1) = row(2);
        state.Worst(end + 1, 1) = row(3);
        state.Mean(end + 1, 1) = engine.mean;
      end
      if strcmp(opts.display, 'iter')
        if initial
          fprintf('\n                               Best           Mean      Stall\n');
          fprintf('Generation      f-count        f(x)           f(x)    Generations\n');
        else
          fprintf('%5d       %9d    %12.6g   %12.6g    %5d\n', generation, state.FunEval, row(2), engine.mean, ...
                  generation - state.LastImprovement);
        end
      end
      flag = 'iter';
      if initial
        flag = 'init';
      end
      [state, stopped] = call_functions(opts, state, flag);
      run.state = state;
      if stopped
        run.reason = 'function';
      elseif row(2) <= opts.fitness_limit
        run.reason = 'fitness_limit';
      elseif toc(run.started) >= opts.time_limit
        run.reason = 'time_limit';
      elseif ~initial && toc(run.improved) >= opts.stall_time
        run.reason = 'stall_time';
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

% The plot functions (every PlotInterval generations, and at 'init' and 'done') and the output
% functions; ga's own plot functions are drawn by tarnel_plot, in one figure.
function [state, stop] = call_functions(opts, state, flag)
  stop = false;
  plots = opts.plot_fcns;
  if strcmp(flag, 'iter') && mod(state.Generation, opts.plot_interval) ~= 0
    plots = {};
  end
  named = cellfun(@ischar, plots);
  if any(named)
    state = tarnel_plot('ga', plots(named), opts.options, state, flag);
  end
  for f = [plots(~named), opts.output_fcns]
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
  scored('stop');
  penalised('stop');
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
    case 'stall_time'
      exitflag = -4;
      message = 'Optimization terminated: stall time limit exceeded.';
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

function type = problem_type(lb, ub, bits)
  if ~bits && any(isfinite([lb, ub]))
    type = 'boundconstraints';
  else
    type = 'unconstrained';
  end
end
