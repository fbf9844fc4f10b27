% Octave's ga on 10-D Rastrigin with bounds -5.12 and 5.12, one run per seed; prints one line per
% seed: seed, evaluations, best value, and "inside" or "OUTSIDE" for the returned genes.
%   octave-cli --eval "ga_bounded_rastrigin(FIRST_SEED, SEEDS, POP_INIT_RANGE)"
% POP_INIT_RANGE [] keeps gaoptimset's default; [-5.12; 5.12] starts the population across the bounds.
function ga_bounded_rastrigin(first_seed, seeds, pop_init_range)
  pkg load ga;
  global bounded_rastrigin_evaluations;
  n = 10;
  lb = -5.12 * ones(1, n);
  ub = 5.12 * ones(1, n);
  if (isempty(pop_init_range))
    options = gaoptimset();
  else
    options = gaoptimset("PopInitRange", pop_init_range);
  end
  for s = first_seed:(first_seed + seeds - 1)
    rand("state", s);
    randn("state", s);
    bounded_rastrigin_evaluations = 0;
    [x, fval] = ga(@counted_rastrigin, n, [], [], [], [], lb, ub, [], options);
    inside = all(x >= lb & x <= ub);
    printf("%d %d %.6g %s\n", s, bounded_rastrigin_evaluations, fval, ifelse_text(inside));
  end
end

function f = counted_rastrigin(x)
  global bounded_rastrigin_evaluations;
  bounded_rastrigin_evaluations = bounded_rastrigin_evaluations + 1;
  f = 10 * numel(x) + sum(x .^ 2 - 10 * cos(2 * pi * x));
end

function t = ifelse_text(inside)
  if (inside)
    t = "inside";
  else
    t = "OUTSIDE";
  end
end
