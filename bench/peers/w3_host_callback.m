% W3: an m-file fitness (sum of squares of 30 real genes), population 50, 200 generations, run
% by tarnel, by Octave's ga, and by a bare loop that calls the same function as often.
% Prints one line per repetition: peer, repetition, seconds, evaluations, seconds per evaluation,
% best fitness reached.
function w3_host_callback(build_dir, reps, ga_reps)
  addpath(build_dir);
  addpath(fileparts(mfilename('fullpath')));
  pkg load ga
  global w3_calls
  genes = 30; population = 50; generations = 200;
  cfg = {'datatype', 'real'; 'length', '30'; 'population', '50'; 'generations', '200'; ...
         'normalisation', 'reverse'; 'init_minimum', '-5'; 'init_maximum', '5'; ...
         'file_output', 'off'; 'first_generation', '0'; 'vectorized', 'off'; 'seed', '1'};
  options = gaoptimset('PopulationSize', population, 'Generations', generations);

  % Count the evaluations of each once, outside the timed runs.
  w3_calls = 0;
  [~] = evalc('tarnel(''w3_counted_sumsq'', cfg);');
  tarnel_calls = w3_calls;
  w3_calls = 0;
  ga(@w3_counted_sumsq, genes, [], [], [], [], -5 * ones(1, genes), 5 * ones(1, genes), [], options);
  ga_calls = w3_calls;

  % Warm up the function and the module.
  x = rand(genes, 1);
  for k = 1:100, w3_sumsq(x); end
  [~] = evalc('tarnel(''w3_sumsq'', cfg);');
  [~] = evalc('tarnel(''w3_sumsq_columns'', [cfg(1:end - 1, :); {''vectorized'', ''on''}; cfg(end, :)]);');

  for r = 1:reps
    cfg{end, 2} = sprintf('%d', r);
    tic;
    [~, best] = evalc('tarnel(''w3_sumsq'', cfg);');
    t = toc;
    printf('tarnel %d %.6f %d %.4g %.6g\n', r, t, tarnel_calls, t / tarnel_calls, w3_sumsq(best));
    % The same run with one call per evaluation step, a column per chromosome.
    vcfg = [cfg(1:end - 1, :); {'vectorized', 'on'}; cfg(end, :)];
    tic;
    [~, vbest] = evalc('tarnel(''w3_sumsq_columns'', vcfg);');
    t = toc;
    printf('tarnel_vectorized %d %.6f %d %.4g %.6g\n', r, t, tarnel_calls, t / tarnel_calls, w3_sumsq(vbest));
    x = rand(genes, 1);
    tic;
    for k = 1:tarnel_calls
      f = w3_sumsq(x);
    end
    t = toc;
    printf('bareloop %d %.6f %d %.4g %.6g\n', r, t, tarnel_calls, t / tarnel_calls, f);
  end
  for r = 1:ga_reps
    rand('seed', r); randn('seed', r);
    tic;
    [xbest, fbest] = ga(@w3_sumsq, genes, [], [], [], [], -5 * ones(1, genes), 5 * ones(1, genes), [], options);
    t = toc;
    printf('octave_ga %d %.6f %d %.4g %.6g\n', r, t, ga_calls, t / ga_calls, fbest);
  end
end
