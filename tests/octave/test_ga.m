% tarnel_ga against ga's calling forms, options and results.

pkg load ga
f = @rastriginsfcn;
nvars = 2;
default_options = gaoptimset();
ps = default_options.PopulationSize;
function [C, Ceq] = no_constraints(x)
  C = [];
  Ceq = [];
end
% Whether tarnel keeps genes within lower_bounds and upper_bounds (its first pool starts outside them).
function yes = tarnel_keeps_bounds()
  [~, ~, ~, population] = tarnel([], {'defaults', ''; 'datatype', 'native_double'; 'length', '2'; ...
                                               'lower_bounds', '5'; 'upper_bounds', '6'; 'generations', '3'; ...
                                               'progress_interval', '0'});
  yes = all(population(:) >= 5 & population(:) <= 6);
end
function [C, Ceq] = one_constraint(x)
  C = x(1) - 1;
  Ceq = [];
end

% What tarnel_ga refuses, where ga would ignore or reject it.
refused = {
  'tarnel_ga(f, nvars, [], [], [], [], [], [], [], gaoptimset ("PopulationSize", 3, "EliteCount", 4))', 'EliteCount must be smaller than PopulationSize'
  'tarnel_ga(f, nvars, [], [], [], [], [], [], [], gaoptimset ("PopulationSize", 3, "InitialPopulation", zeros (4, nvars)))', 'InitialPopulation must have at most PopulationSize rows'
  'tarnel_ga(f, nvars, [], [], [], [], [], [], [], gaoptimset ("InitialPopulation", zeros (3, nvars + 1)))', 'InitialPopulation must be a real, finite matrix with nvars columns'
  'tarnel_ga(f, nvars, [], [], [], [], [], [], [], gaoptimset ("Vectorized", "garbage"))', 'Vectorized must be ''on'' or ''off'' (UseVectorized true or false)'
  'tarnel_ga(f, nvars, [], [], [], [], [], [], [], struct ("Generations", -1))', 'Generations must be a whole number, at least 0'
  'tarnel_ga(f, nvars, [], [], [], [], [], [], [], struct ("Display", "loud"))', 'Display must be ''off'', ''final'' or ''iter'''
  'tarnel_ga(f, nvars, [], [], [], [], [1 1], [0 0])', 'lb must not be above ub'
  'tarnel_ga(f, nvars, [], [], [], [], [0 0 0], [1 1 1])', 'lb must be empty, one real number or nvars real numbers'
  'tarnel_ga(f, nvars, [], [], [], [], -1, 1, [], struct ("InitialPopulation", [2 0]))', 'Every row of InitialPopulation must lie within lb and ub'
  'tarnel_ga(f, nvars, [])', 'tarnel_ga needs (fun, nvars), or also (A, b), (Aeq, beq), (lb, ub), nonlcon, IntCon and options, or a problem structure'
  'tarnel_ga(f, nvars, [], [], [], [], [], [], [], gaoptimset ("InitialScores", zeros (3, 1)))', 'InitialScores must have at most one score per row of InitialPopulation'
  'tarnel_ga(f, nvars, [], [], [], [], [], [], [], gaoptimset ("InitialPopulation", zeros (3, nvars), "InitialScores", zeros (4, 1)))', 'InitialScores must have at most one score per row of InitialPopulation'
  'tarnel_ga(f, nvars, [], [], [], [], [], [], [], struct ("Populaton", 3))', 'tarnel_ga does not know the option Populaton (help tarnel_ga lists the options it takes)'
  'tarnel_ga(f, nvars, [], [], [], [], [], [], [], struct ("StallTest", "geometricWeighted"))', 'StallTest must be ''averageChange'', the stall test tarnel_ga has'
  'tarnel_ga(f, nvars, [], [], [], [], [], [], [], struct ("MigrationFraction", 0.5))', 'tarnel_ga does not support the option MigrationFraction (leave it empty or at its default)'
  'tarnel_ga(f, nvars, [], [], [], [], [], [], [], struct ("UseParallel", "sometimes"))', 'UseParallel must be true, false, ''always'' or ''never'''
  'tarnel_ga(f, nvars, [], [], [], [], [], [], [], struct ("MaxGenerations", 5, "Generations", 6))', 'Options MaxGenerations and Generations are one option with two names; they were given different values'
  'tarnel_ga(struct ("fitnessfcn", f))', 'The problem structure needs fitnessfcn and nvars'
  'tarnel_ga(struct ("fitnessfcn", f, "nvars", 2, "lbound", 1))', 'The problem structure has a field lbound; it takes fitnessfcn, nvars, Aineq, bineq, Aeq, beq, lb, ub, nonlcon, intcon, options, rngstate, solver'
  'tarnel_ga(struct ("fitnessfcn", f, "nvars", 2, "solver", "fmincon"))', 'The problem structure''s solver must be ''ga'''
  'tarnel_ga(@(x) tarnel_ga(f, nvars), nvars)', 'tarnel_ga cannot be called while a tarnel_ga run is in progress'
};
for i = 1:rows(refused)
  expect_error(refused{i, 1}, refused{i, 2});
end
% After a refusal in the fitness function, the next call runs.
x = tarnel_ga(f, nvars, [], [], [], [], [], [], [], struct('Generations', 3, 'Display', 'off'));
check(numel(x) == nvars, 'a call after a failed run');

% Reproducible from rand's state, and from the defaults whatever an earlier tarnel call set.
quiet = struct('Display', 'off', 'PopInitRange', [-5; 5]);
rand('state', 42);
[x1, f1, e1, o1, p1] = tarnel_ga(f, nvars, [], [], [], [], [], [], [], quiet);
tarnel([], {'population', '7'; 'datatype', 'integer'; 'length', '3'; 'generations', '2'; 'progress_interval', '0'});
rand('state', 42);
[x2, f2, e2, o2, p2] = tarnel_ga(f, nvars, [], [], [], [], [], [], [], quiet);
check(isequal(x1, x2) && isequal(p1, p2) && isequal(o1, o2), 'the same rand state gave another run');
rand('state', 43);
[x3, f3, e3, o3, p3] = tarnel_ga(f, nvars, [], [], [], [], [], [], [], quiet);
check(~isequal(p1, p3), 'another rand state gave the same run');
check(e1 == 0 && o1.generations == 100 && o1.funccount == 20 + 100 * 18, 'exitflag %d, %d generations, %d calls', ...
      e1, o1.generations, o1.funccount);
% Rastrigin's minimum 0 at the origin, from ga's default options and a wider start.
check(f1 < 0.01 && f3 < 0.01, 'Rastrigin: fval %g and %g', f1, f3);
[x, fval] = tarnel_ga(@(x) 10 * columns(x) + sum(x .^ 2 - 10 * cos(2 * pi * x), 2), 5, [], [], [], [], [], [], [], ...
                      struct('PopulationSize', 50, 'Generations', 200, 'PopInitRange', [-5; 5], 'Display', 'off'));
check(fval < 1.5, 'Rastrigin in 5 variables: fval %g', fval);

% Vectorized on and off are the same run; with tarnel's batches the population comes as rows.
global ga_sizes
rand('state', 5);
x_off = tarnel_ga(@ga_row_sizes, 3, [], [], [], [], [], [], [], struct('Display', 'off', 'Vectorized', 'off'));
check(all(ga_sizes(:, 1) == 1 & ga_sizes(:, 2) == 3), 'Vectorized off: not one row a call');
ga_sizes = zeros(0, 2);
rand('state', 5);
x_on = tarnel_ga(@ga_row_sizes, 3, [], [], [], [], [], [], [], struct('Display', 'off', 'Vectorized', 'on'));
check(isequal(x_on, x_off), 'Vectorized on changed the run');
check(all(ga_sizes(:, 2) == 3), 'Vectorized on: not nvars columns');
if any(ga_sizes(:, 1) > 1)
  check(ga_sizes(1, 1) == 20 && all(ga_sizes(2:end, 1) == 18), 'batches of %s rows', mat2str(unique(ga_sizes(:, 1))'));
  expect_error('tarnel_ga(@(x) sum(x(1:2) .^ 2), 2, [], [], [], [], [], [], [], struct (''Vectorized'', ''on''))', ...
               'Fitness function @(x) sum (x (1:2) .^ 2) must return one value per row of its input (vectorized); it returned 1 for 20 rows.');
else
  disp('test_ga: tarnel has no vectorized batches yet; the batch checks were skipped');
end

% InitialPopulation is used exactly; with no generation it is the population returned.
start = [pi, -exp(1); 1/3, 1e-300; -123456.789012345678, 0.1];
[x, fval, exitflag, output, population, scores] = tarnel_ga(f, nvars, [], [], [], [], [], [], [], ...
    struct('InitialPopulation', start, 'Generations', 0, 'PopulationSize', 5, 'Display', 'off'));
check(isequal(population(1:3, :), start) && size(population, 1) == 5, 'initial rows %s', mat2str(population, 17));
check(isequal(scores, f(population)) && output.generations == 0 && output.funccount == 5, 'scores of the initial pool');
% EliteCount: the best rows of the initial population survive a generation, the others are replaced.
start = [0 0; 0.5 0.5; 2 2; 3 3; 4 4; 1 1; 2.5 2.5; 3.5 3.5];
for elite = [0 2 5]
  [x, fval, exitflag, output, population] = tarnel_ga(f, nvars, [], [], [], [], [], [], [], ...
      struct('InitialPopulation', start, 'PopulationSize', 8, 'EliteCount', elite, 'Generations', 1, ...
             'CrossoverFraction', 0.5, 'Display', 'off'));
  [~, order] = sort(f(start));
  kept = ismember(start, population, 'rows');
  check(all(kept(order(1:elite))) && output.funccount == 8 + 8 - elite, ...
        'EliteCount %d kept %s', elite, mat2str(kept'));
end
% PopInitRange per variable: the first population lies in it.
[x, fval, exitflag, output, population] = tarnel_ga(f, nvars, [], [], [], [], [], [], [], ...
    struct('PopInitRange', [10 -30; 11 -20], 'Generations', 0, 'Display', 'off'));
check(all(population(:, 1) >= 10 & population(:, 1) <= 11 & population(:, 2) >= -30 & population(:, 2) <= -20), ...
      'PopInitRange per variable');

% Bounds: every member of every generation within lb and ub.
lb = [0.5 -2];
ub = [3 -1];
if tarnel_keeps_bounds()
  global ga_calls ga_stop_at
  ga_calls = {};
  ga_stop_at = [];
  [x, fval, exitflag, output, population] = tarnel_ga(f, nvars, [], [], [], [], lb, ub, [], ...
      struct('PopInitRange', [-5; 5], 'PlotFcns', @ga_record_state, 'Display', 'off'));
  best_rows = cellfun(@(c) c.state.BestX, ga_calls, 'UniformOutput', false);
  best_rows = vertcat(best_rows{:});
  inside = @(m) all(all(m >= repmat(lb, rows(m), 1) & m <= repmat(ub, rows(m), 1)));
  check(inside(population) && inside(best_rows) && strcmp(output.problemtype, 'boundconstraints'), 'left the bounds');
  check(abs(x(1) - 1) < 0.05 && abs(x(2) + 1) < 0.05, 'bounded Rastrigin minimum near (1, -1): %s', mat2str(x));
else
  disp('test_ga: tarnel has no lower_bounds/upper_bounds yet; checking that tarnel_ga refuses the result');
  expect_error('tarnel_ga(f, nvars, [], [], [], [], lb, ub, [], struct (''PopInitRange'', [-5; 5], ''Display'', ''off''))', ...
               'The run left the bounds lb and ub (this tarnel does not keep lower_bounds and upper_bounds)');
end

% Stopping: the stall test, FitnessLimit, and a plot function that asks to stop.
[x, fval, exitflag, output] = tarnel_ga(f, nvars, [], [], [], [], [], [], [], ...
    struct('Generations', 1000, 'StallGenLimit', 20, 'TolFun', 1e-4, 'Display', 'off'));
check(exitflag == 1 && output.generations > 20 && output.generations < 1000, 'stall: exitflag %d after %d', ...
      exitflag, output.generations);
[x, fval, exitflag, output] = tarnel_ga(f, nvars, [], [], [], [], [], [], [], ...
    struct('Generations', 1000, 'FitnessLimit', 0.5, 'PopInitRange', [-5; 5], 'Display', 'off'));
check(exitflag == 5 && fval <= 0.5 && output.generations < 1000, 'FitnessLimit: exitflag %d, fval %g', exitflag, fval);
global ga_calls ga_stop_at
ga_calls = {};
ga_stop_at = 3;
[x, fval, exitflag, output] = tarnel_ga(f, nvars, [], [], [], [], [], [], [], ...
    struct('OutputFcns', {{@ga_record_state}}, 'Display', 'off'));
flags = cellfun(@(c) c.flag, ga_calls, 'UniformOutput', false);
check(exitflag == -1 && output.generations == 3, 'stop from an output function: exitflag %d after %d', ...
      exitflag, output.generations);
check(isequal(flags, {'init', 'iter', 'iter', 'iter', 'done'}), 'flags %s', strjoin(flags, ' '));
last = ga_calls{4}.state;
check(last.Generation == 3 && numel(last.Best) == 3 && last.Best(3) == fval && isequal(last.BestX, x) ...
      && last.FunEval == 20 + 3 * 18 && isfield(ga_calls{4}.options, 'OutputFcns'), 'state of generation 3');
ga_stop_at = [];

% Display: off prints nothing, final the message, iter a line a generation too.
text = evalc('tarnel_ga(f, nvars, [], [], [], [], [], [], [], struct (''Display'', ''off'', ''Generations'', 12));');
check(isempty(text), 'Display off printed [%s]', text);
text = evalc('tarnel_ga(f, nvars, [], [], [], [], [], [], [], struct (''Generations'', 12));');
check(strcmp(text, sprintf('Optimization terminated: maximum number of generations exceeded.\n')), 'final [%s]', text);
usage = evalc('help tarnel_ga');
check(~isempty(strfind(usage, 'TARNEL_GA(FUN, NVARS)')), 'help tarnel_ga shows [%s]', usage);
disp('test_ga passed');
