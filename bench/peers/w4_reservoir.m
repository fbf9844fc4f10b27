% W4: the built-in reservoir model "singres" (mode 3, penalty mode) on 50 years of monthly data,
% population 100, 500 generations, against the same model as an m-file fitness through the
% bridge; then the built-in model's time per evaluation as the record length doubles.
% Prints one line per measurement: peer, months, generations, repetition, seconds,
% evaluations, seconds per evaluation, best fitness.
function w4_reservoir(build_dir, reps, mfile_generations)
  addpath(build_dir);
  addpath(fileparts(mfilename('fullpath')));
  [inflow, evaporation] = series(50);
  K = 250; S0 = 250; X = 0; A = 8; B = 60; mode = 3; P = 1;
  run = @(fitness, months, generations, seed, q, e) evalc_run(fitness, months, generations, seed, q, e, ...
                                                              K, S0, X, A, B, mode, P);
  % The two models must agree: the m-file scores the built-in run's best as the engine did.
  [best, record, ~] = run('singres', 600, 20, 1, inflow, evaporation);
  printf('agreement 600 20 1 0 0 0 %.9g\n', abs(record(end, 2) - w4_singres(best, inflow, evaporation, K, S0, X, A, B, mode, P)));
  evals = @(generations) 100 + generations * 99;
  for r = 1:reps
    [best, record, t] = run('singres', 600, 500, r, inflow, evaporation);
    printf('singres 600 500 %d %.6f %d %.4g %.6g\n', r, t, evals(500), t / evals(500), record(end, 2));
  end
  [best, record, t] = run('w4_singres', 600, mfile_generations, 1, inflow, evaporation);
  printf('mfile 600 %d 1 %.6f %d %.4g %.6g\n', mfile_generations, t, evals(mfile_generations), ...
         t / evals(mfile_generations), record(end, 2));
  % The repetitions go round the lengths, so that a busy spell of the machine falls on one
  % repetition of several lengths rather than on every repetition of one.
  lengths = [12.5 25 50 100 200 400];
  for r = 1:reps
    for years = lengths
      [q, e] = series(years);
      months = numel(q);
      [best, record, t] = run('singres', months, 50, r, q, e);
      printf('doubling %d 50 %d %.6f %d %.4g %.6g\n', months, r, t, evals(50), t / evals(50), record(end, 2));
    end
  end
end

function [best, record, t] = evalc_run(fitness, months, generations, seed, q, e, K, S0, X, A, B, mode, P)
  cfg = {'datatype', 'real'; 'length', sprintf('%d', months); 'population', '100'; ...
         'generations', sprintf('%d', generations); 'init_minimum', '-1'; 'init_maximum', '1'; ...
         'mutation_size', '0.2'; 'file_output', 'off'; 'first_generation', '0'; 'seed', sprintf('%d', seed)};
  tic;
  [~, best, record] = evalc('tarnel(fitness, cfg, q, e, K, S0, X, A, B, mode, P);');
  t = toc;
end

% Deterministic synthetic monthly inflow and evaporation: a seasonal cycle with a slow
% multi-year swing and a fixed pseudo-random component.
function [inflow, evaporation] = series(years)
  months = round(12 * years);
  i = (0:months - 1)';
  season = 1 + 0.8 * sin(2 * pi * i / 12);
  swing = 1 + 0.3 * sin(2 * pi * i / 97);
  noise = mod(i * 7919 + 13, 101) / 101;
  inflow = 30 * season .* swing .* (0.5 + noise);
  evaporation = 2 + 1.5 * sin(2 * pi * (i - 3) / 12);
end
