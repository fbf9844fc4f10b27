% W3 through the ga-style front end: the W3 fitness (sum of squares of 30 real genes), population 50,
% 200 generations, run by tarnel_ga, by tarnel with W3's settings and with the settings tarnel_ga
% gives it, and by Octave's ga; then the smallest call of tarnel_ga and of ga.
% Prints one line per repetition: peer, repetition, seconds, evaluations, seconds per evaluation,
% best fitness reached; the smallest calls print peer, repetition, seconds.
%   octave-cli --eval "addpath('bench/peers'); w3_ga_front_end('build', 7, 3, 21)"
function w3_ga_front_end(build_dir, reps, ga_reps, small_reps)
  addpath(build_dir);
  addpath(fileparts(mfilename('fullpath')));
  pkg load ga
  genes = 30;
  cfg = {'datatype', 'real'; 'length', '30'; 'population', '50'; 'generations', '200'; ...
         'normalisation', 'reverse'; 'init_minimum', '-5'; 'init_maximum', '5'; ...
         'file_output', 'off'; 'first_generation', '0'; 'vectorized', 'off'; 'progress_interval', '0'; 'seed', '1'};
  % The settings tarnel_ga runs on for these options, the fitness given the genes as a row.
  rows_cfg = {'defaults', 'this_call'; 'datatype', 'native_double'; 'length', '30'; 'population', '50'; ...
              'generations', '200'; 'normalisation', 'reverse'; 'selection', 'tournament'; ...
              'crossover', 'uniform'; 'crossover_rate', '0.8'; 'mutation', 'gaussian'; 'mutation_rate', '1'; ...
              'mutation_size', '4'; 'mutation_decay_rate', '0.977'; 'replacement', 'ranked'; ...
              'replacement_rate_type', 'absolute_kept'; 'replacement_rate', '2'; 'elitism', 'off'; ...
              'init_minimum', '-5'; 'init_maximum', '5'; 'lower_bounds', '-5'; 'upper_bounds', '5'; ...
              'fitness_rows', 'on'; 'progress_interval', '0'; 'seed', '1'};
  lb = -5 * ones(1, genes);
  ub = 5 * ones(1, genes);
  options = struct('PopulationSize', 50, 'Generations', 200, 'Display', 'off');
  ga_options = gaoptimset('PopulationSize', 50, 'Generations', 200);

  % Warm up.
  for k = 1:100, w3_sumsq(rand(1, genes)); end
  tarnel('w3_sumsq', cfg);
  tarnel('w3_sumsq', rows_cfg);
  tarnel_ga(@w3_sumsq, genes, [], [], [], [], lb, ub, [], options);

  for r = 1:reps
    cfg{end, 2} = sprintf('%d', r);
    tic;
    best = tarnel('w3_sumsq', cfg);
    t = toc;
    printf('tarnel %d %.6f %d %.4g %.6g\n', r, t, 9850, t / 9850, w3_sumsq(best));
    rows_cfg{end, 2} = sprintf('%d', r);
    tic;
    [~, ~, fval] = tarnel('w3_sumsq', rows_cfg);
    t = toc;
    printf('tarnel_rows %d %.6f %d %.4g %.6g\n', r, t, 50 + 200 * 48, t / (50 + 200 * 48), fval);
    rand('state', r);
    tic;
    [~, fval, ~, output] = tarnel_ga(@w3_sumsq, genes, [], [], [], [], lb, ub, [], options);
    t = toc;
    printf('tarnel_ga %d %.6f %d %.4g %.6g\n', r, t, output.funccount, t / output.funccount, fval);
  end
  % Octave's ga reports no count: its evaluations are counted once, outside the timed runs.
  global w3_calls
  w3_calls = 0;
  ga(@w3_counted_sumsq, genes, [], [], [], [], lb, ub, [], ga_options);
  ga_calls = w3_calls;
  for r = 1:ga_reps
    rand('seed', r); randn('seed', r);
    tic;
    [~, fval] = ga(@w3_sumsq, genes, [], [], [], [], lb, ub, [], ga_options);
    t = toc;
    printf('octave_ga %d %.6f %d %.4g %.6g\n', r, t, ga_calls, t / ga_calls, fval);
  end

  % The smallest call: two variables, two members, one generation.
  f = @(x) sum(x .^ 2, 2);
  small = struct('PopulationSize', 2, 'EliteCount', 1, 'Generations', 1, 'Display', 'off');
  small_ga = gaoptimset('PopulationSize', 2, 'EliteCount', 1, 'Generations', 1);
  tarnel_ga(f, 2, [], [], [], [], [], [], [], small);
  ga(f, 2, [], [], [], [], [], [], [], small_ga);
  for r = 1:small_reps
    tic;
    tarnel_ga(f, 2, [], [], [], [], [], [], [], small);
    printf('small_tarnel_ga %d %.6f\n', r, toc);
    tic;
    ga(f, 2, [], [], [], [], [], [], [], small_ga);
    printf('small_octave_ga %d %.6f\n', r, toc);
  end
end
