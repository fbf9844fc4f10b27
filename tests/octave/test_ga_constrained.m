% Constrained and integer problems with known optima: tarnel_ga's median over ten seeds reaches each
% within the stated tolerance; every returned x is feasible, every integer variable of every member
% of every generation is a whole number within its bounds, and exitflag and output.maxconstraint say
% so as ga does. (The slowest of the tarnel_ga tests, a few seconds: ten seeds of five problems.)
1;
function [c, ceq] = disk(x)
  c = x(1) ^ 2 + x(2) ^ 2 - 2;
  ceq = [];
end
function [c, ceq] = spring_constraints(x)
  [d, D, N] = deal(x(1), x(2), x(3));
  c = [1 - D ^ 3 * N / (71785 * d ^ 4)
       (4 * D ^ 2 - d * D) / (12566 * (D * d ^ 3 - d ^ 4)) + 1 / (5108 * d ^ 2) - 1
       1 - 140.45 * d / (D ^ 2 * N)
       (d + D) / 1.5 - 1];
  ceq = [];
end
% The pressure vessel: shell and head thickness in steps of 0.0625 (integers k1, k2), radius, length.
function [c, ceq] = vessel_constraints(x)
  [ts, th, r, l] = deal(0.0625 * x(1), 0.0625 * x(2), x(3), x(4));
  c = [-ts + 0.0193 * r
       -th + 0.00954 * r
       -pi * r ^ 2 * l - 4 / 3 * pi * r ^ 3 + 1296000];
  ceq = [];
end
function f = vessel(x)
  [ts, th, r, l] = deal(0.0625 * x(:, 1), 0.0625 * x(:, 2), x(:, 3), x(:, 4));
  f = 0.6224 * ts .* r .* l + 1.7781 * th .* r .^ 2 + 3.1661 * ts .^ 2 .* l + 19.84 * ts .^ 2 .* r;
end
global watched_intcon watched_bad watched_lb watched_ub
function state = watch_integers(options, state, flag)
  global watched_intcon watched_bad watched_lb watched_ub
  p = state.Population(:, watched_intcon);
  n = rows(p);
  outside = p ~= round(p) | p < watched_lb(ones(n, 1), watched_intcon) | p > watched_ub(ones(n, 1), watched_intcon);
  watched_bad = watched_bad + sum(outside(:));
end

% The knapsack: 12 items, one capacity row; the optimum by trying every choice.
weights = [23 31 29 44 53 38 63 85 89 82 12 17];
values = [92 57 49 68 60 43 67 84 87 72 20 31];
capacity = 165;
choices = dec2bin(0:2 ^ 12 - 1) - '0';
fits = choices * weights.' <= capacity;
knapsack_best = -max(choices(fits, :) * values.');

% The spring (wire diameter, coil diameter, whole number of coils) and the vessel: their optima with
% the integer variables as here, found by sqp over every whole value (0.0126660 at N = 11; 6059.7143
% at k1 = 13, k2 = 7, the best known design). The spring's wire diameter (about 0.05 in a range of 2)
% needs steps far finer than its coil count: its mutation starts at 0.02 of ga's scale; the vessel's
% at 0.05, and its median comes within 5 % (the integer thicknesses next to the best ones cost 3 to 5 %).
spring = @(x) (x(:, 3) + 2) .* x(:, 2) .* x(:, 1) .^ 2;
problems = {
  % name, fitness, nvars, A, b, Aeq, beq, lb, ub, nonlcon, intcon, options, optimum, tolerance (absolute)
  'Rosenbrock on the disk', @(x) 100 * (x(:, 2) - x(:, 1) .^ 2) .^ 2 + (1 - x(:, 1)) .^ 2, 2, [], [], [], [], ...
      [-1.5 -1.5], [1.5 1.5], @disk, [], struct('PopulationSize', 50, 'Generations', 200), 0, 1e-3
  'linearly constrained quadratic', @(x) (x(:, 1) - 2) .^ 2 + (x(:, 2) - 1) .^ 2, 2, [1 1], 2, [], [], ...
      [-5 -5], [5 5], [], [], struct('PopulationSize', 50, 'Generations', 150), 0.5, 1e-3
  'spring design, whole coils', spring, 3, [], [], [], [], [0.05 0.25 2], [2 1.3 15], @spring_constraints, 3, ...
      struct('PopulationSize', 100, 'Generations', 300, 'MutationFcn', {{@mutationgaussian, 0.02, 1}}), 0.0126660, 0.0126660 * 0.02
  'pressure vessel, thicknesses in steps', @vessel, 4, [], [], [], [], [1 1 10 10], [99 99 200 200], ...
      @vessel_constraints, [1 2], struct('PopulationSize', 60, 'Generations', 300, 'MutationFcn', {{@mutationgaussian, 0.05, 1}}), ...
      6059.7143, 6059.7143 * 0.05
  'knapsack, capacity row', @(x) -x * values.', 12, weights, capacity, [], [], zeros(1, 12), ones(1, 12), [], 1:12, ...
      struct('PopulationSize', 60, 'Generations', 150), knapsack_best, 0
};
for i = 1:rows(problems)
  [name, fun, nvars, A, b, Aeq, beq, lb, ub, nonlcon, intcon, options, optimum, tolerance] = problems{i, :};
  options.Display = 'off';
  watched_intcon = intcon;
  watched_lb = lb;
  watched_ub = ub;
  if ~isempty(intcon)
    options.OutputFcns = @watch_integers;
  end
  fvals = zeros(1, 10);
  for seed = 1:10
    watched_bad = 0;
    rand('state', seed);
    [x, fval, exitflag, output, population] = tarnel_ga(fun, nvars, A, b, Aeq, beq, lb, ub, nonlcon, intcon, options);
    fvals(seed) = fval;
    worst = 0;
    if ~isempty(A)
      worst = max([worst; A * x.' - b(:)]);
    end
    if ~isempty(nonlcon)
      worst = max([worst; nonlcon(x)]);
    end
    check(worst <= 1e-3 && output.maxconstraint <= 1e-3 && abs(output.maxconstraint - worst) <= 1e-12, ...
          '%s, seed %d: x %s violates by %g (maxconstraint %g)', name, seed, mat2str(x), worst, output.maxconstraint);
    check(exitflag == 0 && abs(fval - fun(x)) <= 1e-12 * max(1, abs(fval)), '%s, seed %d: exitflag %d, fval %g', ...
          name, seed, exitflag, fval);
    check(all(x >= lb & x <= ub) && all(x(intcon) == round(x(intcon))) && watched_bad == 0, ...
          '%s, seed %d: %d integer genes off whole numbers or bounds; x %s', name, seed, watched_bad, mat2str(x));
  end
  check(abs(median(fvals) - optimum) <= tolerance, '%s: median %.8g against the optimum %.8g (within %g)', ...
        name, median(fvals), optimum, tolerance);
  printf('%-40s median %.8g (optimum %.8g), worst %.8g\n', name, median(fvals), optimum, max(fvals));
end

% No feasible point: exitflag -2 and the violation in maxconstraint.
[x, fval, exitflag, output] = tarnel_ga(@(x) sum(x .^ 2, 2), 2, [1 1; -1 -1], [-1; -1], [], [], [], [], [], ...
                                        struct('Display', 'off', 'Generations', 20));
check(exitflag == -2 && output.maxconstraint > 0.5, 'infeasible: exitflag %d, maxconstraint %g', exitflag, output.maxconstraint);
% A feasible member beats every infeasible one: the returned x is feasible once one was found, with
% no elite kept.
[x, fval, exitflag, output] = tarnel_ga(@(x) -sum(x, 2), 2, [1 1], 1, [], [], [0 0], [3 3], [], ...
                                        struct('Display', 'off', 'Generations', 40, 'EliteCount', 0));
check(sum(x) <= 1 + 1e-3 && exitflag == 0 && output.maxconstraint <= 1e-3, 'EliteCount 0: x %s', mat2str(x));
refused = {
  'tarnel_ga(@(x) x(1), 2, ones (2, 3), [1; 1])', 'A must be a real, finite matrix with nvars columns'
  'tarnel_ga(@(x) x(1), 2, ones (2, 2), [1; 1; 1])', 'b must have one real number per row of A'
  'tarnel_ga(@(x) x(1), 2, [], [], ones (1, 2), [])', 'beq must have one real number per row of Aeq'
  'tarnel_ga(@(x) x(1), 2, [], [], [], [], [], [], 42)', 'nonlcon must be empty, a function handle or a function name'
  'tarnel_ga(@(x) x(1), 2, [], [], [], [], [], [], [], 3, struct ())', 'IntCon must list variable numbers from 1 to nvars'
  'tarnel_ga(@(x) x(1), 2, [], [], [], [], [0.2 0], [0.8 1], [], 1, struct ())', 'An integer variable has no whole number between its lb and ub'
  'tarnel_ga(@(x) x(1), 2, [], [], [], [], [], [], [], 1, struct (''InitialPopulation'', [0.5 1]))', 'InitialPopulation must hold whole numbers in the IntCon columns'
  'tarnel_ga(@(x) x(1), 2, [1 1], 1, [], [], [], [], [], [], struct (''Display'', ''off'', ''Vectorized'', ''on''))', 'Fitness function @(x) x (1) must return one value per row of its input; it returned 1 for 20 rows'
};
for i = 1:rows(refused)
  expect_error(refused{i, 1}, refused{i, 2});
end
disp('test_ga_constrained passed');
