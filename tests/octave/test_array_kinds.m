% Every numeric array tarnel reads is read by its values, whatever its kind: sparse, single,
% integer. A sparse array was read as if it were full (its nonzeros only, and past their end).

cfg = {'datatype', 'real'; 'length', '3'; 'population', '8'; 'generations', '5'; 'seed', '4'; ...
       'file_output', 'off'; 'vectorized', 'on'; 'first_generation', '0'};
warning('off', 'tarnel:warning');
% Some columns score 0, so that a sparse result has fewer nonzeros than columns.
score = @(X) (sum(X, 1) > 1.5) .* (10 + sum(X, 1));
[b_full, r_full, f_full, p_full, s_full] = tarnel(score, cfg);
check(any(s_full == 0) && any(s_full > 0), 'the scores have zeros and nonzeros');
kinds = {@(v) sparse(v), @(v) single(v), @(v) int32(round(v * 1000)) / 1000};
for k = 1:numel(kinds)
  make = kinds{k};
  [b, r, f, p, s] = tarnel(@(X) make(score(X)), cfg);
  if k == 3
    check(isequal(size(s), size(s_full)), 'integer scores: %s', mat2str(size(s)));
  else
    tol = 1e-6 * (k == 2);
    check(all(abs(s - double(full(make(s_full)))) <= tol), 'kind %d: scores %s against %s', k, mat2str(s), ...
          mat2str(s_full));
  end
end
% A sparse vectorised result is the full one, bit for bit.
[b, r, f, p, s] = tarnel(@(X) sparse(score(X)), cfg);
check(isequal(s, s_full) && isequal(b, b_full) && isequal(r, r_full), 'sparse vectorised result');

% One value a call: sparse([0 5]) scores its first value, 0, as [0 5] does.
cfg1 = {'datatype', 'real'; 'length', '2'; 'population', '6'; 'generations', '3'; 'seed', '2'; ...
        'file_output', 'off'; 'first_generation', '0'; 'vectorized', 'off'};
[~, ~, ~, ~, s_plain] = tarnel(@(x) [0 5], cfg1);
[~, ~, ~, ~, s_sparse] = tarnel(@(x) sparse([0 5]), cfg1);
check(all(s_plain == 0) && isequal(s_sparse, s_plain), 'sparse scalar results: %s', mat2str(s_sparse));

% Bounds given as a sparse vector are its values, in every run.
bounds = {'datatype', 'native_double'; 'length', '3'; 'population', '10'; 'generations', '4'; ...
          'seed', '9'; 'file_output', 'off'; 'upper_bounds', '1'; 'first_generation', '0'; 'vectorized', 'off'};
[~, ~, ~, p_full] = tarnel(@(x) sum(x), [bounds; {'lower_bounds', [0 -0.5 0]}]);
for run = 1:2
  [~, ~, ~, p_sparse] = tarnel(@(x) sum(x), [bounds; {'lower_bounds', sparse([0 -0.5 0])}]);
  check(isequal(p_sparse, p_full), 'sparse bounds, run %d', run);
end
[~, ~, ~, p_int] = tarnel(@(x) sum(x), [bounds; {'lower_bounds', int8([0 0 0])}]);
[~, ~, ~, p_zero] = tarnel(@(x) sum(x), [bounds; {'lower_bounds', [0 0 0]}]);
check(isequal(p_int, p_zero), 'integer bounds');
printf('test_array_kinds: ok\n');
