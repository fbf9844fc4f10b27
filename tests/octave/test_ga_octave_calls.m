% The calls of the tests that come with Octave's ga package, each run unchanged but for the name:
% every one returns a row of nvars finite values whose fitness is fval, a population of
% PopulationSize rows among which x is, and their scores; those that ga refuses, tarnel_ga refuses.
pkg load ga
f = @rastriginsfcn;
nvars = 2;
default_options = gaoptimset();
ps = default_options.PopulationSize;
g = default_options.Generations;
function [C, Ceq] = nonlcon(x)
  C = [];
  Ceq = [];
end
function f = ff(nvars)
  f = @(x) sum(x(:, 1:nvars) .^ 2, 2);
end
problem = struct('fitnessfcn', @rastriginsfcn, 'nvars', 2, 'options', gaoptimset());
partial_ip = randi([2, ps - 1]);
rand('state', 1);
calls = {
  'x = tarnel_ga (f, nvars);'
  'x = tarnel_ga (f, nvars, [], []);'
  'x = tarnel_ga (f, nvars, ones (3, nvars), ones (3, 1));'
  'x = tarnel_ga (f, nvars, [], [], [], []);'
  'x = tarnel_ga (f, nvars, [], [], ones (4, nvars), ones (4, 1));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], []);'
  'x = tarnel_ga (f, nvars, [], [], [], [], - Inf (1, nvars), Inf (1, nvars));'
  'x = tarnel_ga (f, nvars, [], [], [], [], - ones (1, nvars), ones (1, nvars));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @(x) [[], []]);'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon);'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @(x) [[], []], gaoptimset ());'
  'x = tarnel_ga (problem);'
  'x = tarnel_ga (ff (1), 1);'
  'x = tarnel_ga (ff (2), 2);'
  'x = tarnel_ga (ff (3), 3);'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, default_options);'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("CreationFcn", @gacreationuniform));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("CrossoverFcn", @crossoverscattered));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("CrossoverFraction", rand));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("EliteCount", randi ([0, ps - 1])));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("FitnessLimit", 1e-7));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("FitnessScalingFcn", @fitscalingrank));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("Generations", g + 1));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("InitialPopulation", rand (ps, nvars)));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("InitialPopulation", rand (randi ([0, ps - 1]), nvars)));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("InitialPopulation", rand (ps, nvars), "InitialScores", rand (ps, 1)));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("InitialPopulation", rand (partial_ip, nvars), "InitialScores", rand (partial_ip, 1)));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("InitialPopulation", rand (ps, nvars), "InitialScores", rand (randi ([1, ps - 1]), 1)));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("InitialPopulation", rand (partial_ip, nvars), "InitialScores", rand (randi ([1, partial_ip - 1]), 1)));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("MutationFcn", {@mutationgaussian, 1, 1}));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("PopInitRange", [-2; 2]));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("PopulationSize", 200));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("SelectionFcn", @selectionstochunif));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("TimeLimit", Inf));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("UseParallel", "always"));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("Vectorized", "on"));'
};
for i = 1:numel(calls)
  evalc(calls{i});
  check(isrow(x) && isfinite(x), '%s gave %s', calls{i}, mat2str(x));
  evalc(strrep(calls{i}, 'x = ', '[x, fval, exitflag, output, population, scores] = '));
  n = numel(x);
  check(n == nvars || ~isempty(strfind(calls{i}, 'ff (')), '%s: %d variables', calls{i}, n);
  fitness = f;
  if ~isempty(strfind(calls{i}, 'ff ('))
    fitness = ff(n);
  end
  given_scores = ~isempty(strfind(calls{i}, 'InitialScores'));
  % Under linear constraints an infeasible member's score is ga's penalty, above every feasible one.
  feasible = true(rows(population), 1);
  if ~isempty(strfind(calls{i}, 'ones (3, nvars)'))
    feasible = sum(population, 2) <= 1 + 1e-3;
  elseif ~isempty(strfind(calls{i}, 'ones (4, nvars)'))
    feasible = abs(sum(population, 2) - 1) <= 1e-3;
  end
  check(given_scores || (isequal(scores(feasible), fitness(population(feasible, :))) ...
                         && all(scores(~feasible) >= max([scores(feasible); -Inf]))), '%s: scores', calls{i});
  % InitialScores are taken as given, even when they are not the function's (ga's tests give rand).
  check((fval == fitness(x) || given_scores) && any(all(population == x, 2)), '%s: fval %g, x %s', calls{i}, fval, mat2str(x));
  check(rows(population) == ps || ~isempty(strfind(calls{i}, '200')), '%s: %d members', calls{i}, rows(population));
  % The constraints hold.
  if ~isempty(strfind(calls{i}, 'ones (3, nvars)'))
    check(sum(x) <= 1 + 1e-3 && output.maxconstraint <= 1e-3, '%s: x %s', calls{i}, mat2str(x));
  elseif ~isempty(strfind(calls{i}, 'ones (4, nvars)'))
    check(abs(sum(x) - 1) <= 1e-3 && output.maxconstraint <= 1e-3, '%s: x %s', calls{i}, mat2str(x));
  elseif ~isempty(strfind(calls{i}, '- ones'))
    check(all(abs(x) <= 1), '%s: x %s', calls{i}, mat2str(x));
  end
end
% The calls ga's tests expect to fail.
refused = {
  'x = tarnel_ga ()'
  'x = tarnel_ga (f)'
  'x = tarnel_ga (f, nvars, [])'
  'x = tarnel_ga (f, nvars, [], [], [])'
  'x = tarnel_ga (f, nvars, [], [], [], [], [])'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @(x) [[], []], gaoptimset (), [])'
  'x = tarnel_ga (ff (3), 2);'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("PopulationSize", 3, "EliteCount", 4));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("PopulationSize", 3, "InitialPopulation", zeros (4, nvars)));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("InitialScores", zeros (3, 1)));'
  'x = tarnel_ga (f, nvars, [], [], [], [], [], [], @nonlcon, gaoptimset ("InitialPopulation", zeros (3, nvars), "InitialScores", zeros (4, 1)));'
};
for i = 1:numel(refused)
  failed = false;
  try
    evalc(refused{i});
  catch
    failed = true;
  end
  check(failed, '%s ran', refused{i});
end
disp('test_ga_octave_calls passed');
