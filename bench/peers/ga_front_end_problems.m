% tarnel_ga against Octave's ga on bounded problems, the same call for both (gaoptimset's defaults:
% 20 members, 100 generations), one run per seed; prints one line per problem and peer: median best
% value, best, worst, median seconds a run, and how many returned x lie within the bounds.
%   octave-cli --eval "addpath('bench/peers'); ga_front_end_problems('build', 10)"
function ga_front_end_problems(build_dir, seeds)
  addpath(build_dir);
  pkg load ga
  rastrigin = @(x) 10 * size(x, 2) + sum(x .^ 2 - 10 * cos(2 * pi * x), 2);
  shift = (1:10) / 10;
  problems = {
    % name, fitness, nvars, lb, ub
    'rastrigin10', rastrigin, 10, -5.12, 5.12
    'rastrigin30', rastrigin, 30, -5.12, 5.12
    'shifted_sphere10', @(x) sum((x - shift(ones(size(x, 1), 1), :)) .^ 2, 2), 10, -5, 5
    'rosenbrock4', @(x) sum(100 * (x(:, 2:end) - x(:, 1:end - 1) .^ 2) .^ 2 + (1 - x(:, 1:end - 1)) .^ 2, 2), 4, -2.048, 2.048
    'ackley10', @(x) -20 * exp(-0.2 * sqrt(mean(x .^ 2, 2))) - exp(mean(cos(2 * pi * x), 2)) + 20 + exp(1), 10, -32.768, 32.768
  };
  options = gaoptimset();
  quiet = struct('Display', 'off');
  % Warm up both.
  tarnel_ga(rastrigin, 2, [], [], [], [], [], [], [], quiet);
  ga(rastrigin, 2);
  for p = 1:rows(problems)
    [name, fun, n, low, high] = problems{p, :};
    lb = low * ones(1, n);
    ub = high * ones(1, n);
    peers = {'tarnel_ga', 'octave_ga'};
    for k = 1:2
      values = zeros(1, seeds);
      times = zeros(1, seeds);
      inside = 0;
      for s = 1:seeds
        rand('state', s);
        randn('state', s);
        tic;
        if k == 1
          [x, fval] = tarnel_ga(fun, n, [], [], [], [], lb, ub, [], quiet);
        else
          [x, fval] = ga(fun, n, [], [], [], [], lb, ub, [], options);
        end
        times(s) = toc;
        values(s) = fval;
        inside = inside + all(x >= lb & x <= ub);
      end
      printf('GAFE %s %s %d %.6g %.6g %.6g %.6f %d\n', name, peers{k}, seeds, median(values), min(values), ...
             max(values), median(times), inside);
    end
  end
end
