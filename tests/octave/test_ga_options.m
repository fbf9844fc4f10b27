% tarnel_ga's options: both generations of ga's names, the operator options and what they become in
% tarnel, InitialScores, UseParallel, bit strings, and the problem structure.
set(0, 'defaultfigurevisible', 'off');
f = @(x) sum((x - 0.3) .^ 2, 2);
global ga_calls ga_stop_at
ga_stop_at = [];
function [x, fval, exitflag, output, population, scores] = run_seeded(varargin)
  rand('state', 11);
  [x, fval, exitflag, output, population, scores] = tarnel_ga(varargin{:});
end
function text = ifelse_text(condition, yes, no)
  text = no;
  if condition
    text = yes;
  end
end
function v = sphere_row(x)
  v = sum(x .^ 2, 2);
end
function o = with_field(o, name, value)
  o.(name) = value;
end
base = struct('Display', 'off', 'Generations', 80);

% Each newer name gives the run of the older one, and the option takes effect (the run differs from
% the one without it) where its value is not the default.
start = [0.1 0.2; 0.5 0.5; 0.9 0.1];
names = {
  % older, newer, value (older form), value (newer form), changes the run
  'Generations', 'MaxGenerations', 7, 7, true
  'StallGenLimit', 'MaxStallGenerations', 3, 3, true
  'TolFun', 'FunctionTolerance', 1e-1, 1e-1, true
  'TolCon', 'ConstraintTolerance', 1e-3, 1e-3, false
  'PopInitRange', 'InitialPopulationRange', [-4; 4], [-4; 4], true
  'InitialPopulation', 'InitialPopulationMatrix', start, start, true
  'TimeLimit', 'MaxTime', 0, 0, true
  'StallTimeLimit', 'MaxStallTime', 0, 0, true
  'Vectorized', 'UseVectorized', 'on', true, false
  'PlotFcns', 'PlotFcn', @ga_record_state, @ga_record_state, false
  'OutputFcns', 'OutputFcn', @ga_record_state, @ga_record_state, false
  'NonlinConAlgorithm', 'NonlinearConstraintAlgorithm', 'penalty', 'penalty', false
};
[x0, f0, e0, o0, p0] = run_seeded(f, 2, [], [], [], [], [], [], [], base);
for i = 1:rows(names)
  [older, newer, old_value, new_value, changes] = names{i, :};
  b = base;
  if isfield(b, older)
    b = rmfield(b, older);
  end
  ga_calls = {};
  [x1, f1, e1, o1, p1] = run_seeded(f, 2, [], [], [], [], [], [], [], with_field(b, older, old_value));
  calls_older = numel(ga_calls);
  ga_calls = {};
  [x2, f2, e2, o2, p2] = run_seeded(f, 2, [], [], [], [], [], [], [], with_field(b, newer, new_value));
  check(isequal(x1, x2) && isequal(p1, p2) && e1 == e2 && o1.generations == o2.generations ...
        && numel(ga_calls) == calls_older, '%s and %s give different runs', older, newer);
  check(changes == ~(isequal(p1, p0) && e1 == e0 && o1.generations == o0.generations), ...
        '%s %s the run', older, ifelse_text(changes, 'did not change', 'changed'));
end
% The same option under both names, with different values, is refused (in test_ga); with the same
% value it is one option.
[x1, f1, e1, o1] = run_seeded(f, 2, [], [], [], [], [], [], [], with_field(with_field(base, 'Generations', 5), 'MaxGenerations', 5));
check(o1.generations == 5, 'both names, one value: %d generations', o1.generations);
% An optimoptions object, where the host has one.
if exist('optimoptions') == 2 || exist('optimoptions') == 5
  try
    object = optimoptions('ga', 'MaxGenerations', 7, 'Display', 'off');
    [x1, f1, e1, o1] = run_seeded(f, 2, [], [], [], [], [], [], [], object);
    check(o1.generations == 7, 'optimoptions: %d generations', o1.generations);
  catch err
    printf('test_ga_options: optimoptions(''ga'', ...) is not available here (%s)\n', err.message);
  end
else
  disp('test_ga_options: this host has no optimoptions; objects were not tried');
end

% InitialScores are used for the members they score: those rows are not evaluated again (the
% scores given here are not the function's, and come back as the first population's).
global fit_calls
fit_calls = 0;
function v = counted(x)
  global fit_calls
  fit_calls = fit_calls + rows(x);
  v = sum(x .^ 2, 2);
end
initial = [1 1; 2 2; 3 3; 4 4];
given = [-1; -2; -3];
[x, fval, exitflag, output, population, scores] = tarnel_ga(@counted, 2, [], [], [], [], [], [], [], ...
    struct('Display', 'off', 'PopulationSize', 6, 'Generations', 0, 'InitialPopulation', initial, 'InitialScores', given));
check(fit_calls == 3 && output.funccount == 3, '%d calls, funccount %d', fit_calls, output.funccount);
check(isequal(population(1:4, :), initial) && isequal(scores(1:3), given) && scores(4) == 32 && fval == -3, ...
      'scores %s', mat2str(scores'));
for vectorized = {'off', 'on'}
  fit_calls = 0;
  [x, fval, exitflag, output] = tarnel_ga(@counted, 2, [], [], [], [], [], [], [], ...
      struct('Display', 'off', 'PopulationSize', 6, 'Generations', 4, 'InitialPopulation', initial, ...
             'InitialScores', given, 'Vectorized', vectorized{1}));
  check(fit_calls == 3 + 4 * 4 && output.funccount == fit_calls, 'Vectorized %s: %d calls, funccount %d', ...
        vectorized{1}, fit_calls, output.funccount);
end

% With constraints too: the given rows are not evaluated, whichever order they come in.
fit_calls = 0;
[x, fval, exitflag, output, population, scores] = tarnel_ga(@counted, 2, [1 1], 100, [], [], [], [], [], ...
    struct('Display', 'off', 'PopulationSize', 6, 'Generations', 0, 'InitialPopulation', initial, 'InitialScores', given));
check(fit_calls == 3 && output.funccount == 3 && isequal(scores(1:3), given) && fval == -3, ...
      'constrained: %d calls, scores %s', fit_calls, mat2str(scores'));

% The operator options, as handles, names or cells with their arguments, and what tarnel runs.
operators = {
  % option, value, settings tarnel gets (name, value; ...)
  'SelectionFcn', @selectiontournament, {'selection', 'tournament'; 'selection_tournament_size', 4; 'normalisation', 'reverse'}
  'SelectionFcn', {@selectiontournament, 3}, {'selection', 'tournament'; 'selection_tournament_size', 3}
  'SelectionFcn', 'selectionroulette', {'selection', 'roulette'; 'normalisation', 'reverse_rank_linear'}
  'SelectionFcn', @selectionremainder, {'selection', 'integral'; 'normalisation', 'reverse_rank_linear'}
  'SelectionFcn', @selectionuniform, {'selection', 'tournament'; 'selection_tournament_size', 1}
  'SelectionFcn', @selectionstochunif, {'selection', 'tournament'; 'selection_tournament_size', 2}
  'CrossoverFcn', @crossoverscattered, {'crossover', 'uniform'; 'crossover_rate', 0.8}
  'CrossoverFcn', @crossoversinglepoint, {'crossover', 'onepoint'}
  'CrossoverFcn', 'crossovertwopoint', {'crossover', 'twopoint'}
  'CrossoverFcn', {@crossoverintermediate, 1}, {'crossover', 'arithmetic'}
  'MutationFcn', {@mutationgaussian, 1, 1}, {'mutation', 'gaussian'; 'mutation_size', 0.4; 'mutation_decay_rate', 0.01 ^ (1 / 80)}
  'MutationFcn', {@mutationgaussian, 2, 0.5}, {'mutation', 'gaussian'; 'mutation_size', 0.8; 'mutation_decay_rate', 0.5 ^ (1 / 80)}
  'MutationFcn', {@mutationuniform, 0.05}, {'mutation', 'reinit'; 'mutation_rate_type', 'per_gene'; 'mutation_rate', 0.05}
  'MutationFcn', @mutationuniform, {'mutation', 'reinit'; 'mutation_rate', 0.01}
  'CreationFcn', @gacreationuniform, {'datatype', 'native_double'}
  'CreationFcn', @gacreationlinearfeasible, {'datatype', 'native_double'}
  'FitnessScalingFcn', @fitscalingrank, {'normalisation', 'reverse'}
  'FitnessScalingFcn', {@fitscalingshiftlinear, 1.5}, {'normalisation', 'reverse'}
};
function value = setting(settings, name)
  at = find(strcmp(settings(:, 1), name), 1, 'last');
  value = [];
  if ~isempty(at)
    value = settings{at, 2};
  end
end
for i = 1:rows(operators)
  [name, value, expected] = operators{i, :};
  [x, fval, exitflag, output] = run_seeded(f, 2, [], [], [], [], [], [], [], with_field(base, name, value));
  for k = 1:rows(expected)
    got = setting(output.settings, expected{k, 1});
    same = isequal(got, expected{k, 2}) || (isnumeric(got) && abs(got - expected{k, 2}) <= 1e-12);
    check(same, 'row %d (%s): %s is %s', i, name, expected{k, 1}, disp(got));
  end
  check(isfinite(fval) && fval < 0.5, 'row %d (%s): fval %g', i, name, fval);
end
% Scaling reaches the selections that read it.
[~, ~, ~, output] = run_seeded(f, 2, [], [], [], [], [], [], [], ...
    with_field(with_field(base, 'SelectionFcn', @selectionroulette), 'FitnessScalingFcn', {@fitscalingshiftlinear, 1.5}));
check(strcmp(setting(output.settings, 'normalisation'), 'reverse_mean_scale') && setting(output.settings, 'bias') == 1.5, ...
      'shiftlinear under roulette');
% Those without a counterpart are refused, naming what is taken.
refused = {
  'SelectionFcn', @selectionfancy, 'tarnel_ga does not support SelectionFcn selectionfancy; it takes selectiontournament, selectionroulette, selectionstochunif, selectionremainder, selectionuniform'
  'CrossoverFcn', @crossoverheuristic, 'tarnel_ga does not support CrossoverFcn crossoverheuristic; it takes crossoverscattered, crossoversinglepoint, crossovertwopoint, crossoverintermediate'
  'CrossoverFcn', @crossoverarithmetic, 'tarnel_ga does not support CrossoverFcn crossoverarithmetic; it takes crossoverscattered, crossoversinglepoint, crossovertwopoint, crossoverintermediate'
  'MutationFcn', @mutationadaptfeasible, 'tarnel_ga does not support MutationFcn mutationadaptfeasible; it takes mutationgaussian, mutationuniform'
  'FitnessScalingFcn', @fitscalingtop, 'tarnel_ga does not support FitnessScalingFcn fitscalingtop; it takes fitscalingrank, fitscalingshiftlinear'
  'FitnessScalingFcn', @fitscalingprop, 'tarnel_ga does not support FitnessScalingFcn fitscalingprop; it takes fitscalingrank, fitscalingshiftlinear'
  'CreationFcn', 'gacreationnonlinearfeasible', 'tarnel_ga does not support CreationFcn gacreationnonlinearfeasible; it takes gacreationuniform, gacreationlinearfeasible'
  'CrossoverFcn', {@crossoverintermediate, 0.5}, 'tarnel_ga takes crossoverintermediate with its default ratio 1 only'
  'SelectionFcn', {@selectiontournament, 0}, 'selectiontournament''s size must be a whole number, at least 1'
  'PopulationType', 'custom', 'PopulationType must be ''doubleVector'' or ''bitstring'' (tarnel_ga has no custom populations)'
  'SelectionFcn', 42, 'SelectionFcn must be a function handle, a name, or a cell of one and its arguments'
};
for i = 1:rows(refused)
  options = with_field(base, refused{i, 1}, refused{i, 2});
  expect_error('tarnel_ga(f, 2, [], [], [], [], [], [], [], options)', refused{i, 3});
end

% UseParallel is taken; an m-code fitness runs on Octave's thread, which the message says once.
for value = {true, 'always'}
  [x1, f1, e1, o1, p1] = run_seeded(f, 2, [], [], [], [], [], [], [], with_field(base, 'UseParallel', value{1}));
  check(isequal(p1, p0) && numel(strfind(o1.message, 'UseParallel')) == 1 && ~isempty(strfind(o1.message, 'thread')), ...
        'UseParallel: [%s]', o1.message);
end
text = evalc('run_seeded(f, 2, [], [], [], [], [], [], [], with_field (rmfield (base, ''Display''), ''UseParallel'', true));');
check(numel(strfind(text, 'UseParallel')) == 1, 'printed [%s]', text);
[x1, f1, e1, o1] = run_seeded(f, 2, [], [], [], [], [], [], [], with_field(base, 'UseParallel', false));
check(isempty(strfind(o1.message, 'UseParallel')), 'UseParallel false: [%s]', o1.message);

% HybridFcn goes on from the GA's best point, as ga does; output.hybrid tells what it did.
hybrids = {
  % HybridFcn, evaluations it may take at most (0: any)
  @fminsearch, 0
  'fminsearch', 0
  {@fminsearch, optimset('MaxFunEvals', 12)}, 12
  @fminunc, 0
};
short = with_field(base, 'Generations', 10);
[x0, f0, e0, o0] = run_seeded(f, 2, [], [], [], [], [], [], [], short);
for i = 1:rows(hybrids)
  [x, fval, exitflag, output] = run_seeded(f, 2, [], [], [], [], [], [], [], with_field(short, 'HybridFcn', hybrids{i, 1}));
  h = output.hybrid;
  % Its point is taken when better, else the GA's stands.
  taken = h.accepted && fval < f0 && isequal(x, h.x);
  kept = ~h.accepted && fval == f0 && isequal(x, x0) && h.fval >= f0;
  check((taken || (kept && hybrids{i, 2} > 0)) && fval == f(x) && output.funccount == o0.funccount + h.funccount ...
        && h.funccount > 0 && (hybrids{i, 2} == 0 || h.funccount <= hybrids{i, 2} + 1) && ~isempty(strfind(output.message, h.message)), ...
        'HybridFcn row %d: fval %g against %g, %d evaluations', i, fval, f0, h.funccount);
end
[x, fval, exitflag, output] = run_seeded(f, 2, [1 1], 0.5, [], [], [], [], [], with_field(short, 'HybridFcn', @fminsearch));
check(~output.hybrid.accepted && ~isempty(strfind(output.message, 'does not keep the constraints')), 'HybridFcn with constraints');
expect_error('tarnel_ga(f, 2, [], [], [], [], [], [], [], struct (''HybridFcn'', @patternsearch))', ...
             'tarnel_ga does not support HybridFcn patternsearch; it takes fminsearch, fminunc, fmincon');
if ~exist('fmincon')
  expect_error('tarnel_ga(f, 2, [], [], [], [], [], [], [], struct (''HybridFcn'', @fmincon))', 'HybridFcn fmincon is not available here');
end

% PopulationType 'bitstring': bit genes, 0 or 1 in every member; the fitness gets rows of them.
global ga_sizes
ga_sizes = zeros(0, 2);
target = [1 0 1 1 0 0 1 0 1 1];
[x, fval, exitflag, output, population] = run_seeded(@(x) ga_row_sizes(x) * 0 + sum(x ~= target, 2), 10, ...
    [], [], [], [], [], [], [], struct('Display', 'off', 'PopulationType', 'bitstring', 'Generations', 60));
check(all(population(:) == 0 | population(:) == 1) && isequal(size(population), [20 10]), 'bitstring population');
check(isequal(x, target) && fval == 0 && all(ga_sizes(:, 1) == 1 & ga_sizes(:, 2) == 10), ...
      'bitstring: %s, fval %g', mat2str(x), fval);
check(strcmp(setting(output.settings, 'datatype'), 'bit') && strcmp(setting(output.settings, 'mutation'), 'invert'), ...
      'bitstring settings');
expect_error('tarnel_ga(f, 2, [], [], [], [], [0 0], [2 2], [], struct (''PopulationType'', ''bitstring''))', ...
             'With PopulationType ''bitstring'' the variables are 0 or 1: lb and ub must be empty, 0 and 1');

% The problem structure gives the run of the arguments; rngstate repeats a run.
lb = [-1 -2];
ub = [1 2];
[x1, f1, e1, o1, p1] = run_seeded(f, 2, [], [], [], [], lb, ub, [], base);
problem = struct('fitnessfcn', f, 'nvars', 2, 'Aineq', [], 'bineq', [], 'Aeq', [], 'beq', [], 'lb', lb, 'ub', ub, ...
                 'nonlcon', [], 'intcon', [], 'options', base, 'solver', 'ga');
[x2, f2, e2, o2, p2] = run_seeded(problem);
check(isequal(x1, x2) && isequal(p1, p2), 'the problem structure gave another run');
problem.rngstate = struct('randstate', o1.randstate, 'randnstate', o1.randnstate);
rand('state', 99);
[x3, f3, e3, o3, p3] = tarnel_ga(problem);
check(isequal(p3, p1), 'rngstate did not repeat the run');
if exist('rng')
  problem.rngstate = o1.rngstate;
  rand('state', 98);
  [x5, f5, e5, o5, p5] = tarnel_ga(problem);
  check(isequal(p5, p1), 'rng''s rngstate did not repeat the run');
end
[x4, f4] = tarnel_ga(struct('fitnessfcn', 'sphere_row', 'nvars', 2, 'options', base));
check(numel(x4) == 2, 'a problem with a function name');
disp('test_ga_options passed');
